// The Show tab of the Results window, driven as the operator drives it: real clicks and
// keys on the real widgets, and the real runner behind them.

#include "Dialogs.h"
#include "Operator.h"
#include "ResultsWindow.h"
#include "ShowClock.h"
#include "ShowDesk.h"
#include "ShowRunner.h"
#include "ShowSlides.h"
#include "ShowView.h"
#include "StoreFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using operatorActions::find;
using tallivo::ManualShowClock;
using tallivo::ShowRunner;
using tallivo::ShowSettings;
using tallivo::ShowStepKind;
using tallivo::ShowView;

namespace {

constexpr int WaitMs = 10000;

tallivo::Publication match(const QString &no)
{
    tallivo::Publication p;
    p.matchNo = no;
    p.matchNum = u"Match "_s + no;
    p.station = u"north"_s;
    p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(13, 0), Qt::UTC);
    p.red.teamNo1 = u"11"_s;
    p.red.teamNo2 = u"12"_s;
    p.red.teamNo = u"11 & 12"_s;
    p.red.totalPoints = 40;
    p.blue.teamNo1 = u"13"_s;
    p.blue.teamNo2 = u"14"_s;
    p.blue.teamNo = u"13 & 14"_s;
    p.blue.totalPoints = 30;
    return p;
}

tallivo::StandingsReport standingsOf(const tallivo::Publication &p)
{
    return tallivo::standingsReport({{p, 1}}, std::nullopt);
}

tallivo::EventSchedule schedule()
{
    tallivo::EventSchedule event;
    event.matches = {{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s, u"10:00"_s, {}, 0},
                     {u"2"_s, u"13"_s, u"11"_s, u"12"_s, u"14"_s, u"10:10"_s, {}, 0}};
    return event;
}

tallivo::SlideSetPtr twoSlides()
{
    return twoSlideSet(3, u"/srv/slides"_s);
}

// Every step of the show fast but for the one a case waits on; the spin boxes show at
// least a second, which the runner takes as it is until the operator changes it.
ShowSettings quick()
{
    ShowSettings s;
    s.resultMs = 150;
    s.standingsPageMs = 150;
    s.nextMatchMs = 150;
    s.slideMs = 150;
    return s;
}

// The Results window with its Show tab, a runner with something for every step, shown
// and active as the operator has it. The show's time moves only as a case moves its clock.
struct Desk
{
    explicit Desk(const ShowSettings &settings) : runner(u"north"_s, clock)
    {
        runner.setSettings(settings);
        view = new ShowView(runner);
        window.addPage(view, u"Sho&w"_s);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the Results window did not become active");
        // Alt+W brings the tab up, as the operator would.
        QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier);
        view->setSlides(twoSlides());
        runner.setSlides(twoSlides());
        runner.setEvent(schedule(), {{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s}});
        runner.setStandings(standingsOf(match(u"1"_s)));
        runner.publish(match(u"1"_s));
    }

    [[nodiscard]] QString now() const { return find<QLabel>(view, u"lblShowNow"_s)->text(); }

    // A button's letter shows the button pressed for a moment before it acts (Qt's own
    // fixed moment, which no clock of ours reaches): done once no button is down.
    static void alt(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        const bool released = QTest::qWaitFor(
            [] {
                const QList<QWidget *> all = QApplication::allWidgets();
                return std::none_of(all.cbegin(), all.cend(), [](const QWidget *w) {
                    const auto *button = qobject_cast<const QAbstractButton *>(w);
                    return button && button->isDown();
                });
            },
            WaitMs);
        if (!released)
            qFatal("a button's letter left it down");
    }

    // The show moved on, from one step's end to the next, until done holds, at most WaitMs of
    // its time.
    bool runUntil(const std::function<bool()> &done) { return clock.advanceUntil(done, WaitMs); }

    // Types into the spin box that has the focus, over what it shows, then Return.
    static void typeTime(const QString &text)
    {
        auto *box = qobject_cast<QSpinBox *>(QApplication::focusWidget());
        if (!box)
            qFatal("no spin box has the focus");
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        // A table's editor hands its value over from the event loop.
        QCoreApplication::processEvents();
    }

    ManualShowClock clock;
    ShowRunner runner;
    tallivo::ResultsWindow window;
    ShowView *view = nullptr;
};

QString kindOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object().value(u"kind"_s).toString();
}

} // namespace

class TestShowTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void theTabShowsWhatTheScreensShow();
    void changingATimeChangesHowLongTheStepStays();
    void turningAStepOffSkipsIt();
    void holdKeepsTheStepUntilReleased();
    void showResultNowGoesBackToTheResult();
    void aSlideTakesItsOwnTime();
    void timesBelowASecondAreShownAsTheyAre();
    void longAndOddNamesKeepTheWindowItsWidth();
    void typedTimesStayInBounds_data();
    void typedTimesStayInBounds();
    void everyControlIsReachedByTabAndByItsLetter();
    void slideButtonsAskForTheFolderAndTheFiles();
    void twoStationsRunTheSameShow_data() { addBackendRows(); }
    void twoStationsRunTheSameShow();
};

void TestShowTab::theTabShowsWhatTheScreensShow()
{
    ShowSettings s;
    s.resultMs = 3600 * 1000;
    Desk desk(s);
    QCOMPARE(desk.now(), u"Now on the screens: "_s + desk.runner.currentDescription());
    QVERIFY2(desk.now().contains(u"Match 1"_s), qPrintable(desk.now()));
    // The settings as the runner has them.
    QCOMPARE(find<QSpinBox>(desk.view, u"spnResultTime"_s)->value(), 3600);
    QCOMPARE(find<QSpinBox>(desk.view, u"spnStandingsTime"_s)->value(), 10);
    QVERIFY(find<QCheckBox>(desk.view, u"chkSlidesOn"_s)->isChecked());
    // The slides as they were read, each with its time.
    const auto *slides = find<QTableView>(desk.view, u"tblSlides"_s);
    QCOMPARE(cells(slides, 0), (QStringList{u"a.png"_s, u"b.jpg"_s}));
    QCOMPARE(cells(slides, 1), (QStringList{u"1920 × 1080"_s, u"800 × 600"_s}));
    QCOMPARE(cells(slides, 2), (QStringList{u"8 s (every slide's)"_s, u"8 s (every slide's)"_s}));
    QCOMPARE(find<QLabel>(desk.view, u"lblSlideFolder"_s)->text(), u"Slide folder: /srv/slides"_s);
    // For a person to look at.
    QVERIFY(desk.window.grab().save(QStringLiteral(TALLIVO_ARTIFACT_DIR "/show-tab.png")));
}

void TestShowTab::changingATimeChangesHowLongTheStepStays()
{
    ShowSettings s = quick();
    s.resultMs = 3600 * 1000;
    Desk desk(s);
    QSignalSpy edited(desk.view, &ShowView::settingsEdited);
    desk.clock.advance(400);
    QCOMPARE(desk.runner.currentKind(), ShowStepKind::Result);

    desk.alt(Qt::Key_R);
    QCOMPARE(QApplication::focusWidget(), find<QSpinBox>(desk.view, u"spnResultTime"_s));
    Desk::typeTime(u"1"_s);
    QCOMPARE(desk.runner.settings().resultMs, 1000);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited.first().at(0).value<ShowSettings>().resultMs, 3600 * 1000);
    QCOMPARE(edited.first().at(1).value<ShowSettings>().resultMs, 1000);
    // The result has been up longer than its new time: the standings follow.
    QVERIFY(desk.runUntil([&] { return desk.runner.currentKind() == ShowStepKind::Standings; }));
    QVERIFY(desk.runUntil([&] { return desk.now().contains(u"Standings"_s); }));
}

void TestShowTab::turningAStepOffSkipsIt()
{
    Desk desk(quick());
    QSignalSpy steps(&desk.runner, &ShowRunner::stepChanged);
    auto *standings = find<QCheckBox>(desk.view, u"chkStandingsOn"_s);
    operatorActions::click(standings);
    QVERIFY(!standings->isChecked());
    QVERIFY(!desk.runner.settings().standingsOn);
    // The next match off by its letter.
    desk.alt(Qt::Key_N);
    QVERIFY(!find<QCheckBox>(desk.view, u"chkNextMatchOn"_s)->isChecked());
    QVERIFY(!desk.runner.settings().nextMatchOn);
    steps.clear();
    // Two rounds of result and slides, and neither standings nor next match among them.
    QVERIFY(desk.runUntil([&] {
        int results = 0;
        for (const QList<QVariant> &args : std::as_const(steps))
            results += kindOf(args.at(1).toByteArray()) == u"result"_s;
        return results >= 2;
    }));
    QSet<QString> kinds;
    for (const QList<QVariant> &args : std::as_const(steps))
        kinds.insert(kindOf(args.at(1).toByteArray()));
    QCOMPARE(kinds, (QSet<QString>{u"result"_s, u"slide"_s}));
}

