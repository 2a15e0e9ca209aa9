/*
 * Drives the operator's entry window with typed fields and clicks, and checks what the audience
 * window then shows: captions, geometry, stacking, pictures and single pixels. init() builds a
 * fresh entry window for each test function and each data row, and cleanup() deletes it, so typed
 * fields and published captions do not carry over. A test usually fills fields with perform() or
 * typeInto(), publishes with an "update" action, and then reads the labels under ss() or a grabbed
 * picture measured by inkIn(). Tests that count warnings create their WarningWatcher before they
 * publish. The rows of update_data() double as worked examples of the scoring.
 */
#include "FrmEntry.h"
#include "Operator.h"
#include "ShapeWidget.h"
#include "WarningWatcher.h"

#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;

namespace {

using Captions = QMap<QString, QString>;

const QStringList PenaltyRows = {u"lblPenalties_Red"_s, u"lblPenaltiesSubT_Red"_s,
                                 u"lblPenalties_Blue"_s, u"lblPenaltiesSubT_Blue"_s};

// The face the audience window's "Times New Roman" is drawn in: itself where the system has
// it (Windows); otherwise its metric-compatible stand-in, Liberation Serif, which fontconfig
// substitutes on Linux and which is the one serif face the tests give Qt under Wine.
// What a box of a picture shows besides its background: how many pixels, where, how dark.
struct Ink
{
    // Stays 0 when the box holds nothing but background. The other fields then keep their starting
    // values, so onlyDarker is true with no ink at all; check pixels before trusting the rest.
    int pixels = 0;
    // A null rectangle until the first ink pixel, in the picture's coordinates rather than the
    // box's.
    QRect bounds;
    // Ranges from 0 for pure black to 765 for pure white. A plain red or blue panel has the sum
    // 255, so black text on it is what brings the value close to 0.
    int darkest = 3 * 255;  // the least sum of the three channels
    bool onlyDarker = true; // every pixel is the background darkened, never lightened
};

// Compares each pixel of the box with one flat background colour and gathers whatever differs. The
// match is exact, so the box must keep clear of neighbouring widgets and outlines, which would be
// counted as ink too. The box must also lie inside the picture.
Ink inkIn(const QImage &shot, const QRect &box, const QColor &background)
{
    Ink ink;
    // QRect's bottom() and right() are the last row and column inside the box, hence <= in both
    // loops: a box 48 high from y 520 is read from 520 to 567.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == background)
                continue;
            ++ink.pixels;
            // Uniting with a null rectangle gives the other one, so the first ink pixel sets the
            // bounds and later ones widen them.
            ink.bounds |= QRect(x, y, 1, 1);
            ink.darkest = std::min(ink.darkest, c.red() + c.green() + c.blue());
            // A channel may exceed the background by up to 8 and still count as darkened, which
            // absorbs rounding in blended glyph edges. On the red panel (255, 0, 0) the edge pixel
            // (128, 0, 0) passes, while (255, 40, 40) clears the flag.
            if (c.red() > background.red() + 8 || c.green() > background.green() + 8 ||
                c.blue() > background.blue() + 8)
                ink.onlyDarker = false;
        }
    }
    return ink;
}

// Gives the family name that initialCaptions() expects QFontInfo to report. QFontInfo names the
// font really used, not the one asked for, so the answer depends on the fonts installed where the
// test runs.
QString serifFace()
{
    return QFontDatabase::families().contains(u"Times New Roman"_s) ? u"Times New Roman"_s
                                                                    : u"Liberation Serif"_s;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with init() and cleanup() around
// each. A slot ending in _data fills the table for the slot of the same name and is not a test
// itself. Helpers must stay in the plain private section, or they would be run as tests too.
class TestDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void placedRightOfPrimaryAndHidden();
    void initialCaptions_data();
    void initialCaptions();
    void geometry_data();
    void geometry();
    void stackingOrder();
    void pictures();
    void showHideKeepsCaptionsAndFocus();
    void closeRequestHidesAndUnchecks();
    void update_data();
    void update();
    void publishWhileHidden();
    void publishTwiceChangesNothing();
    void accessKeysInTeamNumbers();
    void vanishedCaptionWarns();
    void publishedPictureShowsTheLayout();
    void makeReviewPictures();

private:
    // The audience window is reached through the entry window, so this pointer must not be kept
    // past cleanup() or a reset of m_frm.
    QWidget *ss() { return &m_frm->frmSecondaryScreen(); }
    QLabel *ssLabel(const QString &name) { return find<QLabel>(ss(), name); }
    void clickUpdate();
    Captions allCaptions();
    void comparePublicationWithScreen(const tallivo::Publication &publication);

    // Holds the window under test between init() and cleanup(); ss(), ssLabel() and clickUpdate()
    // all depend on it being set.
    std::unique_ptr<tallivo::FrmEntry> m_frm;
};

// The window is shown and exposed before it is made active, because the focus tests compare
// QApplication::activeWindow() with it. If the QVERIFY fails, Qt Test does not run the test
// function itself.
void TestDisplay::init()
{
    m_frm = std::make_unique<tallivo::FrmEntry>();
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
    QApplication::setActiveWindow(m_frm.get());
}

// Deletes the entry window after each test or row, which also ends any signal connection a test
// made to it.
void TestDisplay::cleanup()
{
    m_frm.reset();
}

// Publishes through the same "update" action that the data rows use, so tests written as code and
// tests written as rows take the same route.
void TestDisplay::clickUpdate()
{
    perform(m_frm.get(), u"update"_s);
}

// Takes a snapshot of the audience window as label name to drawn text, with " (hidden)" added for
// labels that are themselves hidden. isHidden() looks at the label's own state and not at its
// window's, so a snapshot taken while the window is hidden can equal one taken after it is shown.
// Objects named "img..." are left out, as they carry pictures and no caption.
Captions TestDisplay::allCaptions()
{
    Captions captions;
    const QList<QLabel *> labels = ss()->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (!label->objectName().startsWith(u"img"_s))
            captions[label->objectName()] =
                drawnText(label) + (label->isHidden() ? u" (hidden)"_s : QString());
    }
    return captions;
}

