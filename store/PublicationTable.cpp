#include "PublicationTable.h"

#include "MatchWrite.h"

#include "CompactJson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace tallivo::publication_table {

namespace {

const QString Columns =
    u"uid TEXT NOT NULL UNIQUE, match_no TEXT NOT NULL, revision INTEGER NOT NULL, "
    "station TEXT NOT NULL, published_at %1 NOT NULL, warned INTEGER NOT NULL, "
    "body TEXT NOT NULL, UNIQUE (match_no, revision))"_s;

// What releases before kept as text is converted from each row's body, which every reader
// goes by: the findings as kinds, and the publish time as milliseconds since 1970 (UTC), so
// that revisions are ordered by a number and not by how a time was written. A body that
// does not read as a publication is left as it is, for its readers to report.
QString convertRows(QSqlDatabase &db, bool)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(u"SELECT id, body FROM publication ORDER BY id"_s))
        return describeSqlError(rows.lastError());
    QList<std::tuple<qint64, qint64, QString>> converted;
    while (rows.next()) {
        const auto json = QJsonDocument::fromJson(rows.value(1).toString().toUtf8());
        const std::optional<Publication> publication = publicationFromJson(json.object());
        if (!publication)
            continue;
        converted.append({rows.value(0).toLongLong(), publication->publishedAt.toMSecsSinceEpoch(),
                          QString::fromUtf8(
                              QJsonDocument(toJson(*publication)).toJson(QJsonDocument::Compact))});
    }
    rows.finish();
    QSqlQuery update(db);
    update.prepare(u"UPDATE publication SET published_at = CAST(? AS BIGINT), body = CAST(? AS "
                   "TEXT) WHERE id = CAST(? AS BIGINT)"_s);
    for (const auto &[id, ms, body] : std::as_const(converted)) {
        update.addBindValue(ms);
        update.addBindValue(body);
        update.addBindValue(id);
        if (!update.exec())
            return describeSqlError(update.lastError());
    }
    return {};
}

// The latest revision of each match among the rows up to the first bound value.
// (NOT EXISTS, not MAX: SQLite answers it with one probe of the (match_no, revision) index
// where MAX with the row id bound reads the index for every row, 20 times slower.)
// Withdrawn revisions count nowhere: the latest is the latest of the others. A store of an
// earlier schema has no withdrawals (withdrawals false).
// The body as SQLite keeps it, UTF-8 bytes: read as text, the driver would make it UTF-16
// and the reader make it UTF-8 again, for every row.
QString rowsFrom(const QSqlDatabase &db, bool withdrawals)
{
    const QString body = db.driverName() == u"QSQLITE"_s ? u"CAST(p.body AS BLOB)"_s : u"p.body"_s;
    return withdrawals ? u"SELECT p.id, p.revision, %1, w.withdrawn_at, w.station, "
                         "w.withdrawn_by, w.reason FROM publication p LEFT JOIN withdrawal w ON "
                         "w.publication_id = p.id "_s.arg(body)
                       : u"SELECT p.id, p.revision, %1 FROM publication p "_s.arg(body);
}

QString counted(bool withdrawals, const QString &alias)
{
    return withdrawals
               ? u" AND NOT EXISTS (SELECT 1 FROM withdrawal v WHERE v.publication_id = %1.id)"_s
                     .arg(alias)
               : QString();
}

QString latestRows(const QSqlDatabase &db, bool withdrawals)
{
    return rowsFrom(db, withdrawals) + u"WHERE p.id <= CAST(? AS BIGINT)"_s +
           counted(withdrawals, u"p"_s) +
           u" AND NOT EXISTS (SELECT 1 FROM publication q WHERE q.match_no = p.match_no AND "
           "q.revision > p.revision AND q.id <= CAST(? AS BIGINT)"_s +
           counted(withdrawals, u"q"_s) + u") "_s;
}

// The withdrawal read with a row, when the query reads withdrawals (hasColumns: it has
// columns 3 to 6, known once for all its rows) and the row has one.
std::optional<Withdrawal> withdrawalOf(const QSqlQuery &query, bool hasColumns)
{
    if (!hasColumns || query.isNull(3))
        return std::nullopt;
    return Withdrawal{QDateTime::fromMSecsSinceEpoch(query.value(3).toLongLong(), Qt::UTC),
                      query.value(4).toString(), query.value(5).toString(),
                      query.value(6).toString()};
}

