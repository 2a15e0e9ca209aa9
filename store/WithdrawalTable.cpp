#include "WithdrawalTable.h"

#include "MatchWrite.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace tallivo::withdrawal_table {

namespace {

const QString Columns =
    u"publication_id %1 NOT NULL UNIQUE, withdrawn_at BIGINT NOT NULL, station TEXT NOT NULL, "
    "withdrawn_by TEXT NOT NULL, reason TEXT NOT NULL)"_s;

// A null text is bound as NULL, which the columns refuse: an empty reason is kept as "".
QString notNull(const QString &text)
{
    return text.isNull() ? u""_s : text;
}

} // namespace

QList<MigrationStep> migrationSteps()
{
    return {
        {5,
         {u"CREATE TABLE withdrawal (id INTEGER PRIMARY KEY AUTOINCREMENT, "_s +
          Columns.arg(u"INTEGER"_s)},
         {u"CREATE TABLE withdrawal (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "_s +
          Columns.arg(u"BIGINT"_s)},
         {}},
    };
}

WithdrawResult withdraw(QSqlDatabase db, bool sqlite, const QString &matchNo, int revision,
                        const Withdrawal &withdrawal)
{
    WithdrawResult result;
    result.matchNo = matchNo;
    result.revision = revision;
    MatchWrite write(db, sqlite);
    QSqlQuery &q = write.query();
    const auto fail = [&] {
        write.rollback();
        result.error = write.error();
        result.outcome = WithdrawResult::Outcome::Failed;
        return result;
    };
    const auto refuse = [&](WithdrawResult::Outcome outcome) {
        write.rollback();
        result.outcome = outcome;
        return result;
    };
    // The same hold on the match as a publish of it takes: a publication slotting in
    // meanwhile would renumber the revision asked for.
    if (!write.begin(matchNo))
        return fail();
    if (!write.run(u"SELECT COUNT(*) FROM publication WHERE match_no = CAST(? AS TEXT)"_s,
                   {matchNo}))
        return fail();
    result.revisions = q.next() ? q.value(0).toInt() : 0;
    if (result.revisions == 0)
        return refuse(WithdrawResult::Outcome::NoSuchMatch);
    if (!write.run(u"SELECT p.id, p.body, w.withdrawn_at, w.station, w.withdrawn_by, w.reason "
                   "FROM publication p LEFT JOIN withdrawal w ON w.publication_id = p.id WHERE "
                   "p.match_no = CAST(? AS TEXT) AND p.revision = CAST(? AS INTEGER)"_s,
                   {matchNo, revision}))
        return fail();
    if (!q.next())
        return refuse(WithdrawResult::Outcome::NoSuchRevision);
    const qint64 id = q.value(0).toLongLong();
    const auto json = QJsonDocument::fromJson(q.value(1).toString().toUtf8());
    std::optional<Publication> publication = publicationFromJson(json.object());
    if (!publication) {
        write.rollback();
        result.error = u"row %1 of the store is not a publication"_s.arg(id);
        result.outcome = WithdrawResult::Outcome::Failed;
        return result;
    }
    result.stored = {std::move(*publication), revision, std::nullopt};
    if (!q.isNull(2)) {
        result.stored.withdrawal =
            Withdrawal{QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong(), Qt::UTC),
                       q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
        return refuse(WithdrawResult::Outcome::AlreadyWithdrawn);
    }
    if (!write.run(u"INSERT INTO withdrawal (publication_id, withdrawn_at, station, withdrawn_by, "
                   "reason) VALUES (CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS TEXT), "
                   "CAST(? AS TEXT), CAST(? AS TEXT))"_s,
                   {id, withdrawal.at.toMSecsSinceEpoch(), notNull(withdrawal.station),
                    notNull(withdrawal.by), notNull(withdrawal.reason)}) ||
        !write.commit())
        return fail();
    result.stored.withdrawal = withdrawal;
    result.stored.withdrawal->at = withdrawal.at.toUTC();
    result.outcome = WithdrawResult::Outcome::Withdrawn;
    return result;
}

} // namespace tallivo::withdrawal_table
