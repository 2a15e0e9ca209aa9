/*
 * Turns a database URL into the place of a store, or into a sentence saying why it cannot, and
 * derives from that place the name to show and the folders for recovery files. A PostgreSQL store
 * has no folder of its own, so its recovery folder is named after the display name, passed through
 * a filter for file names. Neither the refusals nor the display name carry the password.
 */
#include "StoreLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Keeps a recovery file name to characters every file system takes.
QString fileNameSafe(const QString &text)
{
    QString safe;
    for (const QChar c : text)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' ? c : u'_';
    return safe;
}

} // namespace

StoreLocation StoreLocation::defaultLocation()
{
    StoreLocation location;
    location.path = QDir(appDataFolder()).filePath(u"results.sqlite"_s);
    return location;
}

std::variant<StoreLocation, QString> StoreLocation::parse(const QString &text)
{
    StoreLocation location;
    if (text.startsWith("sqlite:"_L1)) {
        const QString path = text.sliced(7);
        if (path.isEmpty())
            return u"sqlite: needs a file path, as in sqlite:/var/lib/tallivo/results.sqlite"_s;
        // Made absolute at once, so a later change of working directory does not move the store:
        // sqlite:a/../b.sqlite given in /srv is /srv/b.sqlite.
        location.path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        return location;
    }
    if (!text.startsWith("postgresql://"_L1) && !text.startsWith("postgres://"_L1))
        return u"not a database URL: give sqlite:PATH or postgresql://user@host:port/dbname"_s;

    const QUrl url(text, QUrl::StrictMode);
    // Each refusal starts with these words instead of quoting the text, which may hold a password.
    const QString noPassword = u"a postgresql URL"_s;
    if (!url.isValid())
        return noPassword + u" that cannot be read"_s;
    if (url.host().isEmpty())
        return noPassword + u" without a host"_s;
    if (url.userName().isEmpty())
        return noPassword + u" without a user name"_s;
    if (url.hasQuery() || url.hasFragment())
        return noPassword + u" with a query or fragment, which Tallivo does not use"_s;
    const QString path = url.path();
    // The URL's path keeps its leading slash: /cup gives cup, while / alone and /cup/x are refused
    // below.
    location.databaseName = path.startsWith(u'/') ? path.sliced(1) : path;
    if (location.databaseName.isEmpty() || location.databaseName.contains(u'/'))
        return noPassword + u" without a database name after the host"_s;
    location.kind = Kind::Postgresql;
    location.host = url.host();
    location.user = url.userName();
    location.password = url.password();
    // 5432 stands in when the URL names no port; an explicit 0 is refused.
    location.port = url.port(5432);
    if (location.port <= 0)
        return noPassword + u" with a bad port"_s;
    return location;
}

QString StoreLocation::displayName() const
{
    if (kind == Kind::Sqlite)
        return QDir::toNativeSeparators(path);
    return u"postgresql://%1@%2:%3/%4"_s.arg(user, host, QString::number(port), databaseName);
}

QString StoreLocation::journalFolder() const
{
    if (kind == Kind::Sqlite)
        return path + u".recovery"_s;
    // The name leaves the password out, so changing it keeps the same folder; another user, host,
    // port or database gives another.
    return QDir(appDataFolder()).filePath(u"recovery-%1"_s.arg(fileNameSafe(displayName())));
}

QString StoreLocation::fallbackJournalFolder() const
{
    QString state;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt 6.4 has no name for the XDG state folder; it is what the XDG rules say it is.
    state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules have a relative path ignored, as if the variable were unset.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(u".local/state"_s);
    state = QDir(state).filePath(QCoreApplication::applicationName());
#else
    state = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/state"_s;
#endif
    // For SQLite the whole path goes into the name, so files of one name in different folders do
    // not share it: /a/x.sqlite gives recovery-_a_x.sqlite.
    return QDir(state).filePath(u"recovery-%1"_s.arg(fileNameSafe(displayName())));
}

} // namespace tallivo