bool readRows(QSqlQuery &query, QHash<qint64, StoredPublication> *cache,
              QList<StoredPublication> &rows, QString &error)
{
    query.setForwardOnly(true);
    if (!query.exec()) {
        error = describeSqlError(query.lastError());
        return false;
    }
    const bool withdrawals = query.record().count() >= 7;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        if (cache) {
            if (const auto found = cache->constFind(id); found != cache->cend()) {
                rows << *found;
                continue;
            }
        }
        const auto json = QJsonDocument::fromJson(query.value(2).toByteArray());
        auto publication = publicationFromJson(json.object());
        if (!publication) {
            error = u"row %1 of the store is not a publication"_s.arg(id);
            return false;
        }
        StoredPublication stored{std::move(*publication), query.value(1).toInt(),
                                 withdrawalOf(query, withdrawals)};
        if (cache)
            cache->insert(id, stored);
        rows << std::move(stored);
    }
    return true;
}

bool readKeptRows(QSqlQuery &query, QList<KeptRow> &rows, QString &error)
{
    query.setForwardOnly(true);
    if (!query.exec()) {
        error = describeSqlError(query.lastError());
        return false;
    }
    rows.clear();
    const bool withdrawals = query.record().count() >= 7;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        QByteArray body = query.value(2).toByteArray();
        // Nearly every row is as this release writes it, and is read without QJsonDocument.
        if (auto compact = publicationFromCompactJson(body)) {
            rows.append(
                {id,
                 {std::move(*compact), query.value(1).toInt(), withdrawalOf(query, withdrawals)},
                 std::move(body)});
            continue;
        }
        auto publication = publicationFromJson(QJsonDocument::fromJson(body).object());
        if (!publication) {
            error = u"row %1 of the store is not a publication"_s.arg(id);
            return false;
        }
        rows.append(
            {id,
             {std::move(*publication), query.value(1).toInt(), withdrawalOf(query, withdrawals)},
             {}});
    }
    return true;
}

bool readNumber(QSqlQuery &query, std::optional<qint64> &value, QString &error)
{
    query.setForwardOnly(true);
    if (!query.exec()) {
        error = describeSqlError(query.lastError());
        return false;
    }
    value.reset();
    if (query.next() && !query.isNull(0))
        value = query.value(0).toLongLong();
    query.finish();
    return true;
}

} // namespace

QList<MigrationStep> migrationSteps()
{
    return {
        {1,
         {u"CREATE TABLE publication (id INTEGER PRIMARY KEY AUTOINCREMENT, "_s +
          Columns.arg(u"TEXT"_s)},
         {u"CREATE TABLE publication (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "_s +
          Columns.arg(u"TEXT"_s)},
         {}},
        // Publish times as numbers and findings as kinds. SQLite changes a column's type only
        // by copying the table; its row ids and their sequence go with the rows.
        {4,
         {u"CREATE TABLE publication_new (id INTEGER PRIMARY KEY AUTOINCREMENT, "_s +
              Columns.arg(u"INTEGER"_s),
          u"INSERT INTO publication_new (id, uid, match_no, revision, station, published_at, "
          "warned, body) SELECT id, uid, match_no, revision, station, 0, warned, body FROM "
          "publication"_s,
          u"DROP TABLE publication"_s, u"ALTER TABLE publication_new RENAME TO publication"_s},
         {u"ALTER TABLE publication ALTER COLUMN published_at TYPE BIGINT USING 0"_s},
         convertRows},
    };
}

