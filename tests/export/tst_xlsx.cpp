#include "Xlsx.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// The workbook is read back by the host's Python with openpyxl, which a Windows test
// program (under Wine) cannot start; there the read-back is skipped and the rest runs.
#ifdef Q_OS_WIN
constexpr bool ReaderAvailable = false;
// A comma-decimal locale every Windows (and Wine) has.
const char *const CommaLocale = "German_Germany.1252";
#else
constexpr bool ReaderAvailable = true;
const char *const CommaLocale = "de_DE.UTF-8";
#endif
const char *const NoReader = "the workbook is read back by the host's python3 with openpyxl, "
                             "which a Windows program cannot start; tst_xlsx_readback reads "
                             "what this run left for it";

// A Windows run leaves each workbook it wrote in the folder TALLIVO_XLSX_READBACK_DIR names,
// as NAME.xlsx, for the host's read-back that runs after it (tst_xlsx_readback); false when
// the folder is named and the copy cannot be made.
bool keepForReadBack(const QString &path, const QString &name)
{
    const QString folder = qEnvironmentVariable("TALLIVO_XLSX_READBACK_DIR");
    if (folder.isEmpty())
        return true;
    const QString kept = QDir(folder).filePath(name + u".xlsx"_s);
    QFile::remove(kept);
    return QFile::copy(path, kept);
}

QJsonObject readBack(const QString &path)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(TALLIVO_TEST_SUPPORT_DIR "/xlsx_cells.py"), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

const tallivo::XlsxSheet Sheet{u"Sheet"_s,
                               {u"text"_s, u"number"_s, u"flag"_s},
                               {{u"=1+1"_s, 3.5, true}, {u"007"_s, -0.25, false}}};

const QJsonObject Expected{
    {u"Sheet"_s,
     QJsonArray{QJsonArray{QJsonArray{u"s"_s, u"text"_s}, QJsonArray{u"s"_s, u"number"_s},
                           QJsonArray{u"s"_s, u"flag"_s}},
                QJsonArray{QJsonArray{u"s"_s, u"=1+1"_s}, QJsonArray{u"n"_s, 3.5},
                           QJsonArray{u"b"_s, true}},
                QJsonArray{QJsonArray{u"s"_s, u"007"_s}, QJsonArray{u"n"_s, -0.25},
                           QJsonArray{u"b"_s, false}}}}};

} // namespace

class TestXlsx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void anyFileName_data();
    void anyFileName();
    void pointDecimalsUnderACommaLocale();
    void unwritableFolder();

private:
    QTemporaryDir m_locales;
};

void TestXlsx::initTestCase()
{
#ifndef Q_OS_WIN
    // The comma-decimal locale, made from Debian's locale sources into a folder of the
    // test's own; glibc looks there through LOCPATH.
    QVERIFY(m_locales.isValid());
    QProcess localedef;
    localedef.start(u"/usr/bin/localedef"_s, {u"-i"_s, u"de_DE"_s, u"-f"_s, u"UTF-8"_s,
                                              m_locales.filePath(u"de_DE.UTF-8"_s)});
    QVERIFY2(localedef.waitForFinished(60000) &&
                 QFileInfo(m_locales.filePath(u"de_DE.UTF-8"_s)).isDir(),
             "localedef could not make de_DE.UTF-8: install Debian's locales package");
    qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
#endif
    // What an earlier run left for the read-back must not pass for this run's.
    if (const QString folder = qEnvironmentVariable("TALLIVO_XLSX_READBACK_DIR");
        !folder.isEmpty()) {
        QDir kept(folder);
        QVERIFY(kept.removeRecursively() || !kept.exists());
        QVERIFY(QDir().mkpath(folder));
    }
}

void TestXlsx::anyFileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept"); // the name it is left under for the read-back
    const QString hebrew = u"\u05EA\u05D5\u05E6\u05D0\u05D5\u05EA"_s;
    QTest::newRow("plain") << QString() << u"results.xlsx"_s << u"plain"_s;
    // Not in any ANSI code page with Latin letters: written under another name, then moved.
    QTest::newRow("Hebrew") << QString() << hebrew + u".xlsx"_s << u"hebrew"_s;
    QTest::newRow("umlaut and blank") << QString() << u"Ergebnis \u00E4.xlsx"_s << u"umlaut"_s;
    // The folder too: in the ANSI code page of a Latin-letter Windows, and not.
    QTest::newRow("umlaut folder")
        << u"Ergebnisse \u00E4"_s << u"results.xlsx"_s << u"umlaut-folder"_s;
    QTest::newRow("Hebrew folder") << hebrew << hebrew + u".xlsx"_s << u"hebrew-folder"_s;
}

void TestXlsx::anyFileName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, kept);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(folder.isEmpty() || QDir(top.path()).mkdir(folder));
    const QDir dir(QDir(top.path()).filePath(folder));
    const QString path = dir.filePath(name);
    {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older file");
    }
    QCOMPARE(tallivo::writeXlsx({Sheet}, path), QString());
    // Only the workbook, under its own name: nothing misnamed or left beside it.
    QCOMPARE(dir.entryList(QDir::Files), QStringList{name});
    QCOMPARE(QDir(top.path()).entryList(QDir::Files),
             folder.isEmpty() ? QStringList{name} : QStringList());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(4), QByteArray("PK\x03\x04", 4)); // a zip: the workbook
    QVERIFY(keepForReadBack(path, kept));
    if (!ReaderAvailable)
        QSKIP(NoReader);
    QCOMPARE(readBack(path), Expected);
}

void TestXlsx::pointDecimalsUnderACommaLocale()
{
    QVERIFY2(std::setlocale(LC_NUMERIC, CommaLocale), CommaLocale);
    QCOMPARE(std::localeconv()->decimal_point, ",");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"comma.xlsx"_s);
    const QString error = tallivo::writeXlsx({Sheet}, path);
    // The process's own locale is as it was.
    const QByteArray after = std::localeconv()->decimal_point;
    std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(error, QString());
    QCOMPARE(after, QByteArray(","));
    QVERIFY(keepForReadBack(path, u"comma"_s));
    if (!ReaderAvailable)
        QSKIP(NoReader);
    QCOMPARE(readBack(path), Expected);
}

void TestXlsx::unwritableFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no such folder/book.xlsx"_s);
    const QString error = tallivo::writeXlsx({Sheet}, path);
    QVERIFY2(!error.isEmpty(), "a workbook that was not written reported success");
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
