#include "Database.h"

#include "Files.h"
#include "Migrations.h"
#include "PublicationTable.h"
#include "SqliteDamage.h"
#include "WithdrawalTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

bool isSqlite(const StoreLocation &location)
{
    return location.kind == StoreLocation::Kind::Sqlite;
}

} // namespace

QString describeSqlError(const QSqlError &error)
{
    const QString text =
        (error.databaseText().isEmpty() ? error.driverText() : error.databaseText()).simplified();
    if (!text.isEmpty())
        return text;
    // A server that went away mid-answer may leave the driver with no words at all; the
    // operator is never shown an empty reason.
    switch (error.type()) {
    case QSqlError::ConnectionError:
        return u"the connection to the database failed without a reason"_s;
    case QSqlError::TransactionError:
        return u"a transaction failed without a reason"_s;
    case QSqlError::StatementError:
    case QSqlError::UnknownError:
    case QSqlError::NoError:
        break;
    }
    return u"the database failed without a reason"_s;
}

Database::Database(StoreLocation location, QString connectionName)
    : m_location(std::move(location)), m_name(std::move(connectionName))
{
}

Database::~Database()
{
    close();
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void Database::close()
{
    m_withdrawals = false;
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

void Database::loadDriver(const StoreLocation &location)
{
    (void)QSqlDatabase::isDriverAvailable(isSqlite(location) ? u"QSQLITE"_s : u"QPSQL"_s);
}

QString Database::connect(Mode mode)
{
    close();
    QSqlDatabase db;
    if (isSqlite(m_location)) {
        if (mode == Mode::ReadOnly && !QFileInfo::exists(m_location.path))
            return u"no results are stored at %1"_s.arg(m_location.displayName());
        // Once opened, the store is that file: made again on an empty folder it would
        // start a second, empty store, and hide the first when its drive comes back.
        if (mode == Mode::Keep && m_identity && !QFileInfo::exists(m_location.path))
            return gone();
        if (mode == Mode::Keep && !QDir().mkpath(QFileInfo(m_location.path).absolutePath()))
            return u"cannot create the folder of %1"_s.arg(m_location.displayName());
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(m_location.path);
        // Another process holding the write lock briefly is waited for, not an error.
        db.setConnectOptions(mode == Mode::ReadOnly
                                 ? u"QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY"_s
                                 : u"QSQLITE_BUSY_TIMEOUT=2000"_s);
    } else {
        db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_name);
        db.setHostName(m_location.host);
        db.setPort(m_location.port);
        db.setUserName(m_location.user);
        db.setDatabaseName(m_location.databaseName);
        // Empty: libpq takes PGPASSWORD or the password file instead.
        db.setPassword(m_location.password);
        // A server that stops answering must show as a failure within seconds, whether
        // the link is gone (keepalives, unacknowledged data) or the server hangs (statement
        // and lock timeouts); the notices of CREATE ... IF NOT EXISTS are not news. The
        // server is told the same of the station: a session whose station is gone ends
        // within 30 s, not after the system's two hours, so that outages never fill its
        // connections; and a transaction a break left open ends within 10 s, letting go of
        // its match's lock, which every station publishing that match waits for.
        db.setConnectOptions(
            u"connect_timeout=3;application_name=tallivo;keepalives=1;keepalives_idle=5;"
            "keepalives_interval=2;keepalives_count=2;tcp_user_timeout=6000;"
            "options='-c statement_timeout=4000 -c lock_timeout=3000 "
            "-c client_min_messages=warning -c tcp_keepalives_idle=5 "
            "-c tcp_keepalives_interval=2 -c tcp_keepalives_count=3 -c tcp_user_timeout=10000 "
            "-c idle_in_transaction_session_timeout=8000'"_s);
    }
    if (!db.isValid())
        return u"the Qt SQL driver %1 is not installed"_s.arg(db.driverName());
    if (!db.open())
        return u"cannot open %1: %2"_s.arg(m_location.displayName(),
                                           describeSqlError(db.lastError()));
    return {};
}

QString Database::gone() const
{
    return u"the drive or folder of %1 is gone (unmounted, moved or deleted); no new store is "
           "started in its place"_s.arg(m_location.displayName());
}

bool Database::stillThere()
{
    if (!isSqlite(m_location) || !m_identity)
        return true;
    return platform::identityOf(m_location.path) == m_identity->file &&
           platform::identityOf(QFileInfo(m_location.path).absolutePath()) == m_identity->folder;
}

Database::Opened Database::open(Mode mode)
{
    Opened opened;
    opened.error = connect(mode);
    if (!opened.error.isEmpty())
        return opened;
    if (isSqlite(m_location)) {
        bool damaged = false;
        QString problem = sqlite_damage::check(connection(), mode == Mode::Keep, damaged);
        if (!problem.isEmpty() && damaged && mode == Mode::Keep) {
            close();
            // Never overwritten: the damaged file is kept under a new name.
            if (const QString error = sqlite_damage::setAside(
                    m_location.path, m_location.displayName(), opened.setAside);
                !error.isEmpty()) {
                opened.error = error;
                opened.setAside.clear();
                return opened;
            }
            if (opened.error = connect(mode); !opened.error.isEmpty())
                return opened;
            problem = sqlite_damage::check(connection(), mode == Mode::Keep, damaged);
        }
        if (!problem.isEmpty()) {
            close();
            opened.error = u"%1: %2"_s.arg(m_location.displayName(), problem);
            return opened;
        }
        // The check read the whole file through this connection's page cache: a big
        // store's pages would stay held for as long as the program runs.
        QSqlQuery(connection()).exec(u"PRAGMA shrink_memory"_s);
    }
    if (mode == Mode::Keep) {
        QSqlDatabase db = connection();
        if (const QString error = migrations::run(db, usesSqlite()); !error.isEmpty()) {
            close();
            opened.error = u"%1: %2"_s.arg(m_location.displayName(), error);
            return opened;
        }
    }
    if (isSqlite(m_location) && mode == Mode::Keep) {
        const auto file = platform::identityOf(m_location.path);
        const auto folder = platform::identityOf(QFileInfo(m_location.path).absolutePath());
        if (file && folder)
            m_identity = Identity{*file, *folder};
    }
    return opened;
}

Database::Inserted Database::insert(const QUuid &uid, const Publication &publication)
{
    if (!stillThere()) {
        close();
        Inserted result;
        result.error = gone();
        return result;
    }
    return publication_table::insert(connection(), usesSqlite(), uid, publication);
}

bool Database::readLatest(QHash<qint64, StoredPublication> &cache,
                          QList<StoredPublication> &latestFirst, QString &error)
{
    return publication_table::readLatest(connection(), hasWithdrawals(), cache, latestFirst, error);
}

bool Database::readPlayed(QHash<qint64, PlayedMatch> &cache, QList<PlayedMatch> &latestFirst,
                          QString &error)
{
    return publication_table::readPlayed(connection(), hasWithdrawals(), cache, latestFirst, error);
}

bool Database::readRevisions(const QString &matchNo, QList<StoredPublication> &oldestFirst,
                             QString &error)
{
    return publication_table::readRevisions(connection(), hasWithdrawals(), matchNo, oldestFirst,
                                            error);
}

bool Database::readAll(QList<StoredPublication> &newestFirst, QString &error)
{
    return publication_table::readAll(connection(), hasWithdrawals(), newestFirst, error);
}

bool Database::countLatest(qint64 upTo, qint64 &count, QString &error)
{
    return publication_table::countLatest(connection(), hasWithdrawals(), upTo, count, error);
}

bool Database::lastWithdrawalId(qint64 &id, QString &error)
{
    return publication_table::lastWithdrawalId(connection(), hasWithdrawals(), id, error);
}

WithdrawResult Database::withdraw(const QString &matchNo, int revision,
                                  const Withdrawal &withdrawal)
{
    if (!stillThere()) {
        close();
        WithdrawResult result;
        result.matchNo = matchNo;
        result.revision = revision;
        result.error = gone();
        return result;
    }
    return withdrawal_table::withdraw(connection(), usesSqlite(), matchNo, revision, withdrawal);
}

bool Database::hasWithdrawals()
{
    // Once there, the table stays; a store read at an earlier schema may be brought up to
    // date by another program while this connection is open, so absence is asked again.
    if (!m_withdrawals)
        m_withdrawals = connection().tables().contains(u"withdrawal"_s);
    return m_withdrawals;
}

bool Database::lastRowId(qint64 &id, QString &error)
{
    return publication_table::lastRowId(connection(), id, error);
}

bool Database::readLatestAt(qint64 upTo, qint64 offset, int limit, QList<KeptRow> &rows,
                            QString &error)
{
    return publication_table::readLatestAt(connection(), hasWithdrawals(), upTo, offset, limit,
                                           rows, error);
}

bool Database::readLatestBefore(qint64 upTo, qint64 before, int limit, QList<KeptRow> &rows,
                                QString &error)
{
    return publication_table::readLatestBefore(connection(), hasWithdrawals(), upTo, before, limit,
                                               rows, error);
}

bool Database::readAllBefore(qint64 before, int limit, QList<KeptRow> &rows, QString &error)
{
    return publication_table::readAllBefore(connection(), hasWithdrawals(), before, limit, rows,
                                            error);
}

bool Database::readChange(qint64 after, qint64 &upTo, KeptMatchesChange &change, QString &error)
{
    return publication_table::readChange(connection(), hasWithdrawals(), after, upTo, change,
                                         error);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace tallivo
