// Any bytes, as a schedule file and as a team list file: the reading never crashes, and
// whatever it accepts holds what it promises (no empty number, no match twice, no team on
// both sides) and reads back the same when written out again as CSV.

#include "Schedule.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + escaped.toUtf8() + '"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto schedule = tallivo::parseSchedule(bytes);
    require(schedule.value.has_value() == schedule.errors.isEmpty());
    if (schedule.value) {
        QSet<QString> matches;
        QByteArray again = "match;red1;red2;blue1;blue2;time;field\n";
        for (const tallivo::ScheduledMatch &m : *schedule.value) {
            const QString teams[] = {m.red1, m.red2, m.blue1, m.blue2};
            QSet<QString> seen;
            for (const QString &team : teams) {
                require(!team.isEmpty() && team.size() <= 16);
                seen.insert(tallivo::identityKey(team));
            }
            require(seen.size() == 4);
            require(!m.matchNo.isEmpty());
            require(!matches.contains(tallivo::identityKey(m.matchNo)));
            matches.insert(tallivo::identityKey(m.matchNo));
            again += quoted(m.matchNo) + ';' + quoted(m.red1) + ';' + quoted(m.red2) + ';' +
                     quoted(m.blue1) + ';' + quoted(m.blue2) + ';' + quoted(m.time) + ';' +
                     quoted(m.field) + '\n';
        }
        const auto reread = tallivo::parseSchedule(again);
        require(reread.value.has_value() && *reread.value == *schedule.value);
    }
    const auto teams = tallivo::parseTeamList(bytes);
    require(teams.value.has_value() == teams.errors.isEmpty());
    if (teams.value) {
        QByteArray again = "team,name\n";
        for (const tallivo::Team &t : *teams.value)
            again += quoted(t.number) + ',' + quoted(t.name) + '\n';
        const auto reread = tallivo::parseTeamList(again);
        require(reread.value.has_value() && *reread.value == *teams.value);
    }
    return 0;
}
