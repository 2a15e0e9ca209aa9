#include "StandingsRead.h"

#include "CompactJson.h"
#include "ScheduleTable.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace tallivo {

bool readStandings(Database &db, StandingsReport &report, QString &error, Corrections corrections)
{
    EventSchedule event;
    if (!schedule_table::read(db, event, error))
        return false;
    QList<StoredPublication> everyRevision;
    if (!db.readAll(everyRevision, error))
        return false;
    report = standingsOfRevisions(everyRevision, event, corrections);
    return true;
}

namespace {

// Where a read stopped: the newest publication row and withdrawal it took in, the event's
// generation, and (on PostgreSQL, where a row may become visible after one with a higher id)
// how many rows there were up to those.
struct Mark
{
    qint64 lastRow = 0;
    qint64 lastWithdrawal = 0;
    qint64 generation = 0;
    qint64 rows = -1;
    qint64 withdrawals = -1;
    friend bool operator==(const Mark &, const Mark &) = default;
};

// One revision of a match as kept, with the withdrawal's row when it is withdrawn.
struct Revision
{
    qint64 id = 0;
    int revision = 1;
    qint64 withdrawalId = 0; // 0: not withdrawn
    std::optional<Withdrawal> withdrawal;
    QByteArray body;
};

// Where a revision stands in the order of publishing: by publish time, then revision, then
// the order rows were stored in, as the whole read replays them.
using PublishKey = std::tuple<qint64, int, qint64>;

class Reader
{
public:
    explicit Reader(Database &db)
        : m_db(db), m_connection(QSqlDatabase::database(db.connectionName(), false)),
          m_withdrawals(m_connection.tables().contains(u"withdrawal"_s))
    {
    }

    bool mark(Mark &mark, QString &error)
    {
        if (!m_db.lastRowId(mark.lastRow, error) ||
            !m_db.lastWithdrawalId(mark.lastWithdrawal, error) ||
            !schedule_table::readGeneration(m_db, mark.generation, error))
            return false;
        if (m_db.usesSqlite())
            return true; // rows become visible in the order of their ids
        return counts(mark, error);
    }

    // How many rows there are up to the mark's.
    bool counts(Mark &mark, QString &error)
    {
        mark.withdrawals = 0;
        return count(u"publication"_s, mark.lastRow, mark.rows, error) &&
               (!m_withdrawals ||
                count(u"withdrawal"_s, mark.lastWithdrawal, mark.withdrawals, error));
    }

    bool count(const QString &table, qint64 upTo, qint64 &count, QString &error)
    {
        QSqlQuery q(m_connection);
        q.setForwardOnly(true);
        q.prepare(u"SELECT COUNT(*) FROM %1 WHERE id <= CAST(? AS BIGINT)"_s.arg(table));
        q.addBindValue(upTo);
        if (!run(q, error))
            return false;
        count = q.next() ? q.value(0).toLongLong() : 0;
        return true;
    }

    // The numbers of the matches with rows or withdrawals after from up to to; false with
    // no error when there are more than most.
    bool changedMatches(const Mark &from, const Mark &to, int most, QSet<QString> &matches,
                        QString &error)
    {
        const auto collect = [&](const QString &sql, qint64 after, qint64 upTo) {
            QSqlQuery q(m_connection);
            q.setForwardOnly(true);
            q.prepare(sql + u" LIMIT %1"_s.arg(most + 1));
            q.addBindValue(after);
            q.addBindValue(upTo);
            if (!run(q, error))
                return false;
            int read = 0;
            while (q.next()) {
                if (++read > most)
                    return false;
                matches.insert(q.value(0).toString());
            }
            return int(matches.size()) <= most;
        };
        if (!collect(u"SELECT match_no FROM publication WHERE id > CAST(? AS BIGINT) AND id <= "
                     "CAST(? AS BIGINT)"_s,
                     from.lastRow, to.lastRow))
            return false;
        return !m_withdrawals ||
               collect(u"SELECT p.match_no FROM withdrawal w JOIN publication p ON p.id = "
                       "w.publication_id WHERE w.id > CAST(? AS BIGINT) AND w.id <= CAST(? AS "
                       "BIGINT)"_s,
                       from.lastWithdrawal, to.lastWithdrawal);
    }

