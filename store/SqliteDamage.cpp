#include "SqliteDamage.h"

#include "Database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace tallivo::sqlite_damage {

namespace {

// SQLite's result codes as Qt's driver reports them.
constexpr auto SqliteCorrupt = "11"_L1;
constexpr auto SqliteNotADatabase = "26"_L1;

bool isDamage(const QSqlError &error)
{
    return error.nativeErrorCode() == SqliteCorrupt ||
           error.nativeErrorCode() == SqliteNotADatabase;
}

} // namespace

QString check(QSqlDatabase db, bool keep, bool &damaged)
{
    QSqlQuery q(db);
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        damaged = isDamage(q.lastError());
        return false;
    };
    // Checked before anything is changed: a file that is not ours stays as it was.
    if (!run(u"PRAGMA quick_check"_s))
        return describeSqlError(q.lastError());
    if (!q.next() || q.value(0).toString() != "ok"_L1) {
        damaged = true;
        return u"the file fails its integrity check"_s;
    }
    if (!run(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s))
        return describeSqlError(q.lastError());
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
    if ((keep && !run(u"PRAGMA journal_mode=WAL"_s)) || !run(u"PRAGMA synchronous=FULL"_s))
        return describeSqlError(q.lastError());
    return {};
}

QString setAside(const QString &path, const QString &displayName, QString &movedTo)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    movedTo = path + u".damaged-"_s + stamp;
    if (QFileInfo::exists(movedTo))
        return u"cannot set the damaged file aside: %1 exists"_s.arg(movedTo);
    if (!QFile::rename(path, movedTo))
        return u"cannot set the damaged file %1 aside"_s.arg(displayName);
    // Its journal files belong to it, not to the new store.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s})
        if (QFileInfo::exists(path + suffix))
            (void)QFile::rename(path + suffix, movedTo + suffix);
    return {};
}

} // namespace tallivo::sqlite_damage
