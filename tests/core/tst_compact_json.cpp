/*
 * Checks a direct reader of compact JSON, publicationFromCompactJson, against the slower path
 * through QJsonDocument and publicationFromJson. One group of tests starts from publications: each
 * is written with Qt's compact writer, read both ways, and compared as a value and as bytes. The
 * other group starts from the bytes of sample() and edits or cuts them, expecting the direct
 * reader to give no result. Both rest on one rule: text is read straight if writing the result
 * again gives the very same bytes, and is otherwise left to Qt.
 */
#include "CompactJson.h"
#include "Publication.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using tallivo::Publication;

namespace {

// The rows of otherSpellingsAreLeftToQt_data search the written form of this publication for exact
// text such as "Field 1", "subtotal":2, and .456Z. Changing a value here means changing those rows
// too, or their search text is no longer found.
Publication sample()
{
    Publication p;
    p.matchNo = u"12"_s;
    p.matchNum = u"Match 12"_s;
    p.station = u"Field 1"_s;
    // The milliseconds are not zero and the time is UTC, so the written time ends in .456Z, which
    // the offset and milliseconds rows replace.
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(13, 2, 3, 456), Qt::UTC);
    p.red.teamNo1 = u"58"_s;
    p.red.teamNo2 = u"59"_s;
    p.red.teamNo = u"58 & 59"_s;
    p.red.yellowCount = u"2"_s;
    p.red.subtotal = 2;
    p.red.winningBonus = 10;
    p.red.totalPoints = 12;
    p.blue.teamNo1 = u"60"_s;
    p.blue.teamNo2 = u"61"_s;
    // Blue is left without a bonus and with negative points, so a minus sign is read in every test
    // built on the sample, and "winningBonus":0} comes from blue while red has 10.
    p.blue.subtotal = -3;
    p.blue.totalPoints = -3;
    return p;
}

// The compact form has no blanks, and QJsonObject keeps its keys sorted, so equal publications
// give equal bytes. The byte comparisons depend on that.
QByteArray compact(const Publication &p)
{
    return QJsonDocument(tallivo::toJson(p)).toJson(QJsonDocument::Compact);
}

// What the store holds for p is read straight only when reading it gives what QJsonDocument
// and publicationFromJson give, and writing that again gives the same bytes.
void checkReadsAsQtDoes(const Publication &p, bool straight)
{
    // With straight true the direct reader must accept the bytes; with false it must refuse them,
    // and a refusal ends the check since there is no value to compare.
    const QByteArray bytes = compact(p);
    const std::optional<Publication> fast = tallivo::publicationFromCompactJson(bytes);
    QCOMPARE(fast.has_value(), straight);
    if (!fast)
        return;
    // The slow path is the reference: its value is what the direct reader must match.
    const std::optional<Publication> slow =
        tallivo::publicationFromJson(QJsonDocument::fromJson(bytes).object());
    QVERIFY(slow);
    QCOMPARE(*fast, *slow);
    // Equal values are not enough: the result must also write back to the bytes it was read from.
    QCOMPARE(compact(*fast), bytes);
}

} // namespace

class TestCompactJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCharacterReadsAsQtDoes();
    void valuesReadAsQtDoes_data();
    void valuesReadAsQtDoes();
    void otherSpellingsAreLeftToQt_data();
    void otherSpellingsAreLeftToQt();
    void everyCutRowIsLeftToQt();
};

// Up to U+FFFF every code point but zero is tried. Above that the step is 0x3F1, or 1009, which
// gives about a thousand samples across the higher planes; being odd, it also varies the last
// UTF-8 byte from one sample to the next.
void TestCompactJson::everyCharacterReadsAsQtDoes()
{
    // Each character in a caption of its own, as Qt's writer spells it: read back the same.
    // A lone surrogate, which the writer spells as an escape, is left to Qt.
    for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3F1) {
        Publication p = sample();
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        // The letters on either side show a character read with the wrong length, since one of
        // them would be lost or shifted. A surrogate stands alone, made from a single QChar.
        p.red.hang =
            surrogate ? QString(QChar(char16_t(c))) : u"a"_s + QString::fromUcs4(&c, 1) + u"b"_s;
        checkReadsAsQtDoes(p, !surrogate);
        // A failed QCOMPARE returns from the helper, not from this loop, so the failure is looked
        // up here. Stopping at once names the first bad character instead of repeating the failure
        // for thousands more.
        if (QTest::currentTestFailed()) {
            qWarning("character U+%04X", unsigned(c));
            return;
        }
    }
}

