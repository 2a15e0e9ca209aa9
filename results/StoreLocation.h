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

    // Where publications that could not be stored wait for the next start: beside the
    // SQLite file, or in the application data folder for a PostgreSQL database.
    [[nodiscard]] QString recoveryPath() const;
    // Where they go when that folder cannot be written either: the temporary folder.
    [[nodiscard]] QString fallbackRecoveryPath() const;

    friend bool operator==(const StoreLocation &, const StoreLocation &) = default;
};

} // namespace tallivo
