/*
 * Wraps one explicit transaction around statements that share a single query object. A caller uses
 * begin(), then run() as often as needed, reading rows through query(), and ends with commit();
 * leaving early makes the destructor roll back.
 */
#include "MatchWrite.h"

#include "Database.h"

#include <QSqlError>

using namespace Qt::StringLiterals;

namespace tallivo {

MatchWrite::MatchWrite(QSqlDatabase db, bool sqlite) : m_db(db), m_sqlite(sqlite), m_query(db)
{
    m_query.setForwardOnly(true);
}

MatchWrite::~MatchWrite()
{
    rollback();
}

bool MatchWrite::begin(const QString &matchNo)
{
    // The statement's own error: the connection's is empty when BEGIN itself fails (a
    // write lock held elsewhere, a server gone).
    QSqlQuery begin(m_db);
    if (!begin.exec(m_sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s)) {
        m_error = describeSqlError(begin.lastError());
        return false;
    }
    m_open = true;
    // When the advisory lock fails the transaction is already open, so false here still needs a
    // rollback.
    return m_sqlite ||
           run(u"SELECT pg_advisory_xact_lock(74261, hashtext(CAST(? AS TEXT)))"_s, {matchNo});
}

bool MatchWrite::run(const QString &sql, const QVariantList &values)
{
    // Ends the previous statement; its rows must have been read by now.
    m_query.finish();
    m_query.prepare(sql);
    for (const QVariant &value : values)
        m_query.addBindValue(value);
    if (m_query.exec())
        return true;
    // After one error PostgreSQL rejects the statements that follow, and their messages would hide
    // the cause.
    if (m_error.isEmpty())
        m_error = describeSqlError(m_query.lastError());
    return false;
}

bool MatchWrite::commit()
{
    m_query.finish();
    QSqlQuery commit(m_db);
    if (commit.exec(u"COMMIT"_s)) {
        m_open = false;
        return true;
    }
    if (m_error.isEmpty())
        m_error = describeSqlError(commit.lastError());
    // A failed COMMIT can leave SQLite's transaction open, still holding the write lock.
    rollback();
    return false;
}

void MatchWrite::rollback()
{
    m_query.finish();
    if (!m_open)
        return;
    QSqlQuery(m_db).exec(u"ROLLBACK"_s);
    m_open = false;
}

} // namespace tallivo