// The straight column tells whether the direct reader must take the row. The year 10000 and the
// findings are refused; the other rows are read directly.
void TestCompactJson::valuesReadAsQtDoes_data()
{
    QTest::addColumn<Publication>("publication");
    QTest::addColumn<bool>("straight");
    QTest::newRow("plain") << sample() << true;
    Publication p = sample();
    // A total without a value must survive the round trip as no value, not turn into 0.
    p.red.totalPoints.reset();
    QTest::newRow("a total that overflowed") << p << true;
    p = sample();
    // The two ends of the integer range sit on opposite sides, so the longest positive and the
    // longest negative number are both read.
    p.red.subtotal = std::numeric_limits<tallivo::Integer>::max();
    p.blue.subtotal = std::numeric_limits<tallivo::Integer>::min();
    p.blue.winningBonus = 0;
    QTest::newRow("the largest numbers") << p << true;
    p = sample();
    p.blue.winningBonus = 10;
    QTest::newRow("blue won") << p << true;
    p.red.winningBonus = 10;
    QTest::newRow("a tie") << p << true;
    p = sample();
    p.warned = true;
    p.red.hang1 = p.blue.hang2 = p.red.penaltiesVisible = true;
    QTest::newRow("every flag") << p << true;
    p = sample();
    p.station = u"\"quoted\" \\ and\n\t\r\b\f\x01\x1f\x7f"_s;
    QTest::newRow("escapes") << p << true;
    p = sample();
    // Escapes as the first and last character of a caption catch a reader that copies plain runs
    // and mishandles an empty run next to a quote.
    p.matchNum = u"\"Match\" 12\n"_s;
    p.red.teamNo = u"\\58 & 59\t"_s;
    QTest::newRow("escapes at either end") << p << true;
    p = sample();
    p.matchNo = u"\u05E7\u05D1\u05D5\u05E6\u05D4 \U0001F600"_s;
    QTest::newRow("right-to-left and beyond the first plane") << p << true;
    for (const auto &[year, month, day] : {std::tuple(1, 1, 1), std::tuple(999, 12, 31),
                                           std::tuple(1970, 1, 1), std::tuple(9999, 12, 31)}) {
        p = sample();
        // Years 1 and 999 need leading zeros to fill four digits, and 9999 is the last year that
        // fits them.
        p.publishedAt = QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC);
        QTest::newRow(qPrintable(u"year %1"_s.arg(year))) << p << true;
    }
    p = sample();
    // Five digits do not fit the four-digit year of the written form, so this row must go to Qt.
    p.publishedAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("year 10000") << p << false;
    p = sample();
    tallivo::Finding f;
    f.kind = tallivo::Finding::Kind::EmptyTeam;
    p.findings = {f};
    QTest::newRow("findings") << p << false;
}

void TestCompactJson::valuesReadAsQtDoes()
{
    QFETCH(Publication, publication);
    QFETCH(bool, straight);
    checkReadsAsQtDoes(publication, straight);
}

