#pragma once

#include "Files.h"
#include "KeptMatches.h"
#include "Publication.h"
#include "Schedule.h"
#include "StoreLocation.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QUuid>

#include <limits>
#include <optional>

namespace tallivo {

// One connection to the results store, used from one thread only. The same statements and
// schema serve SQLite and PostgreSQL: text and integer columns only (no booleans), columns
// read by position (PostgreSQL lower-cases names), each write one statement of its own (a
// failed statement aborts a whole transaction on PostgreSQL).
// What an SQL error says, on one line, for the operator's messages.
[[nodiscard]] QString describeSqlError(const QSqlError &error);

class Database
{
public:
    enum class Mode {
        Keep,    // creates the store, brings its schema up to date, sets a damaged file aside
        ReadOnly // reads what is there and changes nothing
    };

    struct Opened
    {
        QString error;    // empty when the store is open
        QString setAside; // where a damaged SQLite file was moved before a new one started
    };

    Database(StoreLocation location, QString connectionName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    [[nodiscard]] Opened open(Mode mode);
    // Loads the SQL driver plugin the location needs into the process, from the calling
    // thread. A MinGW build whose driver plugin is first loaded on a worker thread hangs when
    // the process ends (seen under Wine), so the store loads it on the GUI thread first.
    static void loadDriver(const StoreLocation &location);
    [[nodiscard]] bool isOpen() const;
    void close();

    struct Inserted
    {
        enum class Outcome { Stored, AlreadyStored, Failed } outcome = Outcome::Failed;
        int revision = 0;
        QString error;
    };
    // Stores the publication as a revision of its match number, in publish order (later
    // revisions move up by one); a publication whose uid is already stored (replayed from
    // the journal) is left as it is. An SQLite store whose file is no longer the one opened
    // (its drive unmounted, the file moved or deleted) fails and is not made again.
    [[nodiscard]] Inserted insert(const QUuid &uid, const Publication &publication);

    // The latest revision of every match, newest first. Rows already in cache (by row id)
    // are not decoded again; new ones are added to it.
    [[nodiscard]] bool readLatest(QHash<qint64, StoredPublication> &cache,
                                  QList<StoredPublication> &latestFirst, QString &error);
    // The teams of every match's latest counted revision, newest first; cache (by row id)
    // keeps what was decoded, and is left holding only these rows.
    [[nodiscard]] bool readPlayed(QHash<qint64, PlayedMatch> &cache,
                                  QList<PlayedMatch> &latestFirst, QString &error);
    [[nodiscard]] bool readRevisions(const QString &matchNo, QList<StoredPublication> &oldestFirst,
                                     QString &error);
    // Every revision of every match, newest first.
    [[nodiscard]] bool readAll(QList<StoredPublication> &newestFirst, QString &error);

    // Paged reads of the kept matches (the latest revision of each match, newest first) as
    // they stood once every row up to the row id upTo was stored, so that a reader sees the
    // list as it was last told about it, whoever else writes meanwhile.
    static constexpr qint64 Everything = std::numeric_limits<qint64>::max();
    [[nodiscard]] bool countLatest(qint64 upTo, qint64 &count, QString &error);
    // The highest row id stored (0 in an empty store).
    [[nodiscard]] bool lastRowId(qint64 &id, QString &error);
    // The same for the withdrawals: a higher one means revisions were withdrawn since.
    [[nodiscard]] bool lastWithdrawalId(qint64 &id, QString &error);

    // Withdraws revision of matchNo (its number as kept): it stays kept, marked withdrawn, and
    // counts nowhere. A revision already withdrawn keeps its first withdrawal.
    [[nodiscard]] WithdrawResult withdraw(const QString &matchNo, int revision,
                                          const Withdrawal &withdrawal);
    // limit rows from the offset-th: for a view that may jump anywhere in the list.
    [[nodiscard]] bool readLatestAt(qint64 upTo, qint64 offset, int limit, QList<KeptRow> &rows,
                                    QString &error);
    // limit rows below the row id before (Everything: from the newest): for walking the
    // whole list in steps without reading it twice.
    [[nodiscard]] bool readLatestBefore(qint64 upTo, qint64 before, int limit, QList<KeptRow> &rows,
                                        QString &error);
    // Every revision of every match, newest first, in the same steps.
    [[nodiscard]] bool readAllBefore(qint64 before, int limit, QList<KeptRow> &rows,
                                     QString &error);
    // What the rows stored after the row id after did to the list; upTo becomes the last
    // row id now stored.
    [[nodiscard]] bool readChange(qint64 after, qint64 &upTo, KeptMatchesChange &change,
                                  QString &error);

    // The schema this program writes: the last version the tables' migrations reach.
    static constexpr int SchemaVersion = 5;

    // For the store's other tables, kept in units of their own on this connection.
    [[nodiscard]] const QString &connectionName() const { return m_name; }
    [[nodiscard]] bool usesSqlite() const { return m_location.kind == StoreLocation::Kind::Sqlite; }

private:
    [[nodiscard]] QString connect(Mode mode);
    [[nodiscard]] QSqlDatabase connection() const;
    [[nodiscard]] bool hasWithdrawals();

    [[nodiscard]] bool stillThere();
    [[nodiscard]] QString gone() const;

    StoreLocation m_location;
    QString m_name;
    bool m_withdrawals = false;
    struct Identity
    {
        platform::FileIdentity file, folder;
    };
    std::optional<Identity> m_identity; // of the SQLite file first opened, and of its folder
};

} // namespace tallivo
