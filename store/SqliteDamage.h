#pragma once

// An SQLite file that is damaged or not a results store: told apart before anything in it
// is changed, and set aside under a new name, never overwritten.

#include <QSqlDatabase>
#include <QString>

namespace tallivo::sqlite_damage {

// Checks the open file (and, keep: puts it in write-ahead mode); an error or empty. damaged:
// the file is not one the store can use, and would be set aside.
[[nodiscard]] QString check(QSqlDatabase db, bool keep, bool &damaged);

// Moves the file at path, with its journal files, to path.damaged-STAMP; an error or empty.
[[nodiscard]] QString setAside(const QString &path, const QString &displayName, QString &movedTo);

} // namespace tallivo::sqlite_damage