// Call it straight after a publish: it reads the entry fields and labels as they are now, so a
// field edited since then would no longer match. A failed comparison leaves this helper at once
// and marks the test as failed, but the calling test carries on.
void TestDisplay::comparePublicationWithScreen(const tallivo::Publication &p)
{
    // What was kept is what the audience reads, caption for caption, and what the operator
    // had typed, field for field.
    const auto drawnAs = [this](const QString &name) { return drawnText(ssLabel(name)); };
    // Reads the raw text of the entry field, so input such as "abc" or " 5" must have been kept
    // exactly as typed and not as a parsed number.
    const auto typed = [this](const QString &name) {
        return find<QLineEdit>(m_frm.get(), name)->text();
    };
    const auto checked = [this](const QString &name) {
        return find<QCheckBox>(m_frm.get(), name)->isChecked();
    };
    QCOMPARE(p.matchNum, drawnAs(u"lblMatchNum"_s));
    QCOMPARE(p.matchNo, typed(u"txtMatchNo"_s));
    // Both sides run through the same checks. The suffix completes each name, so "lblHang" becomes
    // lblHang_Red on the first pass, compared with p.red, and lblHang_Blue on the second, compared
    // with p.blue.
    for (const auto &[side, suffix] : {std::pair{&p.red, u"_Red"_s}, {&p.blue, u"_Blue"_s}}) {
        const std::pair<const QString *, QString> rows[] = {
            {&side->teamNo, u"lblTeamNo"_s},
            {&side->hang, u"lblHang"_s},
            {&side->hangSubT, u"lblHangSubT"_s},
            {&side->red, u"lblRed"_s},
            {&side->redSubT, u"lblRedSubT"_s},
            {&side->yellow, u"lblYellow"_s},
            {&side->yellowSubT, u"lblYellowSubT"_s},
            {&side->penalties, u"lblPenalties"_s},
            {&side->penaltiesSubT, u"lblPenaltiesSubT"_s},
            {&side->winningBonusSubT, u"lblWinningBonusSubT"_s},
            {&side->total, u"lblTotal"_s},
        };
        for (const auto &[kept, name] : rows)
            QCOMPARE(*kept, drawnAs(name + suffix));
        // Compares with the label's own hidden state, because isVisible() would be false for every
        // label while the audience window is not shown.
        QCOMPARE(side->penaltiesVisible, !ssLabel(u"lblPenalties"_s + suffix)->isHidden());
        const std::pair<const QString *, QString> fields[] = {
            {&side->teamNo1, u"txtTeamNo1"_s},          {&side->teamNo2, u"txtTeamNo2"_s},
            {&side->yellowCount, u"txtYellow"_s},       {&side->redCount, u"txtRed"_s},
            {&side->penaltiesCount, u"txtPenalties"_s},
        };
        for (const auto &[kept, name] : fields)
            QCOMPARE(*kept, typed(name + suffix));
        QCOMPARE(side->hang1, checked(u"chkHang1"_s + suffix));
        QCOMPARE(side->hang2, checked(u"chkHang2"_s + suffix));
    }
    QCOMPARE(p.publishedAt.timeSpec(), Qt::UTC);
    // Writing to JSON and reading back must give an equal publication. The expected value is
    // wrapped in std::optional, so an empty result from the reader counts as a mismatch.
    QCOMPARE(tallivo::publicationFromJson(tallivo::toJson(p)), std::optional(p));
}

// Checks the window before anything is published, then shows it once to see where it lands.
void TestDisplay::placedRightOfPrimaryAndHidden()
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // The window is the size of the primary screen and starts one screen width to the right: on a
    // 1024 x 768 primary screen it is at (1024, 0), 1024 x 768.
    QCOMPARE(ss()->geometry(), QRect(primary.width(), 0, primary.width(), primary.height()));
    QVERIFY(!ss()->isVisible());
    QCOMPARE(ss()->objectName(), u"frmSecondaryScreen"_s);
    QCOMPARE(ss()->windowTitle(), u"Secondary Screen"_s);
    QVERIFY(ss()->windowFlags() & Qt::FramelessWindowHint);
    // The type has to be masked out and compared as a whole. Qt::Tool shares bits with other
    // window types, Qt::Dialog among them, so a plain & test would pass for those too.
    QVERIFY((ss()->windowFlags() & Qt::WindowType_Mask) == Qt::Tool); // no task-bar entry
    QCOMPARE(ss()->palette().color(QPalette::Window), QColor(0, 0, 0));

    // Shown, it covers the second monitor from its left edge, or nothing visible at all.
    click(find<QCheckBox>(m_frm.get(), u"chkShowSS"_s));
    QVERIFY(ss()->isVisible());
    const QList<QScreen *> screens = QGuiApplication::screens();
    // screenAt() returns null when no screen holds the point. That is the expected answer with a
    // single monitor, as the window then starts just past its right edge.
    QScreen *under = QGuiApplication::screenAt(ss()->geometry().topLeft());
    if (screens.size() > 1) {
        QCOMPARE(under, screens.at(1));
        QCOMPARE(ss()->x(), screens.at(1)->geometry().x());
    } else {
        QCOMPARE(under, nullptr);
    }
}