void TestShowTab::holdKeepsTheStepUntilReleased()
{
    Desk desk(quick());
    QVERIFY(desk.runUntil([&] { return desk.runner.currentKind() == ShowStepKind::Slide; }));
    auto *hold = find<QPushButton>(desk.view, u"btnHold"_s);
    QTest::mouseClick(hold, Qt::LeftButton);
    QVERIFY(hold->isChecked());
    QVERIFY(desk.runner.isHeld());
    const QString held = desk.runner.currentDescription();
    QCOMPARE(desk.now(), u"Now on the screens: "_s + held);
    // Many times the step's own time, and still the same step.
    QSignalSpy steps(&desk.runner, &ShowRunner::stepChanged);
    desk.clock.advance(1000);
    QVERIFY(steps.isEmpty());
    QCOMPARE(desk.runner.currentDescription(), held);

    // Released by its letter: the show runs on.
    desk.alt(Qt::Key_H);
    QVERIFY(!hold->isChecked());
    QVERIFY(!desk.runner.isHeld());
    QVERIFY(desk.runUntil([&] { return desk.runner.currentDescription() != held; }));
    QCOMPARE(desk.now(), u"Now on the screens: "_s + desk.runner.currentDescription());
}

void TestShowTab::showResultNowGoesBackToTheResult()
{
    ShowSettings s = quick();
    s.slideMs = 3600 * 1000;
    Desk desk(s);
    QVERIFY(desk.runUntil([&] { return desk.runner.currentKind() == ShowStepKind::Slide; }));
    QTest::mouseClick(find<QPushButton>(desk.view, u"btnShowResultNow"_s), Qt::LeftButton);
    QCOMPARE(desk.runner.currentKind(), ShowStepKind::Result);
    QVERIFY2(desk.now().contains(u"Match 1"_s), qPrintable(desk.now()));
    // And by its letter, while held: the hold keeps the result.
    QVERIFY(desk.runUntil([&] { return desk.runner.currentKind() == ShowStepKind::Slide; }));
    desk.alt(Qt::Key_H);
    desk.alt(Qt::Key_O);
    QCOMPARE(desk.runner.currentKind(), ShowStepKind::Result);
    desk.clock.advance(500);
    QCOMPARE(desk.runner.currentKind(), ShowStepKind::Result);
}

void TestShowTab::aSlideTakesItsOwnTime()
{
    Desk desk(quick());
    QSignalSpy edited(desk.view, &ShowView::settingsEdited);
    auto *slides = find<QTableView>(desk.view, u"tblSlides"_s);
    desk.alt(Qt::Key_C);
    QCOMPARE(QApplication::focusWidget(), slides);
    // Down to the second slide, over to its time, and a number typed.
    slides->setCurrentIndex(slides->model()->index(0, 0));
    QTest::keyClick(slides, Qt::Key_Down);
    QTest::keyClick(slides, Qt::Key_Right);
    QTest::keyClick(slides, Qt::Key_Right);
    QCOMPARE(slides->currentIndex(), slides->model()->index(1, tallivo::SlideTimesTable::Time));
    QTest::keyClick(slides, Qt::Key_F2);
    Desk::typeTime(u"5"_s);
    QCOMPARE(desk.runner.settings().slideTimesMs, (QHash<QString, int>{{u"b.jpg"_s, 5000}}));
    QCOMPARE(cells(slides, 2), (QStringList{u"0.15 s (every slide's)"_s, u"5 s"_s}));
    QCOMPARE(edited.size(), 1);
    // Back to the time of every slide.
    QTest::keyClick(slides, Qt::Key_F2);
    Desk::typeTime(u"0"_s);
    QVERIFY(desk.runner.settings().slideTimesMs.isEmpty());
    QCOMPARE(edited.size(), 2);
}

