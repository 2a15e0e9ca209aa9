#include "Database.h"

#include "Files.h"
#include "ScheduleTable.h"
#include "ShowTable.h"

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

QString describe(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.simplified();
}

// SQLite's result codes as Qt's driver reports them.
constexpr auto SqliteCorrupt = "11"_L1;
constexpr auto SqliteNotADatabase = "26"_L1;

bool isDamage(const QSqlError &error)
{
    return error.nativeErrorCode() == SqliteCorrupt ||
           error.nativeErrorCode() == SqliteNotADatabase;
}

// One forward migration per schema version; each runs in the same transaction as the
// version update, so a store is always at one version or the next.
struct Migration
{
    int version;
    QStringList sqlite;
    QStringList postgresql;
};

const QList<Migration> &migrations()
{
    static const QString publicationColumns =
        u"uid TEXT NOT NULL UNIQUE, match_no TEXT NOT NULL, revision INTEGER NOT NULL, "
        "station TEXT NOT NULL, published_at TEXT NOT NULL, warned INTEGER NOT NULL, "
        "body TEXT NOT NULL, UNIQUE (match_no, revision))"_s;
    static const QList<Migration> list = {
        {1,
         {u"CREATE TABLE publication (id INTEGER PRIMARY KEY AUTOINCREMENT, "_s +
          publicationColumns},
         {u"CREATE TABLE publication (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "_s +
          publicationColumns}},
        // The event's team list and match schedule.
        {2, schedule_table::migrationSqlite(), schedule_table::migrationPostgresql()},
        // The show between matches: its settings and each station's current step.
        {3, show_table::migration(), show_table::migration()},
    };
    return list;
}

// Any number that no other program would take for its advisory lock.
constexpr auto MigrationLock = "SELECT pg_advisory_xact_lock(7426100010)"_L1;

} // namespace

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
        // and lock timeouts); the notices of CREATE ... IF NOT EXISTS are not news.
        db.setConnectOptions(
            u"connect_timeout=3;application_name=tallivo;keepalives=1;keepalives_idle=5;"
            "keepalives_interval=2;keepalives_count=2;tcp_user_timeout=6000;"
            "options='-c statement_timeout=4000 -c lock_timeout=3000 "
            "-c client_min_messages=warning'"_s);
    }
    if (!db.isValid())
        return u"the Qt SQL driver %1 is not installed"_s.arg(db.driverName());
    if (!db.open())
        return u"cannot open %1: %2"_s.arg(m_location.displayName(), describe(db.lastError()));
    return {};
}

QString Database::checkSqlite(Mode mode, bool &damaged)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        damaged = isDamage(q.lastError());
        return false;
    };
    // Checked before anything is changed: a file that is not ours stays as it was.
    if (!run(u"PRAGMA quick_check"_s))
        return describe(q.lastError());
    if (!q.next() || q.value(0).toString() != "ok"_L1) {
        damaged = true;
        return u"the file fails its integrity check"_s;
    }
    if (!run(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s))
        return describe(q.lastError());
    bool anyTable = false;
    bool ours = false;
    while (q.next()) {
        anyTable = true;
        ours = ours || q.value(0).toString() == "tallivo_schema"_L1;
    }
    if (anyTable && !ours) {
        damaged = true;
        return u"the file is not a Tallivo results store"_s;
    }
    // WAL lets readers go on while a publication is written; FULL makes each commit durable.
    if ((mode == Mode::Keep && !run(u"PRAGMA journal_mode=WAL"_s)) ||
        !run(u"PRAGMA synchronous=FULL"_s))
        return describe(q.lastError());
    return {};
}

QString Database::migrate()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    const bool sqlite = isSqlite(m_location);
    QSqlQuery q(db);
    QString error;
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        error = describe(q.lastError());
        return false;
    };
    // Two stations may start together: one migrates while the other waits for it, then
    // finds the schema up to date.
    if (!run(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s))
        return error;
    const auto fail = [&] {
        q.exec(u"ROLLBACK"_s);
        return error;
    };
    // Every reconnect runs this; a table that is already there is no news for the log
    // (PostgreSQL would print a NOTICE for the statement below each time).
    if ((!sqlite && (!run(MigrationLock) || !run(u"SET LOCAL client_min_messages TO warning"_s))) ||
        !run(u"CREATE TABLE IF NOT EXISTS tallivo_schema (version INTEGER NOT NULL)"_s) ||
        !run(u"SELECT MAX(version) FROM tallivo_schema"_s))
        return fail();
    const int version = q.next() ? q.value(0).toInt() : 0;
    if (version > SchemaVersion) {
        error = u"the store was made by a newer Tallivo (schema %1; this one knows %2)"_s.arg(
            QString::number(version), QString::number(SchemaVersion));
        return fail();
    }
    for (const Migration &m : migrations()) {
        if (m.version <= version)
            continue;
        for (const QString &sql : sqlite ? m.sqlite : m.postgresql)
            if (!run(sql))
                return fail();
        if (!run(u"INSERT INTO tallivo_schema (version) VALUES (%1)"_s.arg(m.version)))
            return fail();
    }
    if (!run(u"COMMIT"_s))
        return fail();
    return {};
}