    // Every revision of the match stored up to upTo, by revision.
    bool revisions(const QString &matchNo, qint64 upTo, QList<Revision> &revisions, QString &error)
    {
        QSqlQuery q(m_connection);
        q.setForwardOnly(true);
        q.prepare(columns() +
                  u" WHERE p.match_no = CAST(? AS TEXT) AND p.id <= CAST(? AS BIGINT) ORDER BY "
                  "p.revision"_s);
        q.addBindValue(matchNo);
        q.addBindValue(upTo);
        if (!run(q, error))
            return false;
        revisions.clear();
        while (q.next())
            revisions.append(revisionOf(q));
        return true;
    }

    // Every revision stored up to upTo, a match's together and by revision, handed to each
    // match's revisions in turn.
    template <typename Each> bool everyMatch(qint64 upTo, Each each, QString &error)
    {
        QSqlQuery q(m_connection);
        q.setForwardOnly(true);
        q.prepare(columns() +
                  u" WHERE p.id <= CAST(? AS BIGINT) ORDER BY p.match_no, p.revision"_s);
        q.addBindValue(upTo);
        if (!run(q, error))
            return false;
        QString matchNo;
        QList<Revision> revisions;
        while (q.next()) {
            QString number = q.value(3).toString();
            if (number != matchNo && !revisions.isEmpty()) {
                if (!each(revisions, error))
                    return false;
                revisions.clear();
            }
            matchNo = std::move(number);
            revisions.append(revisionOf(q));
        }
        return revisions.isEmpty() || each(revisions, error);
    }

    // The revision as a kept publication, withdrawn only by a withdrawal up to lastWithdrawal.
    bool kept(const Revision &revision, qint64 lastWithdrawal, StoredPublication &stored,
              QString &error)
    {
        std::optional<Publication> publication = publicationFromCompactJson(revision.body);
        if (!publication)
            publication = publicationFromJson(QJsonDocument::fromJson(revision.body).object());
        if (!publication) {
            error = u"row %1 of the store is not a publication"_s.arg(revision.id);
            return false;
        }
        stored = {std::move(*publication), revision.revision};
        if (revision.withdrawalId != 0 && revision.withdrawalId <= lastWithdrawal)
            stored.withdrawal = revision.withdrawal;
        return true;
    }

    // After a pass through the store: the pages SQLite kept of it for this connection go.
    void letPagesGo()
    {
        if (m_db.usesSqlite())
            QSqlQuery(m_connection).exec(u"PRAGMA shrink_memory"_s);
    }

private:
    QString columns() const
    {
        // A query is read to its end before the next: PostgreSQL's driver hands a query's
        // rows as they come, and another query on the connection meanwhile loses them.
        return m_withdrawals ? u"SELECT p.id, p.revision, p.body, p.match_no, w.id, "
                               "w.withdrawn_at, w.station, w.withdrawn_by, w.reason FROM "
                               "publication p LEFT JOIN withdrawal w ON w.publication_id = p.id"_s
                             : u"SELECT p.id, p.revision, p.body, p.match_no FROM publication p"_s;
    }

    Revision revisionOf(const QSqlQuery &q) const
    {
        Revision r{q.value(0).toLongLong(), q.value(1).toInt(), 0, std::nullopt,
                   q.value(2).toString().toUtf8()};
        if (m_withdrawals && !q.isNull(4)) {
            r.withdrawalId = q.value(4).toLongLong();
            r.withdrawal =
                Withdrawal{QDateTime::fromMSecsSinceEpoch(q.value(5).toLongLong(), Qt::UTC),
                           q.value(6).toString(), q.value(7).toString(), q.value(8).toString()};
        }
        return r;
    }

    static bool run(QSqlQuery &q, QString &error)
    {
        if (q.exec())
            return true;
        error = describeSqlError(q.lastError());
        return false;
    }