// Given on the command line: a box of whole seconds shows it as it is, and the first arrow up
// makes it a second.
void TestShowTab::timesBelowASecondAreShownAsTheyAre()
{
    ShowSettings s;
    s.resultMs = 3600 * 1000;
    s.slideMs = 500;
    s.nextMatchMs = 1000;
    Desk desk(s);
    auto *box = find<QSpinBox>(desk.view, u"spnSlideTime"_s);
    QCOMPARE(box->text(), u"0.5 s"_s);
    QCOMPARE(find<QSpinBox>(desk.view, u"spnNextMatchTime"_s)->text(), u"1 s"_s);
    const auto *slides = find<QTableView>(desk.view, u"tblSlides"_s);
    QCOMPARE(cells(slides, 2),
             (QStringList{u"0.5 s (every slide's)"_s, u"0.5 s (every slide's)"_s}));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(desk.runner.settings().slideMs, 1000);
    QCOMPARE(box->text(), u"1 s"_s);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->text(), u"1 s"_s);
    QCOMPARE(desk.runner.settings().slideMs, 1000);
}

// A name from a memory stick: as long as a file system allows, with a line break and an
// escape in it. The window stays as wide as it was; the whole name is the tool tip.
void TestShowTab::longAndOddNamesKeepTheWindowItsWidth()
{
    ShowSettings s = quick();
    s.slideMs = 3600 * 1000;
    Desk desk(s);
    QCoreApplication::processEvents();
    const int width = desk.window.width();
    const QString name = u"line\nbreak \x1b[2J "_s + QString(233, u'W') + u".png"_s;
    auto set = std::make_shared<tallivo::SlideSet>(*twoSlides());
    set->generation = 4;
    set->folder = u"/srv/"_s + QString(240, u'F');
    set->slides[0].name = name;
    desk.view->setSlides(set);
    desk.runner.setSlides(set);
    QVERIFY(desk.runUntil([&] { return desk.runner.currentDescription().contains(u"WWW"_s); }));
    QCoreApplication::processEvents();
    QCOMPARE(desk.window.width(), width);
    QVERIFY(desk.window.minimumSizeHint().width() <= width);

    const auto *slides = find<QTableView>(desk.view, u"tblSlides"_s);
    const QString cell = cells(slides, 0).first();
    QVERIFY2(cell.startsWith(u"line\\nbreak \\x1b[2J W"_s) && cell.endsWith(u"WW.png"_s) &&
                 cell.contains(u"…"_s) && cell.size() < 80,
             qUtf8Printable(cell));
    const QString escaped = u"line\\nbreak \\x1b[2J "_s + QString(233, u'W') + u".png"_s;
    QCOMPARE(slides->model()->index(0, 0).data(Qt::ToolTipRole).toString(), escaped);
    const auto *now = find<QLabel>(desk.view, u"lblShowNow"_s);
    QVERIFY2(!now->text().contains(u'\n') && !now->text().contains(u'\x1b') &&
                 now->text().size() < 100,
             qUtf8Printable(now->text()));
    QVERIFY(now->toolTip().endsWith(escaped));
    const auto *folder = find<QLabel>(desk.view, u"lblSlideFolder"_s);
    QVERIFY(folder->text().size() < 100);
    QCOMPARE(folder->toolTip(), set->folder);
}

void TestShowTab::typedTimesStayInBounds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("ms"); // what the runner has after it; 0: unchanged
    QTest::newRow("zero") << u"0"_s << 0;
    // The minus is refused; the digit after it is taken.
    QTest::newRow("negative") << u"-5"_s << 5 * 1000;
    QTest::newRow("an hour") << u"3600"_s << 3600 * 1000;
    QTest::newRow("past an hour") << u"3601"_s << 360 * 1000;
    QTest::newRow("beyond an int") << u"99999999999999999999"_s << 999 * 1000;
    QTest::newRow("letters") << u"abc"_s << 0;
    QTest::newRow("a fraction") << u"2.5"_s << 25 * 1000;
    QTest::newRow("spaces and suffix") << u" 7 s"_s << 7 * 1000;
}

void TestShowTab::typedTimesStayInBounds()
{
    QFETCH(QString, typed);
    QFETCH(int, ms);
    ShowSettings s;
    s.nextMatchMs = 42 * 1000;
    Desk desk(s);
    desk.alt(Qt::Key_X);
    Desk::typeTime(typed);
    // Whatever was typed, the box and the runner agree on a time between a second and an
    // hour; what the box would not take leaves the time as it was.
    const int seconds = find<QSpinBox>(desk.view, u"spnNextMatchTime"_s)->value();
    QVERIFY(seconds >= ShowView::ShortestSeconds && seconds <= ShowView::LongestSeconds);
    QCOMPARE(desk.runner.settings().nextMatchMs, ms == 0 ? 42 * 1000 : ms);
    QCOMPARE(seconds * 1000, desk.runner.settings().nextMatchMs);
    // And in a slide's own time.
    auto *slides = find<QTableView>(desk.view, u"tblSlides"_s);
    slides->setFocus();
    slides->setCurrentIndex(slides->model()->index(0, tallivo::SlideTimesTable::Time));
    QTest::keyClick(slides, Qt::Key_F2);
    Desk::typeTime(typed);
    for (const int own : desk.runner.settings().slideTimesMs)
        QVERIFY(own >= 1000 && own <= 3600 * 1000);
}

