#include "StoreExport.h"

using namespace Qt::StringLiterals;

namespace tallivo {

bool exportStore(Database &db, ExportWriter &writer, bool revisions, QString &error)
{
    // Big enough that the queries cost little next to the writing, small enough to be
    // nothing next to the program.
    constexpr int PageRows = 500;
    const auto cannotWrite = [&] {
        error = u"cannot write the export"_s;
        return false;
    };
    if (!writer.begin())
        return cannotWrite();
    // The rows stored once the export began, whatever is stored while it runs.
    qint64 upTo = Database::Everything;
    QList<KeptRow> page;
    for (qint64 before = Database::Everything;;) {
        const bool read = revisions ? db.readAllBefore(before, PageRows, page, error)
                                    : db.readLatestBefore(upTo, before, PageRows, page, error);
        if (!read)
            return false;
        if (page.isEmpty())
            break;
        if (upTo == Database::Everything)
            upTo = page.first().id;
        for (const KeptRow &row : std::as_const(page))
            if (!writer.write(row))
                return cannotWrite();
        before = page.last().id;
    }
    return writer.end() || cannotWrite();
}

} // namespace tallivo
