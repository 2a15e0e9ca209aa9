// The operator's notice: each status of the store in its words, as the operator has always
// read them, and the same box for the store and the event.

#include "Notice.h"
#include "StoreStatusText.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using tallivo::StoreStatus;
using State = tallivo::StoreStatus::State;
using Reason = tallivo::StoreStatus::Reason;

// Checks the words the operator reads for a store's status, and the message box that shows them. A
// table pairs statuses built by hand with the exact title and text expected; the test runs once
// for each row, first on the two wording functions and then on the box a notice fills from the
// same status, so a change of wording has to be made in the table as well. A second test shows
// plain strings and expects the box to be reused. Both make their own window and notice, so
// nothing carries over between rows.
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

// The rows pass these by position, with {} for what a reason does not use; store, journal and path
// are all strings, so the compiler does not notice two of them swapped.
StoreStatus status(State state, Reason reason, const QString &store = {},
                   const QString &journal = {}, const QString &path = {},
                   const QStringList &paths = {}, const QString &detail = {}, qint64 count = 0)
{
    StoreStatus s(state, reason, store);
    s.journal = journal;
    s.path = path;
    s.paths = paths;
    s.detail = detail;
    s.count = count;
    return s;
}

const QString Store = u"/data/results.sqlite"_s;

} // namespace

class TestNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wordsOfEachStatus_data();
    void wordsOfEachStatus();
    void storeAndEventShareTheBox();
};

void TestNotice::wordsOfEachStatus_data()
{
    // The column names must match the variables QFETCH declares in wordsOfEachStatus(), since it
    // finds a column by name.
    QTest::addColumn<StoreStatus>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // In the rows the title follows the state alone, not the reason: a damaged file set aside
    // still reads "results saved", because its state is Saving.
    const QString saved = u"Tallivo: results saved"_s;
    const QString notSaved = u"Tallivo: results NOT saved"_s;
    QTest::newRow("saving again")
        << status(State::Saving, Reason::SavingAgain, Store) << saved
        << u"Results are being saved again to /data/results.sqlite; nothing published "
           "meanwhile was lost."_s;
    // The detail here names the store itself, so the text takes it as it is; the CannotWrite row
    // expects "cannot write to" and the store's path put before its detail.
    QTest::newRow("cannot open, no journal")
        << status(State::NotSaving, Reason::CannotOpen, Store, {}, {}, {},
                  u"cannot open /data/results.sqlite: out of memory"_s)
        << notSaved
        << u"Results are not being saved: cannot open /data/results.sqlite: out of memory. The "
           "scoreboard works as before; publications are kept and saved when the store is "
           "back."_s;
    QTest::newRow("cannot write, in the journal")
        << status(State::NotSaving, Reason::CannotWrite, Store, u"/data/results.sqlite.recovery"_s,
                  {}, {}, u"disk I/O error"_s)
        << notSaved
        << u"Results are not being saved: cannot write to /data/results.sqlite: disk I/O error. "
           "The scoreboard works as before; publications are kept in the recovery journal "
           "(%1) and saved when the store is back."_s.arg(
               QDir::toNativeSeparators(u"/data/results.sqlite.recovery"_s));
    // A marker inside the error must come out untouched, not be filled by a later arg(). The
    // expected text can use arg() itself because that replaces only the lowest marker, %1, and
    // leaves %2 standing.
    QTest::newRow("cannot read, a %2 in the error")
        << status(State::NotSaving, Reason::CannotRead, Store, u"/j"_s, {}, {}, u"bad %2 row"_s)
        << notSaved
        << u"Results are not being saved: cannot read /data/results.sqlite: bad %2 row. The "
           "scoreboard works as before; publications are kept in the recovery journal (%1) "
           "and saved when the store is back."_s.arg(QDir::toNativeSeparators(u"/j"_s));
    // The count means seconds here, published results in the two rows after it and journal lines
    // further down.
    QTest::newRow("not answering")
        << status(State::NotSaving, Reason::NotAnswering, Store, {}, {}, {}, {}, 4) << notSaved
        << u"Results are not being saved: /data/results.sqlite has not answered for 4 seconds. "
           "The scoreboard works as before; publications are kept and saved when the store "
           "answers."_s;
    QTest::newRow("held in memory, the journal's error")
        << status(State::NotSaving, Reason::HeldInMemory, Store, {}, {}, {}, u"disk full"_s, 2)
        << notSaved
        << u"2 published results are held in memory only: neither /data/results.sqlite nor the "
           "recovery journal has taken them (disk full). They are lost if Tallivo or the "
           "computer stops before either is back."_s;
    // With no detail, the words in brackets become "the disk does not answer".
    QTest::newRow("held in memory, no answer")
        << status(State::NotSaving, Reason::HeldInMemory, Store, {}, {}, {}, {}, 1) << notSaved
        << u"1 published results are held in memory only: neither /data/results.sqlite nor the "
           "recovery journal has taken them (the disk does not answer). They are lost if "
           "Tallivo or the computer stops before either is back."_s;
    QTest::newRow("damaged file set aside")
        << status(State::Saving, Reason::DamagedFileSetAside, Store, {},
                  u"/data/results.sqlite.damaged-1"_s)
        << saved
        << u"The results file /data/results.sqlite is damaged or not a Tallivo store. It is "
           "kept, unchanged, as %1; a new one was started at /data/results.sqlite."_s.arg(
               QDir::toNativeSeparators(u"/data/results.sqlite.damaged-1"_s));
    QTest::newRow("journal not trusted")
        << status(State::NotSaving, Reason::JournalNotTrusted, {}, {},
                  u"/j/journal-x.jsonl.untrusted-1"_s)
        << notSaved
        << u"The recovery file /j/journal-x.jsonl.untrusted-1 is not the user's own, or others "
           "may change it: it was set aside unread. Look at it before moving it back."_s;
    // The count is of lines, not files: three lines lie in two files, whose paths are joined with
    // a comma.
    QTest::newRow("journal lines unread")
        << status(State::Saving, Reason::JournalLinesUnread, {}, {}, {},
                  {u"/j/a.unreadable"_s, u"/j/b.unreadable"_s}, {}, 3)
        << saved
        << u"3 lines of the recovery journal could not be read; they are kept in "
           "/j/a.unreadable, /j/b.unreadable."_s;
    QTest::newRow("journal unreadable")
        << status(State::NotSaving, Reason::JournalUnreadable, {}, {}, {}, {},
                  u"/j: permission denied"_s)
        << notSaved << u"The recovery journal could not be read: /j: permission denied."_s;
}