// Lists the captions the window starts with, before the first publish. They are fixed texts and
// not results: Hanging X 2 stands beside "= 0" for Red, and the match number reads 99, though an
// untouched form publishes Match 1. The last column is the label's own hidden state, true for the
// four penalty labels.
void TestDisplay::initialCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hidden");
    const QList<std::tuple<QString, QString, bool>> rows = {
        {u"lblMatchNum"_s, u"Match 99"_s, false},
        {u"lblTeamNo_Red"_s, u"999"_s, false},
        {u"lblTeamNo_Blue"_s, u"999"_s, false},
        {u"lblTeams_Red"_s, u"Teams"_s, false},
        {u"lblTeams_Blue"_s, u"Teams"_s, false},
        {u"lblHang_Blue"_s, u"Hanging X 1"_s, false},
        {u"lblHang_Red"_s, u"Hanging X 2"_s, false},
        {u"lblRed_Red"_s, u"0 X 3"_s, false},
        {u"lblRed_Blue"_s, u"0 X 3"_s, false},
        {u"lblYellow_Red"_s, u"0 X 1"_s, false},
        {u"lblYellow_Blue"_s, u"0 X 1"_s, false},
        {u"lblRedSubT_Red"_s, u"= 0"_s, false},
        {u"lblRedSubT_Blue"_s, u"= 0"_s, false},
        {u"lblYellowSubT_Red"_s, u"= 0"_s, false},
        {u"lblYellowSubT_Blue"_s, u"= 0"_s, false},
        {u"lblHangSubT_Red"_s, u"= 0"_s, false},
        {u"lblHangSubT_Blue"_s, u"= 0"_s, false},
        {u"lblWinningBonus_Red"_s, u"Winning Bonus"_s, false},
        {u"lblWinningBonus_Blue"_s, u"Winning Bonus"_s, false},
        {u"lblWinningBonusSubT_Red"_s, u"= 0"_s, false},
        {u"lblWinningBonusSubT_Blue"_s, u"= 0"_s, false},
        {u"lblTotalDesc_Red"_s, u"TOTAL"_s, false},
        {u"lblTotalDesc_Blue"_s, u"TOTAL"_s, false},
        {u"lblTotal_Red"_s, u"0"_s, false},
        {u"lblTotal_Blue"_s, u"0"_s, false},
        {u"lblPenalties_Red"_s, u"Penalties"_s, true},
        {u"lblPenalties_Blue"_s, u"Penalties"_s, true},
        {u"lblPenaltiesSubT_Red"_s, u"= 0"_s, true},
        {u"lblPenaltiesSubT_Blue"_s, u"= 0"_s, true},
    };
    for (const auto &[name, text, hidden] : rows)
        QTest::newRow(qPrintable(name)) << name << text << hidden;
}

void TestDisplay::initialCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, hidden);
    // The row gives the object name, so a renamed label has to be renamed here and in the geometry
    // and stacking tables as well.
    QLabel *label = ssLabel(name);
    QCOMPARE(drawnText(label), text);
    // A screen reader reads the caption as it is drawn.
    QCOMPARE(spoken(label), text);
    QCOMPARE(label->isHidden(), hidden);
    QCOMPARE(QFontInfo(label->font()).family(), serifFace());
    QVERIFY(!label->font().bold() && !label->font().italic() && !label->font().underline());
}

// Rectangles are x, y, width, height inside the audience window. The two halves are not exact
// mirrors: the yellow captions stand at y 336 for Red and 328 for Blue, and lblHang_Blue is 321
// wide against 329. Such differences are part of the expected layout, so do not even them out.
// shpRed and shpRoundedMatchBox begin above the window's top edge.
void TestDisplay::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("shpRed") << u"shpRed"_s << QRect(0, -8, 512, 776);
    QTest::newRow("lblTeamNo_Red") << u"lblTeamNo_Red"_s << QRect(40, 72, 337, 65);
    QTest::newRow("lblTeams_Red") << u"lblTeams_Red"_s << QRect(128, 16, 161, 49);
    QTest::newRow("shpBlue") << u"shpBlue"_s << QRect(512, 0, 512, 769);
    QTest::newRow("lblTeamNo_Blue") << u"lblTeamNo_Blue"_s << QRect(600, 72, 337, 65);
    QTest::newRow("lblTeams_Blue") << u"lblTeams_Blue"_s << QRect(688, 16, 161, 49);
    QTest::newRow("imgRedBall_Red") << u"imgRedBall_Red"_s << QRect(16, 136, 129, 137);
    QTest::newRow("lblRed_Red") << u"lblRed_Red"_s << QRect(152, 168, 185, 57);
    QTest::newRow("lblRedSubT_Red") << u"lblRedSubT_Red"_s << QRect(352, 168, 145, 57);
    QTest::newRow("imgYellowBall_Red") << u"imgYellowBall_Red"_s << QRect(16, 288, 129, 137);
    QTest::newRow("lblYellow_Red") << u"lblYellow_Red"_s << QRect(160, 336, 185, 57);
    QTest::newRow("lblYellowSubT_Red") << u"lblYellowSubT_Red"_s << QRect(352, 336, 145, 57);
    QTest::newRow("lblHang_Red") << u"lblHang_Red"_s << QRect(16, 448, 329, 65);
    QTest::newRow("lblHangSubT_Red") << u"lblHangSubT_Red"_s << QRect(352, 448, 145, 57);
    QTest::newRow("lblPenaltiesSubT_Red") << u"lblPenaltiesSubT_Red"_s << QRect(352, 512, 145, 57);
    QTest::newRow("lblPenalties_Red") << u"lblPenalties_Red"_s << QRect(16, 512, 185, 57);
    QTest::newRow("lblTotalDesc_Red") << u"lblTotalDesc_Red"_s << QRect(40, 680, 225, 65);
    QTest::newRow("lblTotal_Red") << u"lblTotal_Red"_s << QRect(248, 680, 177, 57);
    QTest::newRow("lblWinningBonus_Red") << u"lblWinningBonus_Red"_s << QRect(16, 576, 345, 57);
    QTest::newRow("lblWinningBonusSubT_Red")
        << u"lblWinningBonusSubT_Red"_s << QRect(352, 576, 145, 57);
    QTest::newRow("lblWinningBonusSubT_Blue")
        << u"lblWinningBonusSubT_Blue"_s << QRect(872, 576, 145, 57);
    QTest::newRow("lblWinningBonus_Blue") << u"lblWinningBonus_Blue"_s << QRect(536, 576, 345, 57);
    QTest::newRow("lblTotal_Blue") << u"lblTotal_Blue"_s << QRect(768, 680, 177, 57);
    QTest::newRow("lblTotalDesc_Blue") << u"lblTotalDesc_Blue"_s << QRect(560, 680, 225, 65);
    QTest::newRow("lblPenaltiesSubT_Blue")
        << u"lblPenaltiesSubT_Blue"_s << QRect(872, 512, 145, 57);
    QTest::newRow("lblPenalties_Blue") << u"lblPenalties_Blue"_s << QRect(536, 512, 185, 57);
    QTest::newRow("lblHangSubT_Blue") << u"lblHangSubT_Blue"_s << QRect(872, 448, 145, 57);
    QTest::newRow("lblHang_Blue") << u"lblHang_Blue"_s << QRect(536, 448, 321, 65);
    QTest::newRow("lblYellowSubT_Blue") << u"lblYellowSubT_Blue"_s << QRect(872, 328, 145, 57);
    QTest::newRow("lblYellow_Blue") << u"lblYellow_Blue"_s << QRect(680, 328, 185, 57);
    QTest::newRow("imgYellowBall_Blue") << u"imgYellowBall_Blue"_s << QRect(536, 288, 137, 137);
    QTest::newRow("lblRedSubT_Blue") << u"lblRedSubT_Blue"_s << QRect(872, 168, 145, 57);
    QTest::newRow("lblRed_Blue") << u"lblRed_Blue"_s << QRect(672, 168, 185, 57);
    QTest::newRow("imgRedBall_Blue") << u"imgRedBall_Blue"_s << QRect(536, 136, 129, 137);
    QTest::newRow("shpRoundedMatchBox") << u"shpRoundedMatchBox"_s << QRect(384, -16, 257, 89);
    QTest::newRow("lnEquals_Red") << u"lnEquals_Red"_s << QRect(32, 654, 416, 4);
    QTest::newRow("lnEquals_Blue") << u"lnEquals_Blue"_s << QRect(552, 654, 416, 4);
}