QString Database::setAside(QString &movedTo)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    movedTo = m_location.path + u".damaged-"_s + stamp;
    if (QFileInfo::exists(movedTo))
        return u"cannot set the damaged file aside: %1 exists"_s.arg(movedTo);
    if (!QFile::rename(m_location.path, movedTo))
        return u"cannot set the damaged file %1 aside"_s.arg(m_location.displayName());
    // Its journal files belong to it, not to the new store.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s})
        if (QFileInfo::exists(m_location.path + suffix))
            (void)QFile::rename(m_location.path + suffix, movedTo + suffix);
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
        QString problem = checkSqlite(mode, damaged);
        if (!problem.isEmpty() && damaged && mode == Mode::Keep) {
            close();
            // Never overwritten: the damaged file is kept under a new name.
            if (const QString error = setAside(opened.setAside); !error.isEmpty()) {
                opened.error = error;
                opened.setAside.clear();
                return opened;
            }
            if (opened.error = connect(mode); !opened.error.isEmpty())
                return opened;
            problem = checkSqlite(mode, damaged);
        }
        if (!problem.isEmpty()) {
            close();
            opened.error = u"%1: %2"_s.arg(m_location.displayName(), problem);
            return opened;
        }
    }
    if (mode == Mode::Keep) {
        if (const QString error = migrate(); !error.isEmpty()) {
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
    Inserted result;
    if (!stillThere()) {
        close();
        result.error = gone();
        return result;
    }
    const QString uidText = uid.toString(QUuid::WithoutBraces);
    const QString publishedAt = publication.publishedAt.toUTC().toString(Qt::ISODateWithMs);
    const QString body =
        QString::fromUtf8(QJsonDocument(toJson(publication)).toJson(QJsonDocument::Compact));
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    const bool sqlite = isSqlite(m_location);
    QSqlQuery q(db);
    const auto run = [&](const QString &sql, const QVariantList &values) {
        q.prepare(sql);
        for (const QVariant &value : values)
            q.addBindValue(value);
        if (q.exec())
            return true;
        result.error = describe(q.lastError());
        return false;
    };
    const auto fail = [&] {
        q.finish();
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        return result;
    };
    // An explicit transaction: a statement's own commit happens when it is reset, and an
    // error there (a full disk) would be lost. COMMIT reports it. Publications of one match
    // are written one at a time (SQLite's write lock; an advisory lock on PostgreSQL), so
    // two stations never take the same revision.
    if (!QSqlQuery(db).exec(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s)) {
        result.error = describe(db.lastError());
        return result;
    }
    if (!sqlite && !run(u"SELECT pg_advisory_xact_lock(74261, hashtext(CAST(? AS TEXT)))"_s,
                        {publication.matchNo}))
        return fail();
    // A publication replayed from the journal that was stored before is left as it is.
    if (!run(u"SELECT revision FROM publication WHERE uid = CAST(? AS TEXT)"_s, {uidText}))
        return fail();
    if (q.next()) {
        result.revision = q.value(0).toInt();
        q.finish();
        if (!QSqlQuery(db).exec(u"COMMIT"_s)) {
            result.error = describe(db.lastError());
            return fail();
        }
        result.outcome = Inserted::Outcome::AlreadyStored;
        return result;
    }
    // A match's revisions follow publish time, ties broken by station name (in UTF-16
    // code unit order), wherever and whenever each reached the store: a station that comes
    // back from an outage slots its older publications in before newer ones. One station's
    // publications reach the store in the order it made them, so two of its own in the same
    // millisecond keep that order.
    if (!run(u"SELECT published_at, station FROM publication WHERE match_no = CAST(? AS TEXT)"_s,
             {publication.matchNo}))
        return fail();
    int earlier = 0;
    const auto key = std::tuple(publishedAt, publication.station);
    while (q.next())
        if (std::tuple(q.value(0).toString(), q.value(1).toString()) <= key)
            ++earlier;
    q.finish();
    const int revision = earlier + 1;
    // Two steps, since the unique (match_no, revision) is checked row by row.
    if (!run(u"UPDATE publication SET revision = -revision - 1 WHERE match_no = CAST(? AS TEXT) "
             "AND revision >= CAST(? AS INTEGER)"_s,
             {publication.matchNo, revision}) ||
        !run(u"UPDATE publication SET revision = -revision WHERE match_no = CAST(? AS TEXT) AND "
             "revision < 0"_s,
             {publication.matchNo}) ||
        !run(u"INSERT INTO publication (uid, match_no, revision, station, published_at, warned, "
             "body) VALUES (CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS INTEGER), CAST(? AS "
             "TEXT), CAST(? AS TEXT), CAST(? AS INTEGER), CAST(? AS TEXT))"_s,
             {uidText, publication.matchNo, revision, publication.station, publishedAt,
              publication.warned ? 1 : 0, body}))
        return fail();
    q.finish();
    QSqlQuery commit(db);
    if (!commit.exec(u"COMMIT"_s)) {
        result.error = describe(commit.lastError());
        return fail();
    }
    result.outcome = Inserted::Outcome::Stored;
    result.revision = revision;
    return result;
}

bool Database::readRows(QSqlQuery &query, QHash<qint64, StoredPublication> *cache,
                        QList<StoredPublication> &rows, QString &error)
{
    query.setForwardOnly(true);
    if (!query.exec()) {
        error = describe(query.lastError());
        return false;
    }
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        if (cache) {
            if (const auto found = cache->constFind(id); found != cache->cend()) {
                rows << *found;
                continue;
            }
        }
        const auto json = QJsonDocument::fromJson(query.value(2).toString().toUtf8());
        auto publication = publicationFromJson(json.object());
        if (!publication) {
            error = u"row %1 of the store is not a publication"_s.arg(id);
            return false;
        }
        StoredPublication stored{std::move(*publication), query.value(1).toInt()};
        if (cache)
            cache->insert(id, stored);
        rows << std::move(stored);
    }
    return true;
}