void TestNotice::wordsOfEachStatus()
{
    QFETCH(StoreStatus, status);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QCOMPARE(tallivo::storeStatusTitle(status), title);
    QCOMPARE(tallivo::storeStatusText(status), text);

    // Shown as it is worded, and written to the log with the same words.
    QWidget entry;
    entry.show();
    tallivo::Notice notice(&entry, u"msgResultsStore"_s);
    // Has to come before showStatus(). It is also the check of the log: Qt Test fails the test if
    // this exact warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(u"tallivo: "_s + text));
    notice.showStatus(status);
    QMessageBox *box = notice.box();
    // QVERIFY leaves the test when the box is null, so the lines below never use a null pointer.
    QVERIFY(box);
    QCOMPARE(box->objectName(), u"msgResultsStore"_s);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), status.saving() ? QMessageBox::Information : QMessageBox::Warning);
}

void TestNotice::storeAndEventShareTheBox()
{
    QWidget entry;
    entry.show();
    tallivo::Notice notice(&entry, u"msgEvent"_s);
    notice.show(u"Tallivo: schedule loaded"_s, u"<b>3</b> matches loaded."_s,
                QMessageBox::Information);
    QMessageBox *box = notice.box();
    QVERIFY(box);
    QCOMPARE(box->objectName(), u"msgEvent"_s);
    // Text from a file or a server is never markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // Neither modal nor activated when shown, the box leaves the keyboard with the window the
    // operator is typing in.
    QVERIFY(!box->isModal());
    QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
    // The next notice replaces the last, in the same box.
    notice.show(u"Tallivo: schedule done"_s, u"Every match is published."_s);
    QCOMPARE(notice.box(), box);
    QCOMPARE(box->windowTitle(), u"Tallivo: schedule done"_s);
    // No icon was passed this time: the default is a warning, and it must replace the Information
    // left by the first call.
    QCOMPARE(box->icon(), QMessageBox::Warning);
}

QTEST_MAIN(TestNotice)
#include "tst_notice.moc"
