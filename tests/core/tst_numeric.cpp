/*
 * Checks the conversions between text and the 32-bit Integer, and the arithmetic that reports
 * overflow. A failure is an empty MaybeInteger, not a wrapped or partial number, and the tables
 * try both sides of each limit. The last test changes the default locale of the whole process and
 * shows that the conversions do not follow it.
 */
#include "Numeric.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using tallivo::Integer;
using tallivo::MaybeInteger;

// Lets the test tables carry MaybeInteger in their columns. It stands at global scope, ahead of
// the code that uses it.
Q_DECLARE_METATYPE(MaybeInteger)

class TestNumeric : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textToLong_data();
    void textToLong();
    void longToText_data();
    void longToText();
    void arithmetic_data();
    void arithmetic();
    void ignoresLocale();
};

void TestNumeric::textToLong_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MaybeInteger>("expected");
    // Default-constructed, it holds no number, which is how a refused text is reported.
    const MaybeInteger fails;

    QTest::newRow("plain") << u"12"_s << MaybeInteger(12);
    QTest::newRow("blanks around") << u" 7 "_s << MaybeInteger(7);
    QTest::newRow("tab around") << u"\t7\t"_s << MaybeInteger(7);
    QTest::newRow("negative") << u"-3"_s << MaybeInteger(-3);
    QTest::newRow("plus sign") << u"+4"_s << MaybeInteger(4);
    QTest::newRow("blanks around sign") << u"  -8  "_s << MaybeInteger(-8);
    QTest::newRow("zero") << u"0"_s << MaybeInteger(0);
    QTest::newRow("minus zero") << u"-0"_s << MaybeInteger(0);
    QTest::newRow("leading zeros") << u"0007"_s << MaybeInteger(7);
    // The text is far longer than any 32-bit number yet its value fits, so overflow must be judged
    // by value and not by length.
    QTest::newRow("many leading zeros")
        << u"000000000000000000002147483647"_s << MaybeInteger(2147483647);
    QTest::newRow("max") << u"2147483647"_s << MaybeInteger(2147483647);
    // Its digits alone, 2147483648, are one past the maximum, so reading them as a positive
    // Integer and then negating would fail.
    QTest::newRow("min") << u"-2147483648"_s << MaybeInteger(std::numeric_limits<Integer>::min());

    QTest::newRow("empty") << QString() << fails;
    QTest::newRow("three blanks") << u"   "_s << fails;
    QTest::newRow("letters") << u"abc"_s << fails;
    QTest::newRow("trailing letters") << u"12abc"_s << fails;
    QTest::newRow("one past max") << u"2147483648"_s << fails;
    QTest::newRow("one past min") << u"-2147483649"_s << fails;
    QTest::newRow("far past max") << u"99999999999999999999999"_s << fails;
    QTest::newRow("sign only") << u"-"_s << fails;
    QTest::newRow("double sign") << u"--5"_s << fails;
    QTest::newRow("blank after sign") << u"- 5"_s << fails;
    QTest::newRow("blank inside") << u"1 2"_s << fails;
    QTest::newRow("decimal point") << u"1.5"_s << fails;
    QTest::newRow("decimal comma") << u"1,5"_s << fails;
    QTest::newRow("grouping") << u"1,000"_s << fails;
    QTest::newRow("exponent") << u"1e3"_s << fails;
    QTest::newRow("hex prefix") << u"0x10"_s << fails;
    // Unicode counts these as decimal digits, and QChar::isDigit accepts them; the conversion
    // takes ASCII digits alone.
    QTest::newRow("arabic-indic digits") << u"\u0661\u0662"_s << fails;
    QTest::newRow("fullwidth digits") << u"\uFF11\uFF12"_s << fails;
    // QString::trimmed would remove this space, so trimming that way before parsing would wrongly
    // let the text through.
    QTest::newRow("no-break space") << u"\u00A012"_s << fails;
    // An octal escape ends after three digits, so this is 1, a NUL and 2. Reading must not stop at
    // the NUL and return 1.
    QTest::newRow("embedded nul") << QString(u"1\0002"_s) << fails;
    QTest::newRow("currency") << u"$5"_s << fails;
}