bool Database::readLatest(QHash<qint64, StoredPublication> &cache,
                          QList<StoredPublication> &latestFirst, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(u"SELECT p.id, p.revision, p.body FROM publication p WHERE p.revision = "
              "(SELECT MAX(q.revision) FROM publication q WHERE q.match_no = p.match_no) "
              "ORDER BY p.id DESC"_s);
    latestFirst.clear();
    return readRows(q, &cache, latestFirst, error);
}

bool Database::readRevisions(const QString &matchNo, QList<StoredPublication> &oldestFirst,
                             QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(u"SELECT id, revision, body FROM publication WHERE match_no = CAST(? AS TEXT) "
              "ORDER BY revision"_s);
    q.addBindValue(matchNo);
    oldestFirst.clear();
    return readRows(q, nullptr, oldestFirst, error);
}

bool Database::readAll(QList<StoredPublication> &newestFirst, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(u"SELECT id, revision, body FROM publication ORDER BY id DESC"_s);
    newestFirst.clear();
    return readRows(q, nullptr, newestFirst, error);
}

bool Database::readKeptRows(QSqlQuery &query, QList<KeptRow> &rows, QString &error)
{
    query.setForwardOnly(true);
    if (!query.exec()) {
        error = describe(query.lastError());
        return false;
    }
    rows.clear();
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        const auto json = QJsonDocument::fromJson(query.value(2).toString().toUtf8());
        auto publication = publicationFromJson(json.object());
        if (!publication) {
            error = u"row %1 of the store is not a publication"_s.arg(id);
            return false;
        }
        rows.append({id, {std::move(*publication), query.value(1).toInt()}});
    }
    return true;
}

bool Database::readNumber(QSqlQuery &query, std::optional<qint64> &value, QString &error)
{
    query.setForwardOnly(true);
    if (!query.exec()) {
        error = describe(query.lastError());
        return false;
    }
    value.reset();
    if (query.next() && !query.isNull(0))
        value = query.value(0).toLongLong();
    query.finish();
    return true;
}

namespace {

// The latest revision of each match among the rows up to the first bound value.
// (NOT EXISTS, not MAX: SQLite answers it with one probe of the (match_no, revision) index
// where MAX with the row id bound reads the index for every row, 20 times slower.)
const QString LatestRows =
    u"SELECT p.id, p.revision, p.body FROM publication p WHERE p.id <= CAST(? AS BIGINT) AND "
    "NOT EXISTS (SELECT 1 FROM publication q WHERE q.match_no = p.match_no AND "
    "q.revision > p.revision AND q.id <= CAST(? AS BIGINT)) "_s;

} // namespace

