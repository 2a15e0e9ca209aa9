#pragma once

#include "Database.h"
#include "Export.h"

namespace tallivo {

// Writes the kept matches (or, with revisions, every revision), newest first, from an open
// store through the writer, a page at a time. False with the reason when the store cannot
// be read or the writer's device will not take more.
[[nodiscard]] bool exportStore(Database &db, ExportWriter &writer, bool revisions, QString &error);

} // namespace tallivo
