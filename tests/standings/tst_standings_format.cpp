/*
 * Checks that the JSON written for a standings report holds the same bytes whichever way it is
 * made. One set of data rows feeds both tests: each builds a report from stored revisions and an
 * event, writes it as text and compares that with a second route to the same text. The first test
 * goes through ready-made rows and a parse by Qt, the second through the shortened form for
 * screens.
 */
#include "ScreenStandings.h"
#include "Sides.h"
#include "StandingsFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using test_sides::side;

namespace {

// Needs four teams: the first two play red, the last two blue.
tallivo::StoredPublication stored(const QString &no, const QStringList &teams, int red, int blue,
                                  int revision = 1)
{
    tallivo::Publication p;
    p.matchNo = no;
    p.matchNum = u"Match "_s + no;
    p.station = u"north"_s;
    // The match number is added as seconds, so match 3 is published at 13:00:03, after match 2.
    // Two revisions of one match get the same time and differ only by revision number.
    p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(13, 0), Qt::UTC).addSecs(no.toInt());
    // The higher score gets 10 and the lower 0, while a tie gives 5 to each: 40 to 30 yields 10
    // and 0, 30 to 30 yields 5 and 5.
    const int redBonus = red > blue ? 10 : red == blue ? 5 : 0;
    const int blueBonus = blue > red ? 10 : red == blue ? 5 : 0;
    p.red = side(teams.at(0), teams.at(1), red, redBonus);
    p.blue = side(teams.at(2), teams.at(3), blue, blueBonus);
    return {p, revision};
}

// A value that is not an object comes out as {}, so a wrong element in the array fails the
// comparison with its row.
QByteArray compact(const QJsonValue &value)
{
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

class TestStandingsFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsMadeOnceAreTheDocumentsRows_data();
    void rowsMadeOnceAreTheDocumentsRows();
    void screenCarriesNothingThatGrowsWithTheMatches_data();
    void screenCarriesNothingThatGrowsWithTheMatches();
};

void TestStandingsFormat::rowsMadeOnceAreTheDocumentsRows_data()
{
    // QFETCH finds columns by name and type, and both tests fetch these two, so a change here has
    // to be made in both.
    QTest::addColumn<QList<tallivo::StoredPublication>>("everyRevision");
    QTest::addColumn<tallivo::EventSchedule>("event");
    const QStringList a{u"11"_s, u"12"_s, u"13"_s, u"14"_s};
    const QStringList b{u"13"_s, u"11"_s, u"12"_s, u"14"_s};
    QTest::newRow("nothing kept") << QList<tallivo::StoredPublication>()
                                  << tallivo::EventSchedule();
    QTest::newRow("one match") << QList<tallivo::StoredPublication>{stored(u"1"_s, a, 40, 30)}
                               << tallivo::EventSchedule();
    // Names that read like the document's own keys, a team not on the list (a match not
    // counted) and a correction: every part of the document has something in it.
    tallivo::EventSchedule listed;
    listed.teams = {{u"11"_s, u"\"rows\":[]"_s},
                    {u"12"_s, u"rows\":[]}"_s},
                    {u"13"_s, u"Thirteen, \"the\" [team]"_s},
                    {u"14"_s, {}}};
    // Match 2 is here twice, newest first: revision 1 was a 30 to 30 tie, and revision 2 makes it
    // a 35 to 30 win for blue. Team 99 in match 3 is the one not listed.
    QTest::newRow("names, not counted, corrected")
        << QList<tallivo::StoredPublication>{stored(u"3"_s, {u"11"_s, u"99"_s, u"13"_s, u"14"_s},
                                                    20, 21),
                                             stored(u"2"_s, b, 30, 35, 2),
                                             stored(u"2"_s, b, 30, 30), stored(u"1"_s, a, 40, 30)}
        << listed;
}

// The rows made once serve both the show and the whole document, and the document is what
// QJsonDocument itself writes of it, byte for byte.
void TestStandingsFormat::rowsMadeOnceAreTheDocumentsRows()
{
    QFETCH(QList<tallivo::StoredPublication>, everyRevision);
    QFETCH(tallivo::EventSchedule, event);
    const tallivo::StandingsReport report = tallivo::standingsOfRevisions(everyRevision, event);
    const QList<QByteArray> rows = tallivo::toStandingsRowsJson(report);
    QCOMPARE(rows.size(), report.standings.rows.size());
    QList<tallivo::StandingsRowSpan> spans;
    // The spans give each row's place in the finished text, counted in bytes, so cutting there
    // must return exactly that row.
    const QByteArray json = tallivo::toStandingsJson(report, rows, &spans);
    QCOMPARE(tallivo::toStandingsJson(report), json);
    QCOMPARE(spans.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(json.mid(spans.at(i).at, spans.at(i).size), rows.at(i));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject keeps its keys sorted, so equality here also fixes the key order and escaping of
    // the written text, plus one newline at its end.
    QCOMPARE(doc.toJson(QJsonDocument::Compact) + '\n', json);
    const QJsonArray parsed = doc.object().value("rows"_L1).toArray();
    QCOMPARE(parsed.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(compact(parsed.at(i)), rows.at(i));
    QVERIFY(!doc.object().value("criteria"_L1).toArray().isEmpty());
    // With nothing kept there need not be a first row to rank.
    if (!everyRevision.isEmpty())
        QCOMPARE(parsed.first().toObject().value("rank"_L1).toInt(), 1);
}

void TestStandingsFormat::screenCarriesNothingThatGrowsWithTheMatches_data()
{
    rowsMadeOnceAreTheDocumentsRows_data();
}

// A screen's text is the whole text without the corrections and each team's matches, every
// other field as it is; made from rows that come without their matches, it is the same.
void TestStandingsFormat::screenCarriesNothingThatGrowsWithTheMatches()
{
    QFETCH(QList<tallivo::StoredPublication>, everyRevision);
    QFETCH(tallivo::EventSchedule, event);
    const tallivo::StandingsReport report = tallivo::standingsOfRevisions(everyRevision, event);
    using tallivo::StandingsDetail;
    // The detail is passed twice, once for the rows and once for the document around them; both
    // have to agree for a screen's text.
    const auto screen = [](const tallivo::StandingsReport &r) {
        return tallivo::toStandingsJson(r, tallivo::toStandingsRowsJson(r, StandingsDetail::Screen),
                                        nullptr, StandingsDetail::Screen);
    };
    const QByteArray everything = tallivo::toStandingsJson(report);
    const QByteArray shown = screen(report);
    // Two independent routes meet here: leaving the parts out while writing, and cutting them from
    // the whole text afterwards.
    QCOMPARE(shown, screenStandings(everything));
    QVERIFY(!shown.contains("\"matches\""));
    QVERIFY(!shown.contains("\"corrections\""));
    // Works on a copy, so the report behind the expected text keeps its matches and corrections.
    tallivo::StandingsReport small = report;
    small.corrections = {};
    for (tallivo::standings::Row &row : small.standings.rows)
        row.matches = {};
    QCOMPARE(screen(small), shown);
    // These checks need at least one publication, since only then must the whole text hold matches
    // that the screen's lacks.
    if (!everyRevision.isEmpty()) {
        QVERIFY(everything.size() > shown.size());
        QVERIFY(everything.contains("\"matches\""));
        QVERIFY(shown.contains("\"explanation\""));
    }
}

QTEST_GUILESS_MAIN(TestStandingsFormat)
#include "tst_standings_format.moc"