void TestNumeric::textToLong()
{
    QFETCH(QString, text);
    QFETCH(MaybeInteger, expected);
    QCOMPARE(tallivo::TextToLong(text), expected);
}

void TestNumeric::longToText_data()
{
    QTest::addColumn<Integer>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative") << -5 << u"-5"_s;
    QTest::newRow("zero") << 0 << u"0"_s;
    QTest::newRow("no grouping") << 1234 << u"1234"_s;
    QTest::newRow("max") << 2147483647 << u"2147483647"_s;
    // The minimum has no positive counterpart in 32 bits, so its digits cannot be had by negating
    // it first.
    QTest::newRow("min") << std::numeric_limits<Integer>::min() << u"-2147483648"_s;
}

void TestNumeric::longToText()
{
    QFETCH(Integer, value);
    QFETCH(QString, expected);
    QCOMPARE(tallivo::LongToText(value), expected);
}

void TestNumeric::arithmetic_data()
{
    QTest::addColumn<char>("op");
    QTest::addColumn<Integer>("a");
    QTest::addColumn<Integer>("b");
    QTest::addColumn<MaybeInteger>("expected");
    const MaybeInteger overflow;
    const Integer min = std::numeric_limits<Integer>::min();

    QTest::newRow("mul just fits") << '*' << 715827882 << 3 << MaybeInteger(2147483646);
    // 715827883 times 3 is 2147483649, past the maximum of 2147483647; the factor one lower gives
    // 2147483646 and fits.
    QTest::newRow("mul one past") << '*' << 715827883 << 3 << overflow;
    QTest::newRow("mul negative fits") << '*' << -715827882 << 3 << MaybeInteger(-2147483646);
    // The result would be 2147483648, the one overflow that comes from changing a sign.
    QTest::newRow("mul min by -1") << '*' << min << -1 << overflow;
    QTest::newRow("add just fits") << '+' << 2147483637 << 10 << MaybeInteger(2147483647);
    QTest::newRow("add one past") << '+' << 2147483638 << 10 << overflow;
    QTest::newRow("add below min") << '+' << min << -1 << overflow;
    QTest::newRow("sub just fits") << '-' << -2147483638 << 10 << MaybeInteger(min);
    QTest::newRow("sub one past") << '-' << -2147483639 << 10 << overflow;
    // Subtracting by adding the negated operand would break here, since the minimum cannot be
    // negated.
    QTest::newRow("sub min from 0") << '-' << 0 << min << overflow;
    QTest::newRow("sub negative adds") << '-' << 3 << -5 << MaybeInteger(8);
}

void TestNumeric::arithmetic()
{
    QFETCH(char, op);
    QFETCH(Integer, a);
    QFETCH(Integer, b);
    QFETCH(MaybeInteger, expected);
    MaybeInteger result;
    switch (op) {
    case '+':
        result = tallivo::checkedAdd(a, b);
        break;
    case '-':
        result = tallivo::checkedSub(a, b);
        break;
    // Multiplication is the default, so a row with a new operator needs its own case or it is
    // multiplied.
    default:
        result = tallivo::checkedMul(a, b);
        break;
    }
    QCOMPARE(result, expected);
    // A failure carries through the forms that take a possibly failed operand.
    QCOMPARE(tallivo::checkedAdd(result, MaybeInteger(0)), expected);
}

void TestNumeric::ignoresLocale()
{
    // Regional settings with other digits and separators change nothing.
    const QLocale previous;
    // Egyptian Arabic has its own digits, so a conversion that followed the locale would write
    // other characters than these.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    QCOMPARE(tallivo::TextToLong(u"1234"_s), MaybeInteger(1234));
    QCOMPARE(tallivo::LongToText(-1234567), u"-1234567"_s);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // In German the point groups thousands and the text would read as 1234; the expected failure
    // shows the locale is not asked.
    QCOMPARE(tallivo::TextToLong(u"1.234"_s), MaybeInteger());
    QCOMPARE(tallivo::LongToText(1234567), u"1234567"_s);
    // The default locale belongs to the whole process, so it is put back for whatever runs next.
    QLocale::setDefault(previous);
}

QTEST_APPLESS_MAIN(TestNumeric)
#include "tst_numeric.moc"