void TestCompactJson::otherSpellingsAreLeftToQt_data()
{
    // The same publication as another writer might spell it: never read straight, since
    // written again it would not be these bytes.
    QTest::addColumn<QByteArray>("from");
    // The first occurrence of "from" in the written sample is replaced by "to"; an empty "to"
    // deletes it.
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("a blank") << R"("matchNo":)"_ba
                             << R"("matchNo": )"_ba;
    // The value need not stay the same for the rule to hold: this reads as Field/1, which Qt
    // writes with a bare slash, so the bytes would differ.
    QTest::newRow("an escaped slash") << R"("Field 1")"_ba
                                      << R"("Field\/1")"_ba;
    QTest::newRow("an escaped letter") << R"("Field 1")"_ba
                                       << R"("\u0046ield 1")"_ba;
    QTest::newRow("an escaped accent") << R"("Field 1")"_ba
                                       << R"("Fi\u00e9ld 1")"_ba;
    QTest::newRow("upper-case hex") << R"("Field 1")"_ba
                                    << R"("Field\u001F1")"_ba;
    QTest::newRow("a newline as \\u") << R"("Field 1")"_ba
                                      << R"("Field\u000a1")"_ba;
    // The literal is split because a hex escape takes every hex digit after it: joined, \x01 and
    // the 1 would become one escape.
    QTest::newRow("a raw control character") << R"("Field 1")"_ba
                                             << "\"Field\x01"
                                                "1\""_ba;
    QTest::newRow("a fraction") << R"("subtotal":2,)"_ba
                                << R"("subtotal":2.0,)"_ba;
    QTest::newRow("an exponent") << R"("subtotal":2,)"_ba
                                 << R"("subtotal":2e0,)"_ba;
    QTest::newRow("a leading zero") << R"("subtotal":2,)"_ba
                                    << R"("subtotal":02,)"_ba;
    QTest::newRow("minus zero") << R"("winningBonus":0})"_ba
                                << R"("winningBonus":-0})"_ba;
    // One past the largest 32-bit value, 2147483647, so it must be refused rather than wrapped to
    // a negative number.
    QTest::newRow("beyond an integer") << R"("subtotal":2,)"_ba
                                       << R"("subtotal":2147483648,)"_ba;
    QTest::newRow("a number as text") << R"("subtotal":2,)"_ba
                                      << R"("subtotal":"2",)"_ba;
    // The figures still give red 10 bonus points and blue none, so the row contradicts itself. A
    // reader that skipped over the winner would miss it.
    QTest::newRow("another winner") << R"("winner":"red")"_ba
                                    << R"("winner":"blue")"_ba;
    QTest::newRow("an offset") << R"(.456Z")"_ba
                               << R"(.456+00:00")"_ba;
    QTest::newRow("no milliseconds") << R"(:03.456Z")"_ba
                                     << R"(:03Z")"_ba;
    // The digits all stand in the right places, so a check of the calendar is needed to refuse 30
    // February.
    QTest::newRow("no such day") << R"(2024-05-04T)"_ba
                                 << R"(2024-02-30T)"_ba;
    // Taken as the midnight that ends the day, this would be written again as 00:00 of the next
    // day.
    QTest::newRow("hour 24") << R"(T13:02:03.456Z)"_ba
                             << R"(T24:00:00.000Z)"_ba;
    QTest::newRow("a key of another release") << R"(,"warned":)"_ba
                                              << R"(,"venue":"x","warned":)"_ba;
    QTest::newRow("a caption missing") << R"("hangSubT":"",)"_ba
                                       << ""_ba;
    QTest::newRow("something after") << R"("red"})"_ba
                                     << R"("red"} )"_ba;
    // The bytes C0 A0 are a two-byte spelling of U+0020, a plain blank, which UTF-8 allows in one
    // byte only.
    QTest::newRow("an overlong character") << R"("Field 1")"_ba
                                           << "\"Field\xC0\xA0"
                                              "1\""_ba;
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("a surrogate in UTF-8") << R"("Field 1")"_ba
                                          << "\"Field\xED\xA0\x80"
                                             "1\""_ba;
    // E2 announces three bytes but the closing quote stands where the third belongs, so a reader
    // going by the first byte alone would swallow the quote.
    QTest::newRow("a cut character") << R"("Field 1")"_ba
                                     << "\"Field\xE2\x82\""_ba;
    QTest::newRow("a blank first") << R"({"blue":)"_ba
                                   << R"( {"blue":)"_ba;
    // The _ba literal keeps its written length, so the NUL is part of the data. A reader that took
    // a zero byte for the end would accept this row.
    QTest::newRow("a NUL after") << R"("red"})"_ba
                                 << "\"red\"}\0"_ba;
    QTest::newRow("an escaped key") << R"("matchNo":)"_ba
                                    << R"("\u006datchNo":)"_ba;
    QTest::newRow("keys swapped") << R"("matchNo":"12","matchNum":"Match 12")"_ba
                                  << R"("matchNum":"Match 12","matchNo":"12")"_ba;
    QTest::newRow("a key twice") << R"("matchNum":"Match 12")"_ba
                                 << R"("matchNum":"Match 12","matchNum":"Match 12")"_ba;
    QTest::newRow("a null subtotal") << R"("subtotal":2,)"_ba
                                     << R"("subtotal":null,)"_ba;
    QTest::newRow("a quote as \\u") << R"("Field 1")"_ba
                                    << R"("Field\u00221")"_ba;
    // The pair stands for U+1F600, which Qt writes as four UTF-8 bytes, not as escapes.
    QTest::newRow("a surrogate pair escaped") << R"("Field 1")"_ba
                                              << R"("Field\ud83d\ude001")"_ba;
    QTest::newRow("a lone surrogate escaped") << R"("Field 1")"_ba
                                              << R"("Field\udc001")"_ba;
    QTest::newRow("a plus sign") << R"("subtotal":2,)"_ba
                                 << R"("subtotal":+2,)"_ba;
    QTest::newRow("a minus alone") << R"("subtotal":2,)"_ba
                                   << R"("subtotal":-,)"_ba;
    QTest::newRow("a flag for a number") << R"("subtotal":2,)"_ba
                                         << R"("subtotal":true,)"_ba;
    QTest::newRow("a number for a flag") << R"("warned":false)"_ba
                                         << R"("warned":0)"_ba;
    QTest::newRow("a null flag") << R"("warned":false)"_ba
                                 << R"("warned":null)"_ba;
    QTest::newRow("a flag in capitals") << R"("warned":false)"_ba
                                        << R"("warned":False)"_ba;
    QTest::newRow("an unknown escape") << R"("Field 1")"_ba
                                       << R"("Field\q1")"_ba;
    QTest::newRow("a backspace as \\u") << R"("Field 1")"_ba
                                        << R"("Field\u00081")"_ba;
    // Three hex digits and then the closing quote, which must not be taken as the fourth.
    QTest::newRow("a short \\u") << R"("Field 1")"_ba
                                 << R"("Field\u001")"_ba;
    QTest::newRow("a list for a caption") << R"("Field 1")"_ba
                                          << R"(["Field 1"])"_ba;
}

