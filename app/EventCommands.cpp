/*
 * Carries out the event commands for a console: one replaces the stored schedule or team list from
 * a CSV file, the other writes the schedule out with the state of each match. Both open the store
 * for the length of the call, turn failures into messages on standard error and exit code 1, and
 * write to standard output only after everything before it has succeeded.
 */
#include "EventCommands.h"

#include "Console.h"
#include "Database.h"
#include "Export.h"
#include "ScheduleTable.h"

#include <QFile>
#include <QSet>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "tallivo: %s\n", qUtf8Printable(text));
}

// Binary mode comes before the first byte, since line-end translation would alter the \r\n of the
// CSV. A short write counts as failure, and so does a failed flush, because buffered bytes may
// only meet a full disk or closed pipe there.
bool writeOut(const QByteArray &out)
{
    platform::setBinaryStandardOutput();
    QFile stdOut;
    if (!stdOut.open(stdout, QIODevice::WriteOnly) || stdOut.write(out) != out.size() ||
        !stdOut.flush()) {
        printError(u"cannot write to standard output"_s);
        return false;
    }
    return true;
}

} // namespace

int runEventImport(const Options &options)
{
    QFile file(options.file);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(u"cannot read %1: %2"_s.arg(options.file, file.errorString()));
        return 1;
    }
    // One byte past the limit is enough for the reader to refuse a file that is too large.
    const QByteArray bytes = file.read(MaxCsvFileBytes + 1);
    // A failed read can return fewer bytes just as a short file does; only error() tells them
    // apart, and a truncated list must not be imported.
    if (file.error() != QFileDevice::NoError) {
        printError(u"cannot read %1: %2"_s.arg(options.file, file.errorString()));
        return 1;
    }
    // Opened after the file has been read, so an unreadable file leaves the store untouched.
    Database db(options.database, u"event-import"_s);
    if (const QString error = db.open(Database::Mode::Keep).error; !error.isEmpty()) {
        printError(error);
        return 1;
    }
    // Any command other than ScheduleImport is taken as a team list, so callers must pass only the
    // two import commands.
    const bool schedule = options.command == Options::Command::ScheduleImport;
    const schedule_table::Imported imported = schedule_table::importFile(
        db, schedule ? schedule_table::Kind::Schedule : schedule_table::Kind::TeamList, bytes);
    if (!imported.errors.isEmpty()) {
        for (const QString &error : imported.errors)
            printError(options.file + u": "_s + error);
        printError(u"nothing was imported; %1 is as it was"_s.arg(schedule ? u"the schedule"_s
                                                                           : u"the team list"_s));
        return 1;
    }
    const QString what = schedule ? (imported.count == 1 ? u"match"_s : u"matches"_s)
                                  : (imported.count == 1 ? u"team"_s : u"teams"_s);
    return writeOut(u"%1 %2 imported into %3\n"_s
                        .arg(QString::number(imported.count), what, options.database.displayName())
                        .toUtf8())
               ? 0
               : 1;
}

int runScheduleShow(const Options &options)
{
    Database db(options.database, u"event-show"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    EventSchedule event;
    QList<StoredPublication> kept;
    if (error.isEmpty() && schedule_table::read(db, event, error)) {
        // The cache exists only because readLatest takes one. Its result is dropped because the
        // error text, tested next, decides for all three calls.
        QHash<qint64, StoredPublication> cache;
        (void)db.readLatest(cache, kept, error);
    }
    if (!error.isEmpty()) {
        printError(error);
        return 1;
    }
    // Two forms of the same numbers: nextMatch takes them as published, while the state column
    // looks them up by identityKey.
    QStringList played;
    QSet<QString> playedKeys;
    for (const StoredPublication &stored : std::as_const(kept)) {
        played << stored.publication.matchNo;
        playedKeys.insert(identityKey(stored.publication.matchNo));
    }
    const std::optional<ScheduledMatch> next = nextMatch(event.matches, played);
    QString out = u"match,red1,red2,blue1,blue2,time,field,state\r\n"_s;
    for (const ScheduledMatch &m : std::as_const(event.matches)) {
        // Played is tested first and wins over next. With matches 1, 2 and 3 and only 1 kept, the
        // states are "played", "next" and empty.
        const QString state = playedKeys.contains(identityKey(m.matchNo)) ? u"played"_s
                              : next && next->matchNo == m.matchNo        ? u"next"_s
                                                                          : QString();
        // The order of these fields must stay that of the header row above.
        QStringList fields;
        for (const QString *text :
             {&m.matchNo, &m.red1, &m.red2, &m.blue1, &m.blue2, &m.time, &m.field})
            fields << csvTextField(*text);
        fields << state;
        out += fields.join(u',') + u"\r\n"_s;
    }
    return writeOut(out.toUtf8()) ? 0 : 1;
}

} // namespace tallivo
