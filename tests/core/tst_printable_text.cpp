// Outside names as the log and the windows show them: nothing in a name can start a line of
// its own or speak to the terminal.

#include "PrintableText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPrintableText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
};

void TestPrintableText::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << u"1 welcome.png"_s << u"1 welcome.png"_s;
    QTest::newRow("letters beyond ASCII") << u"Résumé 日本.png"_s << u"Résumé 日本.png"_s;
    QTest::newRow("emoji") << u"\U0001F3C6 winners.png"_s << u"\U0001F3C6 winners.png"_s;
    QTest::newRow("a forged log line") << u"a.png\ntallivo: slide FORGED.png skipped"_s
                                       << u"a.png\\ntallivo: slide FORGED.png skipped"_s;
    QTest::newRow("carriage return") << u"a\rb.png"_s << u"a\\rb.png"_s;
    QTest::newRow("tab") << u"a\tb.png"_s << u"a\\tb.png"_s;
    QTest::newRow("terminal escape") << u"\x1b[31mred.png"_s << u"\\x1b[31mred.png"_s;
    QTest::newRow("bell and delete") << u"\a\x7f.png"_s << u"\\x07\\x7f.png"_s;
    QTest::newRow("C1 control") << u"a\u0085b.png"_s << u"a\\x85b.png"_s;
    // U+2028 breaks a line but is not a control character, so testing for controls alone would let
    // it through.
    QTest::newRow("line separator") << u"a\u2028b.png"_s << u"a\\u{2028}b.png"_s;
    // Left in place, the override would display the rest backwards, and this program's name would
    // seem to end in exe.png.
    QTest::newRow("right-to-left override") << u"evil\u202egnp.exe"_s << u"evil\\u{202e}gnp.exe"_s;
    // U+FFFD is an ordinary visible character, so it stays as it is.
    QTest::newRow("replacement character kept") << u"bad\uFFFD.png"_s << u"bad\uFFFD.png"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestPrintableText::names()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(tallivo::printableName(name), shown);
}

QTEST_APPLESS_MAIN(TestPrintableText)

#include "tst_printable_text.moc"
