// Two stations on one store, each the whole program: a viewer of one station's web view
// that names the other follows the other's show step by step, and an edit in either
// station's Show tab reaches the other's show; times given for one run stay with it.

#include "Dialogs.h"
#include "Operator.h"
#include "Scoreboard.h"
#include "StoreFixture.h"

#include <QCheckBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using operatorActions::find;
using operatorActions::perform;
using tallivo::Scoreboard;

namespace {

constexpr int WaitMs = 20000;

tallivo::Options optionsFor(const StoreFixture &fixture, const QString &station)
{
    tallivo::Options options;
    options.database = fixture.location();
    options.station = station;
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), 0};
    return options;
}

// One station, started and listening on a port of its own.
struct Station
{
    Station(const tallivo::Options &options) : board(options)
    {
        QSignalSpy listening(&board.web(), &tallivo::web::WebHost::listening);
        board.show();
        if (!QTest::qWaitFor([&] { return !listening.isEmpty(); }, WaitMs))
            qFatal("the web view did not start");
        port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    }
    Scoreboard board;
    quint16 port = 0;
};

// A page of the show, as a browser has it: every step it was sent.
class ShowPage : public QObject
{
public:
    ShowPage(quint16 port, const QString &query)
    {
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains("show"_L1))
                steps << message.value("show"_L1).toObject();
        });
        m_socket.open(QUrl(u"ws://127.0.0.1:%1/ws?%2"_s.arg(port).arg(query)));
    }
    // Waits for a step that satisfies done.
    bool waitFor(const std::function<bool(const QJsonObject &)> &done)
    {
        return QTest::qWaitFor([&] { return std::any_of(steps.cbegin(), steps.cend(), done); },
                               WaitMs);
    }
    QList<QJsonObject> steps;

private:
    QWebSocket m_socket;
};

} // namespace

class TestShowStations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void aViewerFollowsAnotherStationsShow_data() { addBackendRows(); }
    void aViewerFollowsAnotherStationsShow();
    void theShowTabChoosesTheSlides();
};

void TestShowStations::aViewerFollowsAnotherStationsShow()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    tallivo::Options northOptions = optionsFor(fixture, u"north"_s);
    // The north runs with a result time of its own, for this run.
    northOptions.showTimes.resultMs = 2000;
    Station north(northOptions);
    Station south(optionsFor(fixture, u"south"_s));
    QCOMPARE(north.board.showRunner().settings().resultMs, 2000);

    // A screen on the south's web view showing the north's show.
    ShowPage page(south.port, u"feed=show&station=north"_s);
    perform(&north.board.entry(), u"txtMatchNo=7"_s);
    perform(&north.board.entry(), u"txtYellow_Red=3"_s);
    perform(&north.board.entry(), u"update"_s);
    QVERIFY(page.waitFor([](const QJsonObject &step) {
        return step.value("station"_L1).toString() == u"north"_s &&
               step.value("kind"_L1).toString() == u"result"_s &&
               step.value("publication"_L1).toObject().value("matchNo"_L1).toString() == u"7"_s;
    }));
    for (const QJsonObject &step : std::as_const(page.steps))
        QCOMPARE(step.value("station"_L1).toString(), u"north"_s);

    // Held at the north's Show tab: the screen on the south hears it.
    tallivo::ShowView &northTab = north.board.showDesk().view();
    QTest::mouseClick(find<QPushButton>(&northTab, u"btnHold"_s), Qt::LeftButton);
    QVERIFY(north.board.showRunner().isHeld());
    QVERIFY(page.waitFor([](const QJsonObject &step) { return step.value("held"_L1).toBool(); }));

    // An edit at the south's tab reaches the north's show; the north keeps its own result
    // time for this run, and the south never hears of it.
    tallivo::ShowView &southTab = south.board.showDesk().view();
    operatorActions::click(find<QCheckBox>(&southTab, u"chkSlidesOn"_s));
    QVERIFY(!south.board.showRunner().settings().slidesOn);
    QVERIFY(QTest::qWaitFor([&] { return !north.board.showRunner().settings().slidesOn; }, WaitMs));
    QVERIFY(!find<QCheckBox>(&northTab, u"chkSlidesOn"_s)->isChecked());
    QCOMPARE(north.board.showRunner().settings().resultMs, 2000);
    operatorActions::click(find<QCheckBox>(&northTab, u"chkNextMatchOn"_s));
    QVERIFY(
        QTest::qWaitFor([&] { return !south.board.showRunner().settings().nextMatchOn; }, WaitMs));
    QCOMPARE(south.board.showRunner().settings().resultMs, tallivo::ShowSettings().resultMs);
    QCOMPARE(find<QSpinBox>(&southTab, u"spnResultTime"_s)->value(),
             tallivo::ShowSettings().resultMs / 1000);
}

// "Slide folder..." and "Add slides..." in the Show tab reach the slide deck, and what it
// reads comes back to the tab's list; a file that is no picture is refused with a notice.
void TestShowStations::theShowTabChoosesTheSlides()
{
    StoreFixture fixture(false);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(u"slides"_s) && root.mkdir(u"elsewhere"_s));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(root.filePath(u"slides/welcome.png"_s)));
    QVERIFY(picture.save(root.filePath(u"elsewhere/sponsor.png"_s)));
    QFile text(root.filePath(u"elsewhere/notes.png"_s));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0);
    text.close();

    Station north(optionsFor(fixture, u"north"_s));
    tallivo::ShowView &tab = north.board.showDesk().view();
    const auto *list = find<QTableView>(&tab, u"tblSlides"_s);
    {
        OpenDialogAnswer answer(root.filePath(u"slides"_s));
        QTest::mouseClick(find<QPushButton>(&tab, u"btnSlideFolder"_s), Qt::LeftButton);
    }
    QVERIFY(
        QTest::qWaitFor([&] { return cells(list, 0) == QStringList{u"welcome.png"_s}; }, WaitMs));
    QCOMPARE(cells(list, 1), QStringList{u"64 × 48"_s});
    {
        OpenDialogAnswer answer(root.filePath(u"elsewhere/sponsor.png"_s));
        QTest::mouseClick(find<QPushButton>(&tab, u"btnAddSlides"_s), Qt::LeftButton);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cells(list, 0) == QStringList{u"sponsor.png"_s, u"welcome.png"_s};
        },
        WaitMs));
    {
        OpenDialogAnswer answer(root.filePath(u"elsewhere/notes.png"_s));
        QTest::mouseClick(find<QPushButton>(&tab, u"btnAddSlides"_s), Qt::LeftButton);
    }
    QMessageBox *notice = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w);
                    box && box->isVisible() && box->windowTitle() == u"Slides not added"_s)
                    notice = box;
            return notice != nullptr;
        },
        WaitMs));
    QVERIFY2(notice->text().startsWith(u"These pictures were not added:\nnotes.png: "_s),
             qPrintable(notice->text()));
    QVERIFY(!QFileInfo::exists(root.filePath(u"slides/notes.png"_s)));
    QTest::mouseClick(notice->button(QMessageBox::Ok), Qt::LeftButton);
}

QTEST_MAIN(TestShowStations)
#include "tst_show_stations.moc"