void TestDisplay::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    QCOMPARE(find<QWidget>(ss(), name)->geometry(), pixels);
}

// Relies on Qt keeping sibling widgets in their parent's child list from bottom to top, so
// creating or raising a widget in another order changes the result. Children that are not widgets
// take no part in stacking and are skipped.
void TestDisplay::stackingOrder()
{
    // Bottom first; the match number is on top of everything.
    const QStringList expected = {u"shpRed"_s,
                                  u"lblTeamNo_Red"_s,
                                  u"lblTeams_Red"_s,
                                  u"shpBlue"_s,
                                  u"lblTeamNo_Blue"_s,
                                  u"lblTeams_Blue"_s,
                                  u"imgRedBall_Red"_s,
                                  u"lblRed_Red"_s,
                                  u"lblRedSubT_Red"_s,
                                  u"imgYellowBall_Red"_s,
                                  u"lblYellow_Red"_s,
                                  u"lblYellowSubT_Red"_s,
                                  u"lblHang_Red"_s,
                                  u"lblHangSubT_Red"_s,
                                  u"lblPenaltiesSubT_Red"_s,
                                  u"lblPenalties_Red"_s,
                                  u"lnEquals_Red"_s,
                                  u"lblTotalDesc_Red"_s,
                                  u"lblTotal_Red"_s,
                                  u"lblWinningBonus_Red"_s,
                                  u"lblWinningBonusSubT_Red"_s,
                                  u"lblWinningBonusSubT_Blue"_s,
                                  u"lblWinningBonus_Blue"_s,
                                  u"lblTotal_Blue"_s,
                                  u"lblTotalDesc_Blue"_s,
                                  u"lnEquals_Blue"_s,
                                  u"lblPenaltiesSubT_Blue"_s,
                                  u"lblPenalties_Blue"_s,
                                  u"lblHangSubT_Blue"_s,
                                  u"lblHang_Blue"_s,
                                  u"lblYellowSubT_Blue"_s,
                                  u"lblYellow_Blue"_s,
                                  u"imgYellowBall_Blue"_s,
                                  u"lblRedSubT_Blue"_s,
                                  u"lblRed_Blue"_s,
                                  u"imgRedBall_Blue"_s,
                                  u"shpRoundedMatchBox"_s,
                                  u"lblMatchNum"_s};
    QStringList actual;
    const QObjectList children = ss()->children();
    for (const QObject *child : children) {
        if (child->isWidgetType())
            actual << child->objectName();
    }
    QCOMPARE(actual, expected);
}

// Checks the pictures both as loaded and as drawn. grab() renders the window without showing it,
// so this test never ticks chkShowSS.
void TestDisplay::pictures()
{
    // Each ball is one of the program's own pictures, stretched over its whole box, with
    // the side's panel showing through where the picture is transparent.
    using platform::PictureWidget;
    QCOMPARE(find<PictureWidget>(ss(), u"imgRedBall_Red"_s)->pixmap().size(), QSize(185, 185));
    QCOMPARE(find<PictureWidget>(ss(), u"imgYellowBall_Blue"_s)->pixmap().size(), QSize(176, 176));
    const QImage shot = ss()->grab(QRect(0, 0, 1024, 768)).toImage();
    const QColor panelRed(255, 0, 0), panelBlue(0, 0, 255);
    const QList<std::tuple<QString, QColor, bool>> pictures = {
        {u"imgRedBall_Red"_s, panelRed, true},
        {u"imgRedBall_Blue"_s, panelBlue, true},
        {u"imgYellowBall_Red"_s, panelRed, false},
        {u"imgYellowBall_Blue"_s, panelBlue, false}};
    for (const auto &[name, panel, redBall] : pictures) {
        const QRect box = find<QWidget>(ss(), name)->geometry();
        // One pixel in from two opposite corners lies outside the round ball, so the panel colour
        // must show there. For imgRedBall_Red, at (16, 136) and 129 x 137, these are the pixels
        // (17, 137) and (143, 271).
        QCOMPARE(shot.pixelColor(box.topLeft() + QPoint(1, 1)), panel);
        QCOMPARE(shot.pixelColor(box.bottomRight() - QPoint(1, 1)), panel);
        // Stretched, the ball reaches the middle of each edge of its box.
        for (const QPoint inside : {box.center(), QPoint(box.center().x(), box.top() + 3),
                                    QPoint(box.left() + 3, box.center().y())}) {
            const QColor c = shot.pixelColor(inside);
            // Needed before the colour test below: the red panel (255, 0, 0) would itself pass as
            // a red ball, so a missing picture on Red's side would go unnoticed.
            QVERIFY2(c != panel, qPrintable(name));
            if (redBall)
                QVERIFY2(c.red() > 2 * c.green() && c.blue() < 100, qPrintable(name));
            else
                QVERIFY2(c.red() > 100 && c.green() > 80 && c.blue() < c.green() / 2,
                         qPrintable(name));
        }
    }

    // The match number stays anchored at its left and top edges, sized to its text.
    QLabel *match = ssLabel(u"lblMatchNum"_s);
    // The size that fits the starting caption. After the longer "Match 12345" is published, the
    // position must stay the same while the width grows beyond 204.
    QCOMPARE(match->geometry(), QRect(408, 0, 204, 61));
    perform(m_frm.get(), u"txtMatchNo=12345"_s);
    perform(m_frm.get(), u"update"_s);
    QCOMPARE(match->pos(), QPoint(408, 0));
    QCOMPARE(match->size(), match->sizeHint());
    QVERIFY(match->width() > 204);
    QVERIFY(match->autoFillBackground());
    QCOMPARE(match->palette().color(QPalette::Window), QColor(255, 255, 255));
}

