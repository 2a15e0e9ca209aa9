#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace tallivo {

// Where results are kept: one SQLite file, or a PostgreSQL database shared by stations.
struct StoreLocation
{
    enum class Kind { Sqlite, Postgresql };
    Kind kind = Kind::Sqlite;
    QString path; // the SQLite file
    QString host, user, password, databaseName;
    int port = 5432;

    // The SQLite file in the platform's application data folder.
    [[nodiscard]] static StoreLocation defaultLocation();

    // "sqlite:PATH" or "postgresql://user[:password]@host[:port]/dbname" (also "postgres://").
    // A password is taken from the URL only when it carries one; otherwise PostgreSQL's own
    // client library looks in PGPASSWORD and PGPASSFILE (~/.pgpass).
    // An unreadable value gives the reason, in one line, without the password.
    [[nodiscard]] static std::variant<StoreLocation, QString> parse(const QString &text);

    // What the operator and the logs are shown: never the password.
    [[nodiscard]] QString displayName() const;

    // The private folder (0700) of the recovery journal, where publications wait until the
    // store has them: beside the SQLite file, or in the application data folder for a
    // PostgreSQL database.
    [[nodiscard]] QString journalFolder() const;
    // Where the journal goes when that folder cannot be written (a read-only or vanished
    // drive): the user's state folder, on Windows the local application data folder.
    [[nodiscard]] QString fallbackJournalFolder() const;

    friend bool operator==(const StoreLocation &, const StoreLocation &) = default;
};

} // namespace tallivo