    Database &m_db;
    QSqlDatabase m_connection;
    bool m_withdrawals;
};

// Which of a match's revisions (by revision) count as of a mark: the latest that is not
// withdrawn, or the latest when every one is; and the one that counted before it.
struct Standing
{
    const Revision *latest = nullptr;
    const Revision *before = nullptr;
};

Standing standingAt(const QList<Revision> &revisions, qint64 lastRow, qint64 lastWithdrawal)
{
    const auto counts = [&](const Revision &r) {
        return r.withdrawalId == 0 || r.withdrawalId > lastWithdrawal;
    };
    Standing standing;
    const Revision *latestWithdrawn = nullptr;
    for (const Revision &r : revisions) {
        if (r.id > lastRow)
            continue;
        if (counts(r)) {
            standing.before = standing.latest;
            standing.latest = &r;
        } else {
            latestWithdrawn = &r;
        }
    }
    if (!standing.latest) {
        standing.latest = latestWithdrawn;
        standing.before = nullptr;
    }
    return standing;
}

} // namespace

struct StandingsFollower::State
{
    std::optional<Mark> mark;
    std::unique_ptr<standings::Tally> tally;
    // The match of the newest publish that counts as its match's latest, and where it stands.
    QString newest;
    std::optional<PublishKey> newestKey;
    StandingsReport report;
    bool everything = false;

    // What stands in the tally for a match, as kept.
    struct Taken
    {
        std::optional<standings::KeptMatch> kept;
        std::optional<PublishKey> key;
    };

    bool take(Reader &reader, const Revision *revision, qint64 lastWithdrawal, Taken &taken,
              QString &error)
    {
        taken = {};
        if (!revision)
            return true;
        StoredPublication stored;
        if (!reader.kept(*revision, lastWithdrawal, stored, error))
            return false;
        taken.key = PublishKey{stored.publication.publishedAt.toMSecsSinceEpoch(), stored.revision,
                               revision->id};
        taken.kept = keptMatch(stored);
        return true;
    }

    void newer(const QString &matchNo, const std::optional<PublishKey> &key)
    {
        if (key && (!newestKey || *newestKey < *key)) {
            newest = matchNo;
            newestKey = key;
        }
    }

    bool rebuild(Database &db, Reader &reader, const Mark &at, QString &error)
    {
        everything = true;
        EventSchedule event;
        if (!schedule_table::read(db, event, error))
            return false;
        tally = std::make_unique<standings::Tally>(event);
        newest.clear();
        newestKey.reset();
        return reader.everyMatch(
            at.lastRow,
            [&](const QList<Revision> &revisions, QString &failed) {
                Taken taken;
                if (!take(reader, standingAt(revisions, at.lastRow, at.lastWithdrawal).latest,
                          at.lastWithdrawal, taken, failed))
                    return false;
                if (!taken.kept)
                    return true;
                tally->add(*taken.kept);
                newer(taken.kept->stored.publication.matchNo, taken.key);
                return true;
            },
            error);
    }

    // Takes in what changed between the marks; false with no error when it cannot be sure
    // of the result.
    bool increment(Reader &reader, const Mark &from, const Mark &to, QString &error)
    {
        constexpr int MostTakenIn = 1000; // more, and a pass through everything costs less
        QSet<QString> matches;
        if (!reader.changedMatches(from, to, MostTakenIn, matches, error))
            return false;
        for (const QString &matchNo : std::as_const(matches)) {
            QList<Revision> revisions;
            if (!reader.revisions(matchNo, to.lastRow, revisions, error))
                return false;
            // New revisions come above every one read before, in the order they were stored:
            // otherwise the match's revisions were numbered again.
            int highest = 0;
            qint64 lastNew = 0;
            for (const Revision &r : std::as_const(revisions)) {
                if (r.id <= from.lastRow) {
                    if (lastNew > 0)
                        return false;
                    highest = r.revision;
                } else {
                    if (r.id < lastNew || r.revision <= highest)
                        return false;
                    lastNew = r.id;
                }
            }
            const Revision *was = standingAt(revisions, from.lastRow, from.lastWithdrawal).latest;
            const Revision *now = standingAt(revisions, to.lastRow, to.lastWithdrawal).latest;
            const bool withdrawnThen =
                was && was->withdrawalId != 0 && was->withdrawalId <= from.lastWithdrawal;
            const bool withdrawnNow =
                now && now->withdrawalId != 0 && now->withdrawalId <= to.lastWithdrawal;
            if (was == now && withdrawnThen == withdrawnNow)
                continue;
            Taken before, after;
            if (!take(reader, was, from.lastWithdrawal, before, error) ||
                !take(reader, now, to.lastWithdrawal, after, error))
                return false;
            // The newest publish stepping back: which is newest now only a pass can tell.
            if (matchNo == newest && (!after.key || *after.key < *newestKey))
                return false;
            (void)tally->change(before.kept ? &*before.kept : nullptr,
                                after.kept ? &*after.kept : nullptr, false);
            newer(matchNo, after.key);
        }
        return true;
    }