// Publishes before the window has ever been shown, then shows, hides and shows it again. The
// snapshot taken after the publish must survive all of that unchanged.
void TestDisplay::showHideKeepsCaptionsAndFocus()
{
    QCheckBox *show = find<QCheckBox>(m_frm.get(), u"chkShowSS"_s);
    typeInto(find<QLineEdit>(m_frm.get(), u"txtRed_Blue"_s), u"4"_s);
    clickUpdate();
    const Captions published = allCaptions();

    click(show);
    QVERIFY(ss()->isVisible());
    // Showing it never takes the keyboard from the operator.
    QCOMPARE(QApplication::activeWindow(), m_frm.get());
    QCOMPARE(QApplication::focusWidget(), show);
    click(show);
    QVERIFY(!ss()->isVisible());
    click(show);
    QVERIFY(ss()->isVisible());
    QCOMPARE(allCaptions(), published);
    QCOMPARE(drawnText(ssLabel(u"lblRed_Blue"_s)), u"4 X 3"_s);

    // Publishing to the shown window, warning included, leaves the keyboard with the
    // operator: the next keys go on into the entry window.
    WarningWatcher watcher;
    // An empty ball count makes the publish warn, so the focus is checked after a warning as well
    // as after an ordinary publish.
    perform(m_frm.get(), u"txtYellow_Red="_s);
    clickUpdate();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(QApplication::activeWindow(), m_frm.get());
    QLineEdit *yellow = find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s);
    yellow->setFocus();
    // The key goes to whatever widget holds the focus and not to the field by name, so the test
    // fails if the keyboard has moved to another window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    QCOMPARE(yellow->text(), u"7"_s);
}

void TestDisplay::closeRequestHidesAndUnchecks()
{
    QCheckBox *show = find<QCheckBox>(m_frm.get(), u"chkShowSS"_s);
    click(show);
    QVERIFY(ss()->isVisible());
    // close() returns false when the window refuses the close event. The window must nevertheless
    // be hidden and the check box cleared, as though the operator had unticked it.
    QVERIFY(!ss()->close());
    QVERIFY(!ss()->isVisible());
    QVERIFY(!show->isChecked());
    QVERIFY(m_frm->isVisible());
    // One click has to bring the window back. If the box had stayed ticked after the close, this
    // click would only untick it.
    click(show);
    QVERIFY(ss()->isVisible());
}