bool Database::countLatest(qint64 upTo, qint64 &count, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(u"SELECT COUNT(DISTINCT match_no) FROM publication WHERE id <= CAST(? AS BIGINT)"_s);
    q.addBindValue(upTo);
    std::optional<qint64> value;
    if (!readNumber(q, value, error))
        return false;
    count = value.value_or(0);
    return true;
}

bool Database::lastRowId(qint64 &id, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(u"SELECT MAX(id) FROM publication"_s);
    std::optional<qint64> last;
    if (!readNumber(q, last, error))
        return false;
    id = last.value_or(0);
    return true;
}

bool Database::readLatestAt(qint64 upTo, qint64 offset, int limit, QList<KeptRow> &rows,
                            QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(LatestRows +
              u"ORDER BY p.id DESC LIMIT CAST(? AS BIGINT) OFFSET CAST(? AS BIGINT)"_s);
    q.addBindValue(upTo);
    q.addBindValue(upTo);
    q.addBindValue(qint64(std::max(limit, 0)));
    q.addBindValue(std::max<qint64>(offset, 0));
    return readKeptRows(q, rows, error);
}

bool Database::readLatestBefore(qint64 upTo, qint64 before, int limit, QList<KeptRow> &rows,
                                QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // One bound on p.id, the tighter: with two, SQLite may start its search at the other
    // and read the whole store down to the page for every page.
    q.prepare(LatestRows + u"ORDER BY p.id DESC LIMIT CAST(? AS BIGINT)"_s);
    q.addBindValue(std::min(upTo, before == Everything ? Everything : before - 1));
    q.addBindValue(upTo);
    q.addBindValue(qint64(std::max(limit, 0)));
    return readKeptRows(q, rows, error);
}

bool Database::readAllBefore(qint64 before, int limit, QList<KeptRow> &rows, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(u"SELECT id, revision, body FROM publication WHERE id < CAST(? AS BIGINT) "
              "ORDER BY id DESC LIMIT CAST(? AS BIGINT)"_s);
    q.addBindValue(before);
    q.addBindValue(qint64(std::max(limit, 0)));
    return readKeptRows(q, rows, error);
}

bool Database::readChange(qint64 after, qint64 &upTo, KeptMatchesChange &change, QString &error)
{
    // More new rows than this (another station's whole event day, say) are not worth
    // describing one by one: the readers read the list again.
    constexpr int MostDescribed = 1000;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    change = {};
    QList<KeptRow> fresh;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(u"SELECT id, revision, body, match_no FROM publication "
                  "WHERE id > CAST(? AS BIGINT) ORDER BY id LIMIT %1"_s.arg(MostDescribed + 1));
        q.addBindValue(after);
        if (!readKeptRows(q, fresh, error))
            return false;
    }
    if (fresh.size() > MostDescribed) {
        if (!lastRowId(upTo, error))
            return false;
        change.reset = true;
        return countLatest(upTo, change.count, error);
    }
    for (const KeptRow &row : std::as_const(fresh)) {
        const QString &matchNo = row.stored.publication.matchNo;
        QSqlQuery q(db);
        // A row that is not the latest revision of its match leaves the list as it was only
        // when revisions follow the order rows are stored in; otherwise read it again.
        q.prepare(u"SELECT MAX(revision) FROM publication WHERE match_no = CAST(? AS TEXT) "
                  "AND id <= CAST(? AS BIGINT)"_s);
        q.addBindValue(matchNo);
        q.addBindValue(row.id);
        std::optional<qint64> latest;
        if (!readNumber(q, latest, error))
            return false;
        if (latest != row.stored.revision) {
            change.reset = true;
            continue;
        }
        q.prepare(u"SELECT id FROM publication WHERE match_no = CAST(? AS TEXT) AND "
                  "id < CAST(? AS BIGINT) ORDER BY revision DESC LIMIT 1"_s);
        q.addBindValue(matchNo);
        q.addBindValue(row.id);
        std::optional<qint64> previous;
        if (!readNumber(q, previous, error))
            return false;
        qint64 former = -1;
        if (previous) {
            // Above the match stood every match stored since its previous revision.
            q.prepare(u"SELECT COUNT(DISTINCT match_no) FROM publication "
                      "WHERE id > CAST(? AS BIGINT) AND id < CAST(? AS BIGINT)"_s);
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
    return countLatest(upTo, change.count, error);
}

} // namespace tallivo
