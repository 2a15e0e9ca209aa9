/*
 * Carries out the import and show commands without a window, each with its own QCoreApplication
 * and Database. An import reads its file before it opens the store, so an unreadable file never
 * touches the store; the bytes then go to schedule_table::importFile, and its errors or its count
 * are printed. The show command opens the store read-only, reads the schedule and the played
 * matches, and prints one CSV row per match.
 */
#include "EventCommands.h"

#include "CommandOutput.h"
#include "Database.h"
#include "Export.h"
#include "ScheduleTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

using namespace Qt::StringLiterals;

namespace tallivo {

int runEventImport(int &argc, char **argv, const Options &options)
{
    const QCoreApplication app(argc, argv);
    QFile file(options.file);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(u"cannot read %1: %2"_s.arg(options.file, file.errorString()));
    // One byte past the limit is enough for the reader to refuse a file that is too large.
    const QByteArray bytes = file.read(MaxCsvFileBytes + 1);
    // A failed read can still return some bytes, so the file's error state decides, not the
    // length.
    if (file.error() != QFileDevice::NoError)
        return failWith(u"cannot read %1: %2"_s.arg(options.file, file.errorString()));
    Database db(options.database, u"event-import"_s);
    if (const QString error = db.open(Database::Mode::Keep).error; !error.isEmpty())
        return failWith(error);
    // Both imports share this function; the command alone picks the kind of table and the wording.
    const bool schedule = options.command == Options::Command::ScheduleImport;
    const schedule_table::Imported imported = schedule_table::importFile(
        db, schedule ? schedule_table::Kind::Schedule : schedule_table::Kind::TeamList, bytes);
    if (!imported.errors.isEmpty()) {
        // One line per error, each with the file's name; the exit code comes from the closing line
        // after them.
        for (const QString &error : imported.errors)
            (void)failWith(options.file + u": "_s + error);
        return failWith(u"nothing was imported; %1 is as it was"_s.arg(
            schedule ? u"the schedule"_s : u"the team list"_s));
    }
    const QString what = schedule ? (imported.count == 1 ? u"match"_s : u"matches"_s)
                                  : (imported.count == 1 ? u"team"_s : u"teams"_s);
    return writeOutput(
        u"%1 %2 imported into %3\n"_s
            .arg(QString::number(imported.count), what, options.database.displayName())
            .toUtf8());
}

int runScheduleShow(int &argc, char **argv, const Options &options)
{
    const QCoreApplication app(argc, argv);
    Database db(options.database, u"event-show"_s);
    // One error text runs through all three steps: a step that fails leaves its reason here and
    // the later ones are skipped.
    QString error = db.open(Database::Mode::ReadOnly).error;
    EventSchedule event;
    QList<PlayedMatch> played;
    if (error.isEmpty() && schedule_table::read(db, event, error)) {
        QHash<qint64, PlayedMatch> cache;
        (void)db.readPlayed(cache, played, error);
    }
    if (!error.isEmpty())
        return failWith(error);
    // Has one state for each match in the same order, so the loop below uses one index for both.
    const QList<MatchState> states = matchStates(event.matches, played);
    const std::optional<ScheduledMatch> next = nextMatch(event.matches, played);
    QString out = u"match,red1,red2,blue1,blue2,time,field,state\r\n"_s;
    for (qsizetype i = 0; i < event.matches.size(); ++i) {
        const ScheduledMatch &m = event.matches.at(i);
        // The first that applies wins: a match is marked "next" only when it is neither played nor
        // played differently from the schedule.
        const QString state = states.at(i) == MatchState::Played           ? u"played"_s
                              : states.at(i) == MatchState::NotAsScheduled ? u"not as scheduled"_s
                              : next && next->matchNo == m.matchNo         ? u"next"_s
                                                                           : QString();
        QStringList fields;
        for (const QString *text :
             {&m.matchNo, &m.red1, &m.red2, &m.blue1, &m.blue2, &m.time, &m.field})
            fields << csvTextField(*text);
        fields << state;
        out += fields.join(u',') + u"\r\n"_s;
    }
    return writeOutput(out.toUtf8());
}

} // namespace tallivo