// Each row lists actions, the captions to look at, and the number of warnings over all its
// publishes. Red balls count 3, yellow 1 and hangs 5 each, and a side's own penalties are taken
// off. The higher result earns a bonus of 10, equal results earn 5 each. A row must end with
// "update", since update() compares the last publication with the fields and labels as they stand
// at the end.
void TestDisplay::update_data()
{
    // Actions as in the entry tests, with "update" for a click of the publish button.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<Captions>("expected");
    QTest::addColumn<int>("warnings");

    // Red has 3 x 3 = 9, 2 x 1 = 2 and 2 x 5 = 10, together 21; Blue has 0, so Red gains 10 and
    // totals 31. Match 1 and team 58 come from fields the row leaves untouched.
    QTest::newRow("worked example")
        << QStringList{u"txtYellow_Red=2"_s, u"txtRed_Red=3"_s, u"click:chkHang1_Red"_s,
                       u"click:chkHang2_Red"_s, u"update"_s}
        << Captions{{u"lblRed_Red"_s, u"3 X 3"_s},
                    {u"lblRedSubT_Red"_s, u"= 9"_s},
                    {u"lblYellow_Red"_s, u"2 X 1"_s},
                    {u"lblYellowSubT_Red"_s, u"= 2"_s},
                    {u"lblHang_Red"_s, u"Hanging X 2"_s},
                    {u"lblHangSubT_Red"_s, u"= 10"_s},
                    {u"lblPenalties_Red"_s, u"Penalties (hidden)"_s},
                    {u"lblPenaltiesSubT_Red"_s, u"= 0 (hidden)"_s},
                    {u"lblWinningBonusSubT_Red"_s, u"= 10"_s},
                    {u"lblTotal_Red"_s, u"31"_s},
                    {u"lblRed_Blue"_s, u"0 X 3"_s},
                    {u"lblRedSubT_Blue"_s, u"= 0"_s},
                    {u"lblYellow_Blue"_s, u"0 X 1"_s},
                    {u"lblYellowSubT_Blue"_s, u"= 0"_s},
                    {u"lblHang_Blue"_s, u"Hanging X 0"_s},
                    {u"lblHangSubT_Blue"_s, u"= 0"_s},
                    {u"lblPenalties_Blue"_s, u"Penalties (hidden)"_s},
                    {u"lblWinningBonusSubT_Blue"_s, u"= 0"_s},
                    {u"lblTotal_Blue"_s, u"0"_s},
                    {u"lblMatchNum"_s, u"Match 1"_s},
                    {u"lblTeamNo_Red"_s, u"58 & 58"_s}}
        << 0;
    QTest::newRow("one hang box") << QStringList{u"click:chkHang2_Blue"_s, u"update"_s}
                                  << Captions{{u"lblHang_Blue"_s, u"Hanging X 1"_s},
                                              {u"lblHangSubT_Blue"_s, u"= 5"_s},
                                              {u"lblHang_Red"_s, u"Hanging X 0"_s},
                                              {u"lblWinningBonusSubT_Blue"_s, u"= 10"_s},
                                              {u"lblTotal_Blue"_s, u"15"_s}}
                                  << 0;
    // Both sides reach 3 x 3 = 9, so each gets 5 and totals 14.
    QTest::newRow("equal subtotals")
        << QStringList{u"txtRed_Red=3"_s, u"txtRed_Blue=3"_s, u"update"_s}
        << Captions{{u"lblWinningBonusSubT_Red"_s, u"= 5"_s},
                    {u"lblWinningBonusSubT_Blue"_s, u"= 5"_s},
                    {u"lblTotal_Red"_s, u"14"_s},
                    {u"lblTotal_Blue"_s, u"14"_s}}
        << 0;
    // Red's penalties come off Red's own score: 10 - 5 = 5, still ahead of Blue's 0, so 5 + 10 =
    // 15.
    QTest::newRow("penalties shown")
        << QStringList{u"txtYellow_Red=10"_s, u"txtPenalties_Red=5"_s, u"update"_s}
        << Captions{{u"lblPenalties_Red"_s, u"Penalties"_s},
                    {u"lblPenaltiesSubT_Red"_s, u"= 5"_s},
                    {u"lblPenalties_Blue"_s, u"Penalties (hidden)"_s},
                    {u"lblPenaltiesSubT_Blue"_s, u"= 0 (hidden)"_s},
                    {u"lblTotal_Red"_s, u"15"_s}}
        << 0;
    // Taking off -2 adds 2, so Red leads 2 to 0 and totals 12. This shows that penalties count
    // before the winner is decided; otherwise both sides would tie and get 5 each. The row stays
    // hidden although its caption is still written.
    QTest::newRow("negative penalty hidden")
        << QStringList{u"txtPenalties_Red=-2"_s, u"update"_s}
        << Captions{{u"lblPenalties_Red"_s, u"Penalties (hidden)"_s},
                    {u"lblPenaltiesSubT_Red"_s, u"= -2 (hidden)"_s},
                    {u"lblTotal_Red"_s, u"12"_s},
                    {u"lblTotal_Blue"_s, u"0"_s}}
        << 0;
    // The typed blank is kept, giving two spaces after the equals sign, while the number is read
    // as 5. Blue ends at -5 and Red wins with 0 + 10.
    QTest::newRow("penalty shown as typed") << QStringList{u"txtPenalties_Blue= 5"_s, u"update"_s}
                                            << Captions{{u"lblPenalties_Blue"_s, u"Penalties"_s},
                                                        {u"lblPenaltiesSubT_Blue"_s, u"=  5"_s},
                                                        {u"lblTotal_Blue"_s, u"-5"_s},
                                                        {u"lblTotal_Red"_s, u"10"_s}}
                                            << 0;
    // The first publish leaves "= 6". In the second, "abc" reaches the count caption but the
    // subtotal cannot be worked out, so the old "= 6" stays. Red then counts as 0, which ties with
    // Blue and gives 5 each. Only the second publish warns.
    QTest::newRow("letters in red balls")
        << QStringList{u"txtRed_Red=2"_s, u"update"_s, u"txtRed_Red=abc"_s, u"update"_s}
        << Captions{{u"lblRed_Red"_s, u"abc X 3"_s},
                    {u"lblRedSubT_Red"_s, u"= 6"_s},
                    {u"lblWinningBonusSubT_Red"_s, u"= 5"_s},
                    {u"lblWinningBonusSubT_Blue"_s, u"= 5"_s},
                    {u"lblTotal_Red"_s, u"5"_s},
                    {u"lblTotal_Blue"_s, u"5"_s}}
        << 1;
    // An empty field shows the penalty row with nothing after the equals sign and causes one
    // warning. Blue still counts as 0, so Red wins with 3 + 10 = 13.
    QTest::newRow("empty penalty field")
        << QStringList{u"txtYellow_Red=3"_s, u"txtPenalties_Blue="_s, u"update"_s}
        << Captions{{u"lblPenalties_Blue"_s, u"Penalties"_s},
                    {u"lblPenaltiesSubT_Blue"_s, u"= "_s},
                    {u"lblWinningBonusSubT_Red"_s, u"= 10"_s},
                    {u"lblTotal_Red"_s, u"13"_s},
                    {u"lblTotal_Blue"_s, u"0"_s}}
        << 1;
    // 715827883 x 3 = 2147483649, just past the largest 32-bit signed value, 2147483647. The
    // subtotal keeps its starting "= 0", Red counts as 0, and the tie gives 5.
    QTest::newRow("overflowing red count") << QStringList{u"txtRed_Red=715827883"_s, u"update"_s}
                                           << Captions{{u"lblRed_Red"_s, u"715827883 X 3"_s},
                                                       {u"lblRedSubT_Red"_s, u"= 0"_s},
                                                       {u"lblTotal_Red"_s, u"5"_s}}
                                           << 1;
    // 715827879 x 3 = 2147483637, and the bonus of 10 brings the total to exactly 2147483647. One
    // ball more would still fit as a subtotal but not as a total.
    QTest::newRow("largest red count that fits")
        << QStringList{u"txtRed_Blue=715827879"_s, u"update"_s}
        << Captions{{u"lblRedSubT_Blue"_s, u"= 2147483637"_s},
                    {u"lblTotal_Blue"_s, u"2147483647"_s},
                    {u"lblTotal_Red"_s, u"0"_s}}
        << 0;
    // Markup typed as a team number must appear letter for letter and not turn the 3 bold. The 58
    // is the second Blue field, left as it was.
    QTest::newRow("match and team numbers")
        << QStringList{u"txtMatchNo=7"_s, u"txtTeamNo1_Red=1"_s, u"txtTeamNo2_Red=2"_s,
                       u"txtTeamNo1_Blue=<b>3</b>"_s, u"update"_s}
        << Captions{{u"lblMatchNum"_s, u"Match 7"_s},
                    {u"lblTeamNo_Red"_s, u"1 & 2"_s},
                    {u"lblTeamNo_Blue"_s, u"<b>3</b> & 58"_s}}
        << 0;
}