void TestShowTab::everyControlIsReachedByTabAndByItsLetter()
{
    Desk desk(quick());
    const QStringList order = {u"btnHold"_s,          u"btnShowResultNow"_s, u"spnResultTime"_s,
                               u"spnStandingsTime"_s, u"chkStandingsOn"_s,   u"spnNextMatchTime"_s,
                               u"chkNextMatchOn"_s,   u"spnSlideTime"_s,     u"chkSlidesOn"_s,
                               u"tblSlides"_s,        u"btnSlideFolder"_s,   u"btnAddSlides"_s};
    find<QWidget>(desk.view, order.first())->setFocus();
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // A spin box's own line edit has the focus for it.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        QCOMPARE(focus ? focus->objectName() : QString(), order.at(i));
    }

    // Letters that move the focus without changing anything.
    const QList<std::pair<Qt::Key, QString>> letters = {{Qt::Key_R, u"spnResultTime"_s},
                                                        {Qt::Key_G, u"spnStandingsTime"_s},
                                                        {Qt::Key_X, u"spnNextMatchTime"_s},
                                                        {Qt::Key_I, u"spnSlideTime"_s},
                                                        {Qt::Key_C, u"tblSlides"_s}};
    for (const auto &[key, name] : letters) {
        desk.alt(key);
        QCOMPARE(QApplication::focusWidget(), find<QWidget>(desk.view, name));
    }
    // Letters that act: each check box turns its step off and on again.
    for (const auto &[key, name] :
         QList<std::pair<Qt::Key, QString>>{{Qt::Key_T, u"chkStandingsOn"_s},
                                            {Qt::Key_N, u"chkNextMatchOn"_s},
                                            {Qt::Key_L, u"chkSlidesOn"_s}}) {
        auto *box = find<QCheckBox>(desk.view, name);
        desk.alt(key);
        QVERIFY2(!box->isChecked(), qPrintable(name));
        desk.alt(key);
        QVERIFY2(box->isChecked(), qPrintable(name));
    }
    QCOMPARE(desk.runner.settings(), quick());
    // Every letter of the tab is its own among what the window shows beside it.
    QStringList taken;
    for (const QWidget *w : desk.window.findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            text = b->text();
        else if (const auto *l = qobject_cast<const QLabel *>(w))
            text = l->text();
        const qsizetype amp = text.indexOf(u'&');
        if (amp >= 0 && amp + 1 < text.size())
            taken << text.mid(amp + 1, 1).toLower();
    }
    const auto *tabs = desk.window.findChild<QTabWidget *>();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString title = tabs->tabText(i);
        const qsizetype amp = title.indexOf(u'&');
        if (amp >= 0)
            taken << title.mid(amp + 1, 1).toLower();
    }
    QCOMPARE(QSet<QString>(taken.cbegin(), taken.cend()).size(), taken.size());
}

void TestShowTab::slideButtonsAskForTheFolderAndTheFiles()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"venue slides"_s));
    const QString folder = QDir(dir.path()).filePath(u"venue slides"_s);
    const QString picture = QDir(dir.path()).filePath(u"new.png"_s);
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not read here");
    f.close();

    Desk desk(quick());
    QSignalSpy folders(desk.view, &ShowView::slideFolderChosen);
    QSignalSpy files(desk.view, &ShowView::slidesChosen);
    {
        OpenDialogAnswer answer(folder);
        desk.alt(Qt::Key_F);
    }
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(folders.first().first().toString()), QDir(folder));
    {
        OpenDialogAnswer answer(picture);
        QTest::mouseClick(find<QPushButton>(desk.view, u"btnAddSlides"_s), Qt::LeftButton);
    }
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().first().toStringList(), QStringList{picture});
    // Cancelled: nothing is asked for.
    {
        FileDialogAnswer answer(picture, QDialogButtonBox::Cancel);
        desk.alt(Qt::Key_A);
    }
    QCOMPARE(files.size(), 1);
}

