#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace tallivo {

// One write to a match's rows, in a transaction of its own that holds the match: SQLite's
// write lock, and on PostgreSQL an advisory lock on the match number as well, so that two
// stations never number or withdraw its revisions at once. An explicit transaction, since a
// statement's own commit happens when it is reset and an error there (a full disk) would be
// lost: COMMIT reports it. The first error is kept, in the store's words.
class MatchWrite
{
public:
    MatchWrite(QSqlDatabase db, bool sqlite);
    // Rolls back what was not committed.
    ~MatchWrite();
    MatchWrite(const MatchWrite &) = delete;
    MatchWrite &operator=(const MatchWrite &) = delete;

    // Begins and takes the match.
    [[nodiscard]] bool begin(const QString &matchNo);
    // Runs one statement with its values bound in order; its rows are then in query().
    [[nodiscard]] bool run(const QString &sql, const QVariantList &values);
    [[nodiscard]] QSqlQuery &query() { return m_query; }
    [[nodiscard]] bool commit();
    void rollback();

    [[nodiscard]] const QString &error() const { return m_error; }

private:
    QSqlDatabase m_db;
    bool m_sqlite;
    QSqlQuery m_query;
    bool m_open = false;
    QString m_error;
};

} // namespace tallivo