// Runs one row's actions, then checks the publications sent, the captions drawn and the warnings
// raised.
void TestDisplay::update()
{
    QFETCH(QStringList, actions);
    QFETCH(Captions, expected);
    QFETCH(int, warnings);
    WarningWatcher watcher;
    QList<tallivo::Publication> published;
    QList<bool> beforeWarning;
    // The signal must arrive before the warning box opens, so each call notes whether a modal
    // window is up. The lambda fills local lists, and the connection lasts until cleanup() deletes
    // the window, so nothing may publish after this function returns.
    connect(m_frm.get(), &tallivo::FrmEntry::published, this, [&](const tallivo::Publication &p) {
        published << p;
        beforeWarning << !QApplication::activeModalWidget();
    });
    for (const QString &action : actions)
        perform(m_frm.get(), action);

    // One publication is expected for each "update", including those that warn. last() below needs
    // at least one, so a row without "update" cannot be used here.
    QCOMPARE(published.size(), actions.count(u"update"_s));
    comparePublicationWithScreen(published.last());
    // Looks at the last publication alone. In a row with several updates, the warning has to come
    // from the last one.
    QCOMPARE(published.last().warned, warnings > 0);
    QVERIFY(!beforeWarning.contains(false));

    const Captions shown = allCaptions();
    // Only the captions named in the row are compared. A name missing from the window gives an
    // empty string and so fails against any text.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(shown.value(it.key()), it.value());
    QTEST(int(watcher.seen.size()), "warnings");
    for (const SeenWarning &warning : watcher.seen) {
        QCOMPARE(warning.title, u"Error"_s);
        QCOMPARE(warning.text, u"Couldn't calculate score. Check all fields."_s);
        QCOMPARE(warning.icon, QMessageBox::Warning);
        QCOMPARE(warning.buttons, QStringList{u"OK"_s});
        QVERIFY(warning.modal);
        QCOMPARE(warning.owner, m_frm.get());
    }
}

// A publish while the window is hidden must write the labels all the same, so they are right once
// it is shown. Blue's 8 yellow balls and the bonus of 10 make 18.
void TestDisplay::publishWhileHidden()
{
    WarningWatcher watcher;
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Blue"_s), u"8"_s);
    clickUpdate();
    QVERIFY(watcher.seen.isEmpty());
    QVERIFY(!ss()->isVisible());
    click(find<QCheckBox>(m_frm.get(), u"chkShowSS"_s));
    QVERIFY(ss()->isVisible());
    QCOMPARE(drawnText(ssLabel(u"lblYellow_Blue"_s)), u"8 X 1"_s);
    QCOMPARE(drawnText(ssLabel(u"lblTotal_Blue"_s)), u"18"_s);
}

// The fields are unchanged between the two publishes, so the second must work everything out anew.
// A bonus or penalty added on top of the earlier total would show up as a different snapshot.
void TestDisplay::publishTwiceChangesNothing()
{
    WarningWatcher watcher;
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s), u"5"_s);
    typeInto(find<QLineEdit>(m_frm.get(), u"txtPenalties_Blue"_s), u"2"_s);
    clickUpdate();
    const Captions first = allCaptions();
    clickUpdate();
    QCOMPARE(allCaptions(), first);
    QVERIFY(watcher.seen.isEmpty());
}

void TestDisplay::accessKeysInTeamNumbers()
{
    // A single "&" typed by the operator marks an access key: not shown, next one underlined.
    typeInto(find<QLineEdit>(m_frm.get(), u"txtTeamNo1_Red"_s), u"A&B"_s);
    typeInto(find<QLineEdit>(m_frm.get(), u"txtTeamNo2_Red"_s), u"C  D"_s);
    clickUpdate();
    QLabel *teams = ssLabel(u"lblTeamNo_Red"_s);
    QCOMPARE(drawnText(teams), u"AB & C  D"_s);
    QCOMPARE(spoken(teams), u"AB & C  D"_s);
    // Rich text carries the underline, so text() holds markup here. That is why the captions are
    // compared through drawnText() and spoken(), with the double space in "C  D" preserved.
    QCOMPARE(teams->textFormat(), Qt::RichText);
    QVERIFY(teams->text().contains(u"<u>B</u>"_s));
}

void TestDisplay::vanishedCaptionWarns()
{
    // A caption the platform can no longer write is a failed step of the publish.
    WarningWatcher watcher;
    // Deleting the label also takes it out of the window's children.
    // comparePublicationWithScreen() cannot be used after this, because it looks the same label
    // up.
    delete ssLabel(u"lblYellowSubT_Blue"_s);
    clickUpdate();
    QCOMPARE(watcher.seen.size(), 1);
    // The publish goes on past the failed step: the total is still written, and two empty scores
    // tie at 5 each.
    QCOMPARE(drawnText(ssLabel(u"lblTotal_Blue"_s)), u"5"_s);
}