Database::Inserted insert(QSqlDatabase db, bool sqlite, const QUuid &uid,
                          const Publication &publication)
{
    Database::Inserted result;
    const QString uidText = uid.toString(QUuid::WithoutBraces);
    const qint64 publishedAt = publication.publishedAt.toMSecsSinceEpoch();
    const QString body =
        QString::fromUtf8(QJsonDocument(toJson(publication)).toJson(QJsonDocument::Compact));
    MatchWrite write(db, sqlite);
    QSqlQuery &q = write.query();
    const auto fail = [&] {
        write.rollback();
        result.error = write.error();
        return result;
    };
    if (!write.begin(publication.matchNo))
        return fail();
    // A publication replayed from the journal that was stored before is left as it is.
    if (!write.run(u"SELECT revision FROM publication WHERE uid = CAST(? AS TEXT)"_s, {uidText}))
        return fail();
    if (q.next()) {
        result.revision = q.value(0).toInt();
        if (!write.commit())
            return fail();
        result.outcome = Database::Inserted::Outcome::AlreadyStored;
        return result;
    }
    // A match's revisions follow publish time, ties broken by station name (in UTF-16
    // code unit order), wherever and whenever each reached the store: a station that comes
    // back from an outage slots its older publications in before newer ones. One station's
    // publications reach the store in the order it made them, so two of its own in the same
    // millisecond keep that order.
    if (!write.run(
            u"SELECT published_at, station FROM publication WHERE match_no = CAST(? AS TEXT)"_s,
            {publication.matchNo}))
        return fail();
    int earlier = 0;
    const auto key = std::tuple(publishedAt, publication.station);
    while (q.next())
        if (std::tuple(q.value(0).toLongLong(), q.value(1).toString()) <= key)
            ++earlier;
    const int revision = earlier + 1;
    // Two steps, since the unique (match_no, revision) is checked row by row.
    if (!write.run(u"UPDATE publication SET revision = -revision - 1 WHERE match_no = CAST(? AS "
                   "TEXT) AND revision >= CAST(? AS INTEGER)"_s,
                   {publication.matchNo, revision}) ||
        !write.run(u"UPDATE publication SET revision = -revision WHERE match_no = CAST(? AS TEXT) "
                   "AND revision < 0"_s,
                   {publication.matchNo}) ||
        !write.run(u"INSERT INTO publication (uid, match_no, revision, station, published_at, "
                   "warned, body) VALUES (CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS INTEGER), "
                   "CAST(? AS TEXT), CAST(? AS BIGINT), CAST(? AS INTEGER), CAST(? AS TEXT))"_s,
                   {uidText, publication.matchNo, revision, publication.station, publishedAt,
                    publication.warned ? 1 : 0, body}) ||
        !write.commit())
        return fail();
    result.outcome = Database::Inserted::Outcome::Stored;
    result.revision = revision;
    return result;
}

bool readLatest(QSqlDatabase db, bool withdrawals, QHash<qint64, StoredPublication> &cache,
                QList<StoredPublication> &latestFirst, QString &error)
{
    QSqlQuery q(db);
    q.prepare(u"SELECT p.id, p.revision, p.body FROM publication p WHERE p.revision = "
              "(SELECT MAX(q.revision) FROM publication q WHERE q.match_no = p.match_no"_s +
              counted(withdrawals, u"q"_s) + u")"_s + counted(withdrawals, u"p"_s) +
              u" ORDER BY p.id DESC"_s);
    latestFirst.clear();
    return readRows(q, &cache, latestFirst, error);
}