    // What the newest publish moved: its match put back as it counted before that publish,
    // and brought forward again.
    bool lastMovement(Reader &reader, const Mark &at, standings::Movement &movement, QString &error)
    {
        movement = {};
        if (newest.isNull())
            return true;
        QList<Revision> revisions;
        if (!reader.revisions(newest, at.lastRow, revisions, error))
            return false;
        const Standing standing = standingAt(revisions, at.lastRow, at.lastWithdrawal);
        Taken now, before;
        if (!take(reader, standing.latest, at.lastWithdrawal, now, error) ||
            !take(reader, standing.before, at.lastWithdrawal, before, error))
            return false;
        const standings::KeptMatch *was = before.kept ? &*before.kept : nullptr;
        const standings::KeptMatch *latest = now.kept ? &*now.kept : nullptr;
        (void)tally->change(latest, was, false);
        movement = tally->change(was, latest);
        return true;
    }
};

StandingsFollower::StandingsFollower() : m_state(std::make_unique<State>()) {}

StandingsFollower::~StandingsFollower() = default;

StandingsFollower::Read StandingsFollower::follow(Database &db, QString &error)
{
    State &s = *m_state;
    Reader reader(db);
    const auto failed = [&] {
        s.mark.reset();
        s.tally.reset();
        return Read::Failed;
    };
    Mark now;
    if (!reader.mark(now, error))
        return failed();
    if (s.mark && *s.mark == now)
        return Read::Unchanged;
    s.everything = false;
    bool sure = s.mark && s.tally && s.mark->generation == now.generation &&
                s.mark->lastRow <= now.lastRow && s.mark->lastWithdrawal <= now.lastWithdrawal;
    if (sure && now.rows >= 0) {
        // Rows that became visible below the last read's, or rows gone.
        Mark then = *s.mark;
        if (!reader.counts(then, error))
            return failed();
        sure = then == *s.mark;
    }
    if (sure && !s.increment(reader, *s.mark, now, error)) {
        if (!error.isEmpty())
            return failed();
        sure = false;
    }
    if (!sure) {
        if (!s.rebuild(db, reader, now, error))
            return failed();
        reader.letPagesGo();
    }
    StandingsReport report;
    if (s.tally->typedOneWay()) {
        report.standings = s.tally->standings();
        if (!s.lastMovement(reader, now, report.lastMovement, error))
            return failed();
    } else {
        // A team typed two ways shows as first typed in match order, which only the whole
        // read knows.
        s.everything = true;
        if (!readStandings(db, report, error, Corrections::Skipped))
            return failed();
        for (standings::Row &row : report.standings.rows)
            row.matches = {};
    }
    s.report = std::move(report);
    s.mark = now;
    return Read::Changed;
}

const StandingsReport &StandingsFollower::report() const
{
    return m_state->report;
}

bool StandingsFollower::teamMatches(Database &db, const QString &team,
                                    QList<standings::CountedMatch> &matches, QString &error)
{
    State &s = *m_state;
    matches.clear();
    if (!s.mark)
        return true;
    const Mark at = *s.mark;
    EventSchedule event;
    if (!schedule_table::read(db, event, error))
        return false;
    Reader reader(db);
    standings::TeamMatches gathered(event, team);
    if (!reader.everyMatch(
            at.lastRow,
            [&](const QList<Revision> &revisions, QString &failed) {
                const Revision *latest =
                    standingAt(revisions, at.lastRow, at.lastWithdrawal).latest;
                StoredPublication stored;
                if (!latest || !reader.kept(*latest, at.lastWithdrawal, stored, failed))
                    return latest == nullptr;
                gathered.add(keptMatch(stored));
                return true;
            },
            error))
        return false;
    reader.letPagesGo();
    matches = gathered.matches();
    return true;
}

bool StandingsFollower::wentThroughEverything() const
{
    return m_state->everything;
}

} // namespace tallivo