void TestDisplay::publishedPictureShowsTheLayout()
{
    // The audience window as drawn, held against its layout: Red yellow 2, red 3, both
    // hangs, no penalties; Blue penalties 4.
    for (const QString &action : {u"txtYellow_Red=2"_s, u"txtRed_Red=3"_s, u"click:chkHang1_Red"_s,
                                  u"click:chkHang2_Red"_s, u"txtPenalties_Blue=4"_s, u"update"_s})
        perform(m_frm.get(), action);
    // Format_RGB32 has no transparency, so pixels can be compared with opaque colours. The size
    // check after it makes sure that one picture pixel is one window pixel, on which every
    // coordinate below depends.
    const QImage shot = ss()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), ss()->size());
    const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0), white(255, 255, 255);
    // The colour scheme's line and window colours, in the picture's own colour form.
    const QColor line(QApplication::palette().color(QPalette::WindowText).rgb());
    const QColor base(QApplication::palette().color(QPalette::Base).rgb());
    const auto at = [&shot](int x, int y) { return shot.pixelColor(x, y); };

    // Beyond the 1024 x 768 design area the black background shows, right and below.
    for (int y = 0; y < shot.height(); y += 5)
        for (int x = 1025; x < shot.width(); x += 5)
            QVERIFY2(at(x, y) == black, qPrintable(u"%1,%2"_s.arg(x).arg(y)));
    // Starts at 770 because shpBlue is 769 pixels high, so row 768 still belongs to its outline.
    // On a 768-pixel-high window the loop has nothing to check.
    for (int y = 770; y < shot.height(); y += 3)
        for (int x = 0; x < 1024; x += 5)
            QVERIFY2(at(x, y) == black, qPrintable(u"%1,%2"_s.arg(x).arg(y)));

    // Solid halves, each with a 1-pixel outline in the line colour.
    QCOMPARE(at(8, 760), red);
    QCOMPARE(at(1016, 760), blue);
    QCOMPARE(at(511, 760), line); // shpRed's right edge
    QCOMPARE(at(510, 760), red);
    QCOMPARE(at(512, 760), line); // shpBlue's left edge
    QCOMPARE(at(513, 760), blue);
    // Row 768 exists only in a taller window; reading it from a picture 768 high would be outside
    // the image.
    if (shot.height() > 768) {
        QCOMPARE(at(1016, 768), line); // shpBlue's bottom edge, 769 pixels high
        QCOMPARE(at(1016, 767), blue);
    }

    // A hidden row shows nothing but its panel; a shown one is drawn.
    QCOMPARE(inkIn(shot, QRect(16, 520, 481, 48), red).pixels, 0);
    QVERIFY(inkIn(shot, QRect(536, 520, 185, 48), blue).pixels > 100);
    QVERIFY(inkIn(shot, QRect(872, 520, 145, 48), blue).pixels > 50);

    // Captions in black on their transparent labels: the panel only darkened, to black.
    const QList<std::tuple<QString, QRect, QColor>> captions = {
        {u"red team numbers"_s, QRect(40, 75, 337, 58), red},
        {u"blue team numbers"_s, QRect(600, 75, 337, 58), blue},
        {u"red total"_s, QRect(248, 680, 177, 57), red},
        {u"blue total"_s, QRect(768, 680, 177, 57), blue},
        {u"red hang row"_s, QRect(16, 448, 329, 56), red},
        {u"blue winning bonus"_s, QRect(872, 576, 145, 57), blue}};
    // The team number boxes cover rows 75 to 132 instead of the whole label: the rounded match box
    // reaches row 72 and overlaps Blue's label, and the ball pictures begin at 136. The pixel
    // count is checked first, since the other two results mean little without ink.
    for (const auto &[what, box, panel] : captions) {
        const Ink ink = inkIn(shot, box, panel);
        QVERIFY2(ink.pixels > 50, qPrintable(what));
        QVERIFY2(ink.onlyDarker, qPrintable(what + u" is not drawn in black on its panel"_s));
        QVERIFY2(ink.darkest < 60, qPrintable(what + u" has no black in it"_s));
    }

    // Team numbers centred; totals right-aligned; every other caption left-aligned.
    for (const auto &[box, panel] :
         {std::pair{QRect(40, 75, 337, 58), red}, std::pair{QRect(600, 75, 337, 58), blue}}) {
        const QRect ink = inkIn(shot, box, panel).bounds;
        // Red's box has its centre at x 208 and Blue's at x 768. Two pixels are allowed, as glyphs
        // rarely fill their advance widths evenly.
        QVERIFY2(std::abs(ink.center().x() - box.center().x()) <= 2,
                 qPrintable(u"team numbers' ink %1-%2 in a box centred at %3"_s.arg(ink.left())
                                .arg(ink.right())
                                .arg(box.center().x())));
    }
    for (const auto &[box, panel] :
         {std::pair{QRect(248, 680, 177, 57), red}, std::pair{QRect(768, 680, 177, 57), blue}}) {
        const QRect ink = inkIn(shot, box, panel).bounds;
        // Red's box ends at x 424, so the ink must end between 416 and 424 and start right of the
        // centre, 336. The totals drawn here are 31 and -4, short enough for that; a much longer
        // number would break the last condition.
        QVERIFY2(ink.right() <= box.right() && ink.right() >= box.right() - 8 &&
                     ink.left() > box.center().x(),
                 qPrintable(u"total's ink %1-%2 in %3-%4"_s.arg(ink.left())
                                .arg(ink.right())
                                .arg(box.left())
                                .arg(box.right())));
    }
    for (const auto &[box, panel] :
         {std::pair{QRect(16, 448, 329, 56), red}, std::pair{QRect(872, 576, 145, 57), blue}}) {
        const QRect ink = inkIn(shot, box, panel).bounds;
        QVERIFY2(
            ink.left() >= box.left() && ink.left() <= box.left() + 6,
            qPrintable(
                u"caption's ink starts at %1 in a box from %2"_s.arg(ink.left()).arg(box.left())));
    }

    // The rule under each sum: 4 pixels of the line colour, the panel above and below.
    for (const auto &[x, panel] : {std::pair{232, red}, std::pair{752, blue}}) {
        // lnEquals starts at y 654 and is 4 high, so of rows 652 to 659 the first two and last two
        // are panel and the middle four are line. Both columns lie well inside their rules.
        QList<QColor> column;
        for (int y = 652; y < 660; ++y)
            column << at(x, y);
        QCOMPARE(column, (QList<QColor>{panel, panel, line, line, line, line, panel, panel}));
    }

    // The match number in black on its opaque white box, inside the white rounded box.
    const QRect matchBox = ssLabel(u"lblMatchNum"_s)->geometry();
    const Ink match = inkIn(shot, matchBox, white);
    QVERIFY(match.pixels > 100);
    QVERIFY(match.onlyDarker && match.darkest < 60);
    QCOMPARE(at(matchBox.left() + 1, matchBox.top() + 1), white);
    // Column 390 lies between the rounded box's left outline at 384 and the match label, which
    // starts at 408, so the box's own fill shows there.
    QCOMPARE(at(390, 40), base); // the rounded box
    QCOMPARE(at(384, 40), line); // and its outline
}

// Saves the window as PNG files, first as it starts and then after a publish, and checks only that
// saving worked. save() does not create folders, so the artifact folder must exist beforehand.
void TestDisplay::makeReviewPictures()
{
    const QString dir = QStringLiteral(TALLIVO_ARTIFACT_DIR "/");
    // The number of screens goes into the file name, so runs with one and with two monitors do not
    // overwrite each other's pictures.
    const QString tag = QGuiApplication::screens().size() > 1 ? u"two"_s : u"one"_s;
    QVERIFY(ss()->grab(QRect(0, 0, 1024, 768))
                .save(dir + u"frmSecondaryScreen-start-"_s + tag + u".png"_s));
    for (const QString &action :
         {u"txtYellow_Red=2"_s, u"txtRed_Red=3"_s, u"click:chkHang1_Red"_s, u"click:chkHang2_Red"_s,
          u"txtPenalties_Blue=4"_s, u"txtTeamNo1_Blue=1234"_s, u"txtMatchNo=12"_s, u"update"_s})
        perform(m_frm.get(), action);
    QVERIFY(ss()->grab().save(dir + u"frmSecondaryScreen-published-"_s + tag + u".png"_s));
}

// Supplies main(), which creates the QApplication and runs the class's slots. The .moc include
// after it is needed because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