// Two stations on one store, each with its runner, its Results window and its Show tab: an
// edit in either tab reaches the other station's show and tab, and one station's steps
// can be followed from the other.
void TestShowTab::twoStationsRunTheSameShow()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    struct Station
    {
        Station(const QString &name, const tallivo::StoreLocation &location)
            : runner(name, clock), desk(location, runner, window, {})
        {
            desk.open(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
            window.show();
        }
        void activate()
        {
            window.activateWindow();
            if (!QTest::qWaitForWindowActive(&window))
                qFatal("the Results window did not become active");
        }
        ManualShowClock clock;
        ShowRunner runner;
        tallivo::ResultsWindow window;
        tallivo::ShowDesk desk;
    };
    Station north(u"north"_s, fixture.location());
    Station south(u"south"_s, fixture.location());

    north.activate();
    QTest::keyClick(&north.window, Qt::Key_W, Qt::AltModifier);
    Desk::alt(Qt::Key_G);
    Desk::typeTime(u"7"_s);
    QCOMPARE(north.runner.settings().standingsPageMs, 7000);
    QVERIFY(
        QTest::qWaitFor([&] { return south.runner.settings().standingsPageMs == 7000; }, WaitMs));
    QCOMPARE(find<QSpinBox>(&south.desk.view(), u"spnStandingsTime"_s)->value(), 7);

    auto *southNext = find<QCheckBox>(&south.desk.view(), u"chkNextMatchOn"_s);
    south.activate();
    QTest::keyClick(&south.window, Qt::Key_W, Qt::AltModifier);
    operatorActions::click(southNext);
    QVERIFY(!south.runner.settings().nextMatchOn);
    QVERIFY(QTest::qWaitFor([&] { return !north.runner.settings().nextMatchOn; }, WaitMs));
    QVERIFY(!find<QCheckBox>(&north.desk.view(), u"chkNextMatchOn"_s)->isChecked());
    // Neither undid the other's edit on the way: each station has looked at the store three
    // times more, at the test's own interval, and taken in whatever it found there.
    int northLooks = 0;
    int southLooks = 0;
    const QMetaObject::Connection northLooked =
        connect(&north.desk.store(), &tallivo::ShowStore::settingsLooked, &north.window,
                [&northLooks] { ++northLooks; });
    const QMetaObject::Connection southLooked =
        connect(&south.desk.store(), &tallivo::ShowStore::settingsLooked, &south.window,
                [&southLooks] { ++southLooks; });
    const bool looked = QTest::qWaitFor([&] { return northLooks >= 3 && southLooks >= 3; }, WaitMs);
    disconnect(northLooked);
    disconnect(southLooked);
    QVERIFY(looked);
    QCOMPARE(north.runner.settings(), south.runner.settings());
    QCOMPARE(north.runner.settings().standingsPageMs, 7000);

    // The south's web view follows the north's show, step by step.
    QSignalSpy followed(&south.desk.store(), &tallivo::ShowStore::stepRead);
    south.desk.store().follow(u"north"_s);
    north.runner.publish(match(u"1"_s));
    const auto heard = [&](const QString &kind, qint64 seq) {
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &args : std::as_const(followed)) {
                    const QJsonObject step =
                        QJsonDocument::fromJson(args.at(1).toByteArray()).object();
                    if (args.at(0).toString() == u"north"_s &&
                        step.value(u"kind"_s).toString() == kind &&
                        step.value(u"seq"_s).toInteger() == seq)
                        return true;
                }
                return false;
            },
            WaitMs);
    };
    const auto seqOf = [](const ShowRunner &runner) {
        return QJsonDocument::fromJson(runner.currentStepJson())
            .object()
            .value(u"seq"_s)
            .toInteger();
    };
    QVERIFY(heard(u"result"_s, seqOf(north.runner)));
    // Held at the north's tab: the south hears the hold.
    QTest::mouseClick(find<QPushButton>(&north.desk.view(), u"btnHold"_s), Qt::LeftButton);
    QVERIFY(north.runner.isHeld());
    QVERIFY(heard(u"result"_s, seqOf(north.runner)));
    QVERIFY(QJsonDocument::fromJson(followed.last().at(1).toByteArray())
                .object()
                .value(u"held"_s)
                .toBool());
}

QTEST_MAIN(TestShowTab)
#include "tst_show_tab.moc"