bool readPlayed(QSqlDatabase db, bool withdrawals, QHash<qint64, PlayedMatch> &cache,
                QList<PlayedMatch> &latestFirst, QString &error)
{
    const QString latest =
        u" FROM publication p WHERE p.revision = (SELECT MAX(q.revision) FROM publication q "
        "WHERE q.match_no = p.match_no"_s +
        counted(withdrawals, u"q"_s) + u")"_s + counted(withdrawals, u"p"_s) +
        u" ORDER BY p.id DESC"_s;
    QList<qint64> ids;
    QList<qint64> missing;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(u"SELECT p.id"_s + latest)) {
            error = describeSqlError(q.lastError());
            return false;
        }
        while (q.next()) {
            ids << q.value(0).toLongLong();
            if (!cache.contains(ids.last()))
                missing << ids.last();
        }
    }
    QHash<qint64, PlayedMatch> fresh;
    const auto decode = [&](qint64 id, const QString &body) {
        const auto publication =
            publicationFromJson(QJsonDocument::fromJson(body.toUtf8()).object());
        if (!publication) {
            error = u"row %1 of the store is not a publication"_s.arg(id);
            return false;
        }
        fresh.insert(id, playedMatch(*publication));
        return true;
    };
    // A first read takes every body in one go; afterwards only the few new rows are read.
    constexpr int ReadOneByOne = 200;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (missing.size() > ReadOneByOne) {
        if (!q.exec(u"SELECT p.id, p.body"_s + latest)) {
            error = describeSqlError(q.lastError());
            return false;
        }
        while (q.next())
            if (!decode(q.value(0).toLongLong(), q.value(1).toString()))
                return false;
    } else {
        q.prepare(u"SELECT body FROM publication WHERE id = CAST(? AS BIGINT)"_s);
        for (const qint64 id : std::as_const(missing)) {
            q.addBindValue(id);
            if (!q.exec()) {
                error = describeSqlError(q.lastError());
                return false;
            }
            if (q.next() && !decode(id, q.value(0).toString()))
                return false;
            q.finish();
        }
    }
    latestFirst.clear();
    latestFirst.reserve(ids.size());
    for (const qint64 id : std::as_const(ids)) {
        const auto found = fresh.constFind(id);
        if (found != fresh.cend()) {
            latestFirst << *found;
        } else if (const auto kept = cache.constFind(id); kept != cache.cend()) {
            latestFirst << *kept;
            fresh.insert(id, *kept);
        }
    }
    cache = std::move(fresh);
    return true;
}

bool readRevisions(QSqlDatabase db, bool withdrawals, const QString &matchNo,
                   QList<StoredPublication> &oldestFirst, QString &error)
{
    QSqlQuery q(db);
    q.prepare(rowsFrom(db, withdrawals) +
              u"WHERE p.match_no = CAST(? AS TEXT) ORDER BY p.revision"_s);
    q.addBindValue(matchNo);
    oldestFirst.clear();
    return readRows(q, nullptr, oldestFirst, error);
}

bool readAll(QSqlDatabase db, bool withdrawals, QList<StoredPublication> &newestFirst,
             QString &error)
{
    QSqlQuery q(db);
    q.prepare(rowsFrom(db, withdrawals) + u"ORDER BY p.id DESC"_s);
    newestFirst.clear();
    return readRows(q, nullptr, newestFirst, error);
}

bool countLatest(QSqlDatabase db, bool withdrawals, qint64 upTo, qint64 &count, QString &error)
{
    QSqlQuery q(db);
    q.prepare(u"SELECT COUNT(DISTINCT p.match_no) FROM publication p WHERE p.id <= CAST(? AS "
              "BIGINT)"_s +
              counted(withdrawals, u"p"_s));
    q.addBindValue(upTo);
    std::optional<qint64> value;
    if (!readNumber(q, value, error))
        return false;
    count = value.value_or(0);
    return true;
}

bool lastRowId(QSqlDatabase db, qint64 &id, QString &error)
{
    QSqlQuery q(db);
    q.prepare(u"SELECT MAX(id) FROM publication"_s);
    std::optional<qint64> last;
    if (!readNumber(q, last, error))
        return false;
    id = last.value_or(0);
    return true;
}

bool lastWithdrawalId(QSqlDatabase db, bool withdrawals, qint64 &id, QString &error)
{
    id = 0;
    if (!withdrawals)
        return true;
    QSqlQuery q(db);
    q.prepare(u"SELECT MAX(id) FROM withdrawal"_s);
    std::optional<qint64> last;
    if (!readNumber(q, last, error))
        return false;
    id = last.value_or(0);
    return true;
}

bool readLatestAt(QSqlDatabase db, bool withdrawals, qint64 upTo, qint64 offset, int limit,
                  QList<KeptRow> &rows, QString &error)
{
    QSqlQuery q(db);
    q.prepare(latestRows(db, withdrawals) +
              u"ORDER BY p.id DESC LIMIT CAST(? AS BIGINT) OFFSET CAST(? AS BIGINT)"_s);
    q.addBindValue(upTo);
    q.addBindValue(upTo);
    q.addBindValue(qint64(std::max(limit, 0)));
    q.addBindValue(std::max<qint64>(offset, 0));
    return readKeptRows(q, rows, error);
}

