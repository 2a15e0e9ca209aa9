#include "StandingsRead.h"

#include "ScheduleTable.h"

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

} // namespace tallivo
