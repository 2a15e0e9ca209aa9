// The PDF reports with team names in right-to-left scripts beside Latin ones: every team
// number, bracket and "&" where a reader of the row expects it, by where poppler finds each
// word on the page.

#include "Report.h"
#include "StandingsSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Word
{
    QString text;
    double left = 0;
    double top = 0;
};

// The words of a PDF's first page with their places, from pdftotext's box listing.
QList<Word> wordsOf(const QString &pdf)
{
    QProcess process;
    process.start(u"/usr/bin/pdftotext"_s,
                  {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s});
    if (!process.waitForFinished(60000))
        return {};
    static const QRegularExpression word(
        u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"_s);
    QList<Word> words;
    const QString listing = QString::fromUtf8(process.readAllStandardOutput());
    for (auto it = word.globalMatch(listing); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

bool isRightToLeft(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

// The words drawn on the line of the first one holding start, from it rightwards, in the
// order they stand; right-to-left words left out (their letters come one by one).
QStringList lineFrom(const QList<Word> &words, const QString &start)
{
    const auto first =
        std::find_if(words.cbegin(), words.cend(), [&](const Word &w) { return w.text == start; });
    if (first == words.cend())
        return {};
    QList<Word> line;
    for (const Word &w : words)
        if (qAbs(w.top - first->top) < 2 && w.left >= first->left && !isRightToLeft(w.text))
            line.append(w);
    std::sort(line.begin(), line.end(),
              [](const Word &a, const Word &b) { return a.left < b.left; });
    QStringList texts;
    for (const Word &w : std::as_const(line))
        texts << QString(w.text).replace(u"&amp;"_s, u"&"_s);
    return texts;
}

} // namespace

class TestReportScripts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void numbersKeepTheirPlaceBesideRightToLeftNames_data();
    void numbersKeepTheirPlaceBesideRightToLeftNames();
};

void TestReportScripts::initTestCase()
{
    QVERIFY2(QFile::exists(u"/usr/bin/pdftotext"_s), "pdftotext is missing: install poppler-utils");
}

void TestReportScripts::numbersKeepTheirPlaceBesideRightToLeftNames_data()
{
    QTest::addColumn<QString>("report");
    // Left to right on one line, the right-to-left words between them left out.
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("results, Arabic then Latin")
        << u"results"_s << QStringList{u"5555"_s, u"("_s, u")"_s, u"&"_s, u"3005"_s};
    QTest::newRow("results, Hebrew then Arabic")
        << u"results"_s << QStringList{u"8004"_s, u"("_s, u")"_s, u"&"_s, u"8007"_s};
    QTest::newRow("standings, Arabic") << u"standings"_s << QStringList{u"5555"_s, u"("_s, u")"_s};
}

void TestReportScripts::numbersKeepTheirPlaceBesideRightToLeftNames()
{
    QFETCH(QString, report);
    QFETCH(QStringList, pieces);
    tallivo::EventSchedule event;
    event.teams = {{u"5555"_s, u"روبوتات القاهرة"_s},
                   {u"3005"_s, u"Robo Raccoons"_s},
                   {u"8004"_s, u"צוות הרובוטים"_s},
                   {u"8007"_s, u"فريق الإسكندرية"_s}};
    tallivo::Publication p;
    p.matchNo = u"1"_s;
    p.red.teamNo1 = u"5555"_s;
    p.red.teamNo2 = u"3005"_s;
    p.blue.teamNo1 = u"8004"_s;
    p.blue.teamNo2 = u"8007"_s;
    p.red.teamNo = u"5555 & 3005"_s;
    p.blue.teamNo = u"8004 & 8007"_s;
    p.red.totalPoints = 20;
    p.blue.totalPoints = 10;
    p.red.winningBonus = 10;
    p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(14, 30), Qt::UTC);
    const QList<tallivo::StoredPublication> kept = {{p, 1}};
    const QDateTime at(QDate(2026, 5, 4), QTime(15, 0), Qt::UTC);
    const tallivo::ReportDocument document =
        report == u"results"_s
            ? tallivo::resultsDocument(kept, u"Day"_s, at, tallivo::teamNames(event))
            : tallivo::standingsDocument(tallivo::standingsReport(kept, std::nullopt, event),
                                         u"Day"_s, at, tallivo::teamNames(event));
    QString error;
    const QByteArray bytes = tallivo::reportPdf(document, error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    const QString path =
        QDir(QStringLiteral(TALLIVO_ARTIFACT_DIR)).filePath(u"report-scripts-%1.pdf"_s.arg(report));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const QStringList shown = lineFrom(wordsOf(path), pieces.first()).mid(0, pieces.size());
    QCOMPARE(shown, pieces);
}

QTEST_MAIN(TestReportScripts)
#include "tst_report_scripts.moc"