void TestCompactJson::otherSpellingsAreLeftToQt()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QByteArray written = compact(sample());
    QVERIFY2(written.contains(from), written.constData());
    // The unchanged text must be accepted first, or the refusal below would prove nothing about
    // the edit.
    QVERIFY(tallivo::publicationFromCompactJson(written));
    QByteArray changed = written;
    // Replaces one occurrence, the first, so a key that both sides have is changed in one of them
    // and the rest stays valid.
    changed.replace(changed.indexOf(from), from.size(), to);
    QVERIFY(!tallivo::publicationFromCompactJson(changed));
}

void TestCompactJson::everyCutRowIsLeftToQt()
{
    // A row cut anywhere, even inside an escape or a number, is never read as the whole.
    Publication p = sample();
    p.station = u"a\"b\\c\x01"_s;
    const QByteArray written = compact(p);
    QVERIFY(tallivo::publicationFromCompactJson(written));
    // Runs from the empty row to the row lacking its last byte; the full length is left out
    // because it was accepted above.
    for (qsizetype size = 0; size < written.size(); ++size)
        QVERIFY2(!tallivo::publicationFromCompactJson(written.first(size)),
                 written.first(size).constData());
}

QTEST_GUILESS_MAIN(TestCompactJson)
#include "tst_compact_json.moc"