bool readLatestBefore(QSqlDatabase db, bool withdrawals, qint64 upTo, qint64 before, int limit,
                      QList<KeptRow> &rows, QString &error)
{
    QSqlQuery q(db);
    // One bound on p.id, the tighter: with two, SQLite may start its search at the other
    // and read the whole store down to the page for every page.
    q.prepare(latestRows(db, withdrawals) + u"ORDER BY p.id DESC LIMIT CAST(? AS BIGINT)"_s);
    q.addBindValue(
        std::min(upTo, before == Database::Everything ? Database::Everything : before - 1));
    q.addBindValue(upTo);
    q.addBindValue(qint64(std::max(limit, 0)));
    return readKeptRows(q, rows, error);
}

bool readAllBefore(QSqlDatabase db, bool withdrawals, qint64 before, int limit,
                   QList<KeptRow> &rows, QString &error)
{
    QSqlQuery q(db);
    q.prepare(rowsFrom(db, withdrawals) +
              u"WHERE p.id < CAST(? AS BIGINT) ORDER BY p.id DESC LIMIT CAST(? AS BIGINT)"_s);
    q.addBindValue(before);
    q.addBindValue(qint64(std::max(limit, 0)));
    return readKeptRows(q, rows, error);
}

bool readChange(QSqlDatabase db, bool withdrawals, qint64 after, qint64 &upTo,
                KeptMatchesChange &change, QString &error)
{
    // More new rows than this (another station's whole event day, say) are not worth
    // describing one by one: the readers read the list again.
    constexpr int MostDescribed = 1000;
    change = {};
    QList<KeptRow> fresh;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(
            rowsFrom(db, withdrawals) +
            u"WHERE p.id > CAST(? AS BIGINT) ORDER BY p.id LIMIT %1"_s.arg(MostDescribed + 1));
        q.addBindValue(after);
        if (!readKeptRows(q, fresh, error))
            return false;
    }
    if (fresh.size() > MostDescribed) {
        if (!lastRowId(db, upTo, error))
            return false;
        change.reset = true;
        return countLatest(db, withdrawals, upTo, change.count, error);
    }
    for (const KeptRow &row : std::as_const(fresh)) {
        const QString &matchNo = row.stored.publication.matchNo;
        QSqlQuery q(db);
        // A row that is not the latest revision of its match leaves the list as it was only
        // when revisions follow the order rows are stored in; otherwise read it again. So does
        // a withdrawn one, or one whose match has withdrawn revisions.
        q.prepare(u"SELECT MAX(revision) FROM publication WHERE match_no = CAST(? AS TEXT) "
                  "AND id <= CAST(? AS BIGINT)"_s);
        q.addBindValue(matchNo);
        q.addBindValue(row.id);
        std::optional<qint64> latest;
        if (!readNumber(q, latest, error))
            return false;
        if (latest != row.stored.revision || !row.stored.counts()) {
            change.reset = true;
            continue;
        }
        q.prepare(u"SELECT p.id FROM publication p WHERE p.match_no = CAST(? AS TEXT) AND "
                  "p.id < CAST(? AS BIGINT)"_s +
                  counted(withdrawals, u"p"_s) + u" ORDER BY p.revision DESC LIMIT 1"_s);
        q.addBindValue(matchNo);
        q.addBindValue(row.id);
        std::optional<qint64> previous;
        if (!readNumber(q, previous, error))
            return false;
        qint64 former = -1;
        if (previous) {
            // Above the match stood every match stored since its previous revision.
            q.prepare(u"SELECT COUNT(DISTINCT p.match_no) FROM publication p "
                      "WHERE p.id > CAST(? AS BIGINT) AND p.id < CAST(? AS BIGINT)"_s +
                      counted(withdrawals, u"p"_s));
            q.addBindValue(*previous);
            q.addBindValue(row.id);
            std::optional<qint64> above;
            if (!readNumber(q, above, error))
                return false;
            former = above.value_or(0);
        }
        change.latestFirst.prepend(row.stored);
        change.formerRows.prepend(former);
    }
    upTo = fresh.isEmpty() ? after : fresh.last().id;
    return countLatest(db, withdrawals, upTo, change.count, error);
}

} // namespace tallivo::publication_table
