/*
 * Drives the data entry window as an operator would and compares what it shows with fixed
 * expectations: captions, positions, tab order, scores, and colours read from a grabbed picture. A
 * fresh window is opened before each test row and destroyed after it, so no row sees another's
 * input. Edits go in through typeInto, click and perform; scores come back through results(),
 * which reads six captions. The expected scores are literal text, so a change to the scoring rules
 * or the wording has to be repeated here. The hang box test also swaps the application's style,
 * which outlives the window and must be put back.
 */
#include "FrmEntry.h"
#include "Operator.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;

namespace {
// The order is a contract: results() returns its texts in this sequence, so index 0 is red's
// subtotal, first(3) is the whole red side, and the expected lists below are written to match.
const QStringList ResultLabels = {u"lblSubT_Red"_s,  u"lblWinningBonus_Red"_s,  u"lblTotal_Red"_s,
                                  u"lblSubT_Blue"_s, u"lblWinningBonus_Blue"_s, u"lblTotal_Blue"_s};
// Both bonuses read 0 here although a computed tie gives each side 5, so comparing with this list
// also reveals a recompute that changed no count.
const QStringList InitialResults = {u"Subtotal: 0"_s, u"Winning Bonus: 0"_s, u"Total: 0"_s,
                                    u"Subtotal: 0"_s, u"Winning Bonus: 0"_s, u"Total: 0"_s};
} // namespace

class TestEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void initialContents_data();
    void initialContents();
    void geometry_data();
    void geometry();
    void windowFrame();
    void focusOrder();
    void scores_data();
    void scores();
    void everyKeystrokeRecomputes();
    void fieldsWithoutHandlersChangeNothing();
    void hangToggledTwiceRestores();
    void hangBoxColours_data();
    void hangBoxColours();
    void vanishedControlFailsTheSide();
    void pictureShowsTheLayout();
    void makeReviewPicture();

private:
    QStringList results() const;
    // Filled by init() and emptied by cleanup(). hangBoxColours() replaces it midway, so a widget
    // pointer taken before that would dangle.
    std::unique_ptr<tallivo::FrmEntry> m_frm;
};

// Qt Test calls this before each test function and again before each data row. If the window is
// not exposed in time, the row fails here and its test body is skipped.
void TestEntry::init()
{
    m_frm = std::make_unique<tallivo::FrmEntry>();
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
}

// Destroying the window here, rather than leaving it to the next init(), keeps two entry windows
// from existing at once: make_unique builds the new one before the assignment releases the old.
void TestEntry::cleanup()
{
    m_frm.reset();
}

// Reads what the labels draw, not a score held by the window, so a correct sum behind a stale
// caption still fails.
QStringList TestEntry::results() const
{
    QStringList texts;
    for (const QString &name : ResultLabels)
        texts << drawnText(find<QLabel>(m_frm.get(), name));
    return texts;
}

void TestEntry::initialContents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const QList<std::pair<QString, QString>> rows = {
        {u"lblTeamNo_Red"_s, u"Team Numbers"_s},
        {u"txtTeamNo1_Red"_s, u"58"_s},
        {u"txtTeamNo2_Red"_s, u"58"_s},
        {u"txtYellow_Red"_s, u"0"_s},
        {u"txtRed_Red"_s, u"0"_s},
        {u"lblHang_Red"_s, u"Hang"_s},
        {u"lblHangMultiplier_Red"_s, u"X 5"_s},
        {u"lblPenalties_Red"_s, u"Penalties"_s},
        {u"txtPenalties_Red"_s, u"0"_s},
        {u"lblSubT_Red"_s, u"Subtotal: 0"_s},
        {u"lblWinningBonus_Red"_s, u"Winning Bonus: 0"_s},
        {u"lblTotal_Red"_s, u"Total: 0"_s},
        {u"lblTeamNo_Blue"_s, u"Team Numbers"_s},
        {u"txtTeamNo1_Blue"_s, u"58"_s},
        {u"txtTeamNo2_Blue"_s, u"58"_s},
        {u"txtYellow_Blue"_s, u"0"_s},
        {u"txtRed_Blue"_s, u"0"_s},
        {u"lblHang_Blue"_s, u"Hang"_s},
        {u"lblHangMultiplier_Blue"_s, u"X 5"_s},
        {u"lblPenalties_Blue"_s, u"Penalties"_s},
        {u"txtPenalties_Blue"_s, u"0"_s},
        {u"lblSubT_Blue"_s, u"Subtotal: 0"_s},
        {u"lblWinningBonus_Blue"_s, u"Winning Bonus: 0"_s},
        {u"lblTotal_Blue"_s, u"Total: 0"_s},
        {u"lblMatchNo"_s, u"Match Number:"_s},
        {u"txtMatchNo"_s, u"1"_s},
        {u"cmdUpdateSS"_s, u"Update Secondary Screen"_s},
        {u"chkShowSS"_s, u"Show Secondary Screen"_s},
    };
    for (const auto &[name, text] : rows)
        QTest::newRow(qPrintable(name)) << name << text;
}

// One body serves three kinds of control, told apart by casting: a label is checked as drawn and
// as spoken, an input for its text and a spoken name, and whatever is left must be a button. A
// control of another kind therefore fails instead of passing unchecked.
void TestEntry::initialContents()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget *widget = find<QWidget>(m_frm.get(), name);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(drawnText(label), text);
        // A screen reader reads the caption as it is drawn.
        QCOMPARE(spoken(label), text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(edit->text(), text);
        QVERIFY2(!spoken(edit).isEmpty(), "every input has a name a screen reader speaks");
    } else {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isChecked());
    }
}

// Rectangles are x, y, width, height, counted from the parent's corner. Blue's controls repeat
// red's 200 pixels further right, except the three result labels, which are shifted by 208 (32
// becomes 240); lblSubT_Blue is also narrower, 97 against 113.
void TestEntry::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("lblTeamNo_Red") << u"lblTeamNo_Red"_s << QRect(8, 32, 73, 17);
    QTest::newRow("txtTeamNo1_Red") << u"txtTeamNo1_Red"_s << QRect(80, 32, 33, 19);
    QTest::newRow("txtTeamNo2_Red") << u"txtTeamNo2_Red"_s << QRect(120, 32, 33, 19);
    QTest::newRow("txtYellow_Red") << u"txtYellow_Red"_s << QRect(80, 56, 41, 19);
    QTest::newRow("txtRed_Red") << u"txtRed_Red"_s << QRect(80, 80, 41, 19);
    QTest::newRow("lblHang_Red") << u"lblHang_Red"_s << QRect(8, 104, 33, 17);
    QTest::newRow("chkHang1_Red") << u"chkHang1_Red"_s << QRect(48, 104, 25, 17);
    QTest::newRow("chkHang2_Red") << u"chkHang2_Red"_s << QRect(88, 104, 25, 17);
    QTest::newRow("lblHangMultiplier_Red") << u"lblHangMultiplier_Red"_s << QRect(128, 104, 25, 17);
    QTest::newRow("lblPenalties_Red") << u"lblPenalties_Red"_s << QRect(8, 128, 49, 17);
    QTest::newRow("txtPenalties_Red") << u"txtPenalties_Red"_s << QRect(80, 128, 41, 19);
    QTest::newRow("lblSubT_Red") << u"lblSubT_Red"_s << QRect(32, 152, 113, 17);
    QTest::newRow("lblWinningBonus_Red") << u"lblWinningBonus_Red"_s << QRect(32, 168, 105, 17);
    QTest::newRow("lblTotal_Red") << u"lblTotal_Red"_s << QRect(32, 184, 89, 17);
    QTest::newRow("lblTeamNo_Blue") << u"lblTeamNo_Blue"_s << QRect(208, 32, 73, 17);
    QTest::newRow("txtTeamNo1_Blue") << u"txtTeamNo1_Blue"_s << QRect(280, 32, 33, 19);
    QTest::newRow("txtTeamNo2_Blue") << u"txtTeamNo2_Blue"_s << QRect(320, 32, 33, 19);
    QTest::newRow("txtYellow_Blue") << u"txtYellow_Blue"_s << QRect(280, 56, 41, 19);
    QTest::newRow("txtRed_Blue") << u"txtRed_Blue"_s << QRect(280, 80, 41, 19);
    QTest::newRow("lblHang_Blue") << u"lblHang_Blue"_s << QRect(208, 104, 33, 17);
    QTest::newRow("chkHang1_Blue") << u"chkHang1_Blue"_s << QRect(248, 104, 25, 17);
    QTest::newRow("chkHang2_Blue") << u"chkHang2_Blue"_s << QRect(288, 104, 25, 17);
    QTest::newRow("lblHangMultiplier_Blue")
        << u"lblHangMultiplier_Blue"_s << QRect(328, 104, 25, 17);
    QTest::newRow("lblPenalties_Blue") << u"lblPenalties_Blue"_s << QRect(208, 128, 49, 17);
    QTest::newRow("txtPenalties_Blue") << u"txtPenalties_Blue"_s << QRect(280, 128, 41, 19);
    QTest::newRow("lblSubT_Blue") << u"lblSubT_Blue"_s << QRect(240, 152, 97, 17);
    QTest::newRow("lblWinningBonus_Blue") << u"lblWinningBonus_Blue"_s << QRect(240, 168, 105, 17);
    QTest::newRow("lblTotal_Blue") << u"lblTotal_Blue"_s << QRect(240, 184, 89, 17);
    QTest::newRow("lblMatchNo") << u"lblMatchNo"_s << QRect(112, 8, 81, 17);
    QTest::newRow("txtMatchNo") << u"txtMatchNo"_s << QRect(192, 8, 57, 19);
    QTest::newRow("cmdUpdateSS") << u"cmdUpdateSS"_s << QRect(8, 224, 185, 41);
    QTest::newRow("chkShowSS") << u"chkShowSS"_s << QRect(216, 240, 145, 17);
    QTest::newRow("Red") << u"Red"_s << QRect(0, 0, 193, 217);
    // The panel spans x 200 to 392, but a window 391 wide ends at 390, so its last two columns are
    // cut off.
    QTest::newRow("Blue") << u"Blue"_s << QRect(200, 0, 193, 217);
}

void TestEntry::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    QCOMPARE(find<QWidget>(m_frm.get(), name)->geometry(), pixels);
}

void TestEntry::windowFrame()
{
    QCOMPARE(m_frm->objectName(), u"frmEntry"_s);
    QCOMPARE(m_frm->windowTitle(), u"Tallivo Data Entry"_s);
    QCOMPARE(m_frm->size(), QSize(391, 269));
    // Equal limits fix the size: the operator can't drag the window larger or smaller.
    QCOMPARE(m_frm->minimumSize(), m_frm->maximumSize());
    const Qt::WindowFlags flags = m_frm->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The panels lie beneath everything: they are the first children in stacking order.
    const QObjectList children = m_frm->children();
    QCOMPARE(children.at(0)->objectName(), u"Red"_s);
    QCOMPARE(children.at(1)->objectName(), u"Blue"_s);
}

// The list holds 17 controls and then the first again, so 17 Tab presses must visit each once and
// close the circle.
void TestEntry::focusOrder()
{
    QApplication::setActiveWindow(m_frm.get());
    // While no window of this application is active, focusWidget() returns null, and the code
    // below dereferences it.
    QVERIFY(QTest::qWaitForWindowActive(m_frm.get()));
    const QStringList expected = {
        u"txtYellow_Red"_s,   u"txtTeamNo1_Red"_s,   u"txtTeamNo2_Red"_s,    u"txtRed_Red"_s,
        u"chkHang1_Red"_s,    u"chkHang2_Red"_s,     u"txtYellow_Blue"_s,    u"txtTeamNo1_Blue"_s,
        u"txtTeamNo2_Blue"_s, u"txtRed_Blue"_s,      u"chkHang1_Blue"_s,     u"chkHang2_Blue"_s,
        u"cmdUpdateSS"_s,     u"txtPenalties_Red"_s, u"txtPenalties_Blue"_s, u"chkShowSS"_s,
        u"txtMatchNo"_s,      u"txtYellow_Red"_s};
    // The first entry takes no Tab: txtYellow_Red must have the focus as soon as the window is
    // active, which is why the loop starts at 1.
    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

// The rows agree with this sum for a side: yellow + 3 * red + 5 for a checked hang box -
// penalties. The higher subtotal earns a bonus of 10, the lower 0, and a tie gives both 5. If a
// side's input can't be used, its subtotal reads N/A; its own bonus and total go on from the part
// summed so far, while the opponent compares itself with 0.
void TestEntry::scores_data()
{
    // Each edit is "field=text" (typed over the field) or "click:box".
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("expected");

    // Checking and unchecking a box leaves the counts at 0 but forces a recompute, so the tie
    // bonus of 5 replaces the opening 0.
    QTest::newRow("all zero, after any recompute")
        << QStringList{u"click:chkHang1_Blue"_s, u"click:chkHang1_Blue"_s}
        << QStringList{u"Subtotal: 0"_s, u"Winning Bonus: 5"_s, u"Total: 5"_s,
                       u"Subtotal: 0"_s, u"Winning Bonus: 5"_s, u"Total: 5"_s};
    // 2 + 3 * 3 + 5 - 4 = 12, and the bonus of 10 makes 22.
    QTest::newRow("red wins with one hang")
        << QStringList{u"txtYellow_Red=2"_s, u"txtRed_Red=3"_s, u"click:chkHang1_Red"_s,
                       u"txtPenalties_Red=4"_s}
        << QStringList{u"Subtotal: 12"_s, u"Winning Bonus: 10"_s, u"Total: 22"_s,
                       u"Subtotal: 0"_s,  u"Winning Bonus: 0"_s,  u"Total: 0"_s};
    QTest::newRow("equal subtotals")
        << QStringList{u"txtRed_Red=3"_s, u"txtRed_Blue=3"_s}
        << QStringList{u"Subtotal: 9"_s, u"Winning Bonus: 5"_s, u"Total: 14"_s,
                       u"Subtotal: 9"_s, u"Winning Bonus: 5"_s, u"Total: 14"_s};
    // A subtotal is not held at zero: 0 - 3 = -3, so blue wins with its untouched 0.
    QTest::newRow("negative subtotal loses to 0")
        << QStringList{u"txtPenalties_Red=3"_s}
        << QStringList{u"Subtotal: -3"_s, u"Winning Bonus: 0"_s,  u"Total: -3"_s,
                       u"Subtotal: 0"_s,  u"Winning Bonus: 10"_s, u"Total: 10"_s};
    // Penalties are subtracted, so -5 gives 0 + 5 = 5, and the total is 5 + 10 = 15.
    QTest::newRow("negative penalty adds")
        << QStringList{u"txtPenalties_Blue=-5"_s}
        << QStringList{u"Subtotal: 0"_s, u"Winning Bonus: 0"_s,  u"Total: 0"_s,
                       u"Subtotal: 5"_s, u"Winning Bonus: 10"_s, u"Total: 15"_s};
    // Red keeps the 4 from its yellow count, beats blue's 2 and totals 4 + 10 = 14. Blue sees the
    // failed side as 0, so its 2 wins as well and both get 10.
    QTest::newRow("emptied red balls")
        << QStringList{u"txtYellow_Red=4"_s, u"txtYellow_Blue=2"_s, u"txtRed_Red="_s}
        << QStringList{u"Subtotal N/A"_s, u"Winning Bonus: 10"_s, u"Total: 14"_s,
                       u"Subtotal: 2"_s,  u"Winning Bonus: 10"_s, u"Total: 12"_s};
    // Blue's partial sum is 0 and so is red's subtotal, which makes this a tie despite the
    // failure.
    QTest::newRow("emptied blue penalties")
        << QStringList{u"txtPenalties_Blue="_s}
        << QStringList{u"Subtotal: 0"_s,  u"Winning Bonus: 5"_s, u"Total: 5"_s,
                       u"Subtotal N/A"_s, u"Winning Bonus: 5"_s, u"Total: 5"_s};
    // Blue goes on with 7 and reaches 7 + 10 = 17. Red compares its 0 with 0, not with 7, and so
    // gets 5 instead of 0.
    QTest::newRow("letters in a count")
        << QStringList{u"txtYellow_Blue=7"_s, u"txtRed_Blue=x"_s}
        << QStringList{u"Subtotal: 0"_s,  u"Winning Bonus: 5"_s,  u"Total: 5"_s,
                       u"Subtotal N/A"_s, u"Winning Bonus: 10"_s, u"Total: 17"_s};
    // 3 * 999999999 = 2999999997 exceeds 2147483647, the largest signed 32-bit value. The side
    // then fails like one with unreadable input and keeps its 1: 1 + 10 = 11.
    QTest::newRow("overflowing red count")
        << QStringList{u"txtYellow_Red=1"_s, u"txtRed_Red=999999999"_s}
        << QStringList{u"Subtotal N/A"_s, u"Winning Bonus: 10"_s, u"Total: 11"_s,
                       u"Subtotal: 0"_s,  u"Winning Bonus: 5"_s,  u"Total: 5"_s};
}

// Edits run in list order, and just the captions left after the last one are compared; QTEST finds
// the expected value by its column name.
void TestEntry::scores()
{
    QFETCH(QStringList, edits);
    for (const QString &edit : edits)
        perform(m_frm.get(), edit);
    QTEST(results(), "expected");
}

// Single keys make the intermediate scores visible: an empty field gives N/A, 1 gives 1, and 2
// typed behind it gives 12 with a total of 12 + 10 = 22. Recomputing only when editing ends would
// not pass.
void TestEntry::everyKeystrokeRecomputes()
{
    QLineEdit *yellow = find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s);
    typeInto(yellow, QString());
    QCOMPARE(results().at(0), u"Subtotal N/A"_s);
    QTest::keyClick(yellow, Qt::Key_1);
    QCOMPARE(results().at(0), u"Subtotal: 1"_s);
    QTest::keyClick(yellow, Qt::Key_2);
    QCOMPARE(results().first(3),
             (QStringList{u"Subtotal: 12"_s, u"Winning Bonus: 10"_s, u"Total: 22"_s}));
}

// An unwanted recompute shows even with unchanged counts, because it would turn both bonuses from
// 0 into 5.
void TestEntry::fieldsWithoutHandlersChangeNothing()
{
    for (const QString &name : {u"txtTeamNo1_Red"_s, u"txtTeamNo2_Red"_s, u"txtTeamNo1_Blue"_s,
                                u"txtTeamNo2_Blue"_s, u"txtMatchNo"_s})
        typeInto(find<QLineEdit>(m_frm.get(), name), u"123"_s);
    QCOMPARE(results(), InitialResults);
}

// Yellow 6 for red and 2 * 3 for blue put both sides at 6, a tie. One checked box lifts its side
// to 11 and moves the bonuses to 10 and 0, so whichever box is clicked, the captions must differ
// from before.
void TestEntry::hangToggledTwiceRestores()
{
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s), u"6"_s);
    typeInto(find<QLineEdit>(m_frm.get(), u"txtRed_Blue"_s), u"2"_s);
    const QStringList before = results();
    for (const QString &name :
         {u"chkHang1_Red"_s, u"chkHang2_Red"_s, u"chkHang1_Blue"_s, u"chkHang2_Blue"_s}) {
        QCheckBox *box = find<QCheckBox>(m_frm.get(), name);
        click(box);
        QVERIFY(results() != before);
        // The keyboard toggles it back, as Space on the focused box does.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(results(), before);
    }
}

void TestEntry::hangBoxColours_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QColor>("side");
    const QList<std::pair<QString, QColor>> boxes = {{u"chkHang1_Red"_s, QColor(255, 0, 0)},
                                                     {u"chkHang2_Red"_s, QColor(255, 0, 0)},
                                                     {u"chkHang1_Blue"_s, QColor(0, 0, 255)},
                                                     {u"chkHang2_Blue"_s, QColor(0, 0, 255)}};
    // Every style this platform offers; seen grey (the style's button colour) on all.
    for (const QString &style : QStyleFactory::keys())
        for (const auto &[box, side] : boxes)
            QTest::addRow("%s %s", qPrintable(style), qPrintable(box)) << style << box << side;
}

// Judges pixels rather than palette entries, because the style decides what is painted in the end.
void TestEntry::hangBoxColours()
{
    QFETCH(QString, style);
    QFETCH(QString, box);
    QFETCH(QColor, side);
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(style);
    // Set up right after the switch, so the old style returns even when a check below fails and
    // leaves the function early; otherwise later rows and tests would run under this style.
    const auto restore = qScopeGuard([&] { QApplication::setStyle(previous); });
    // The window from init() was built under the previous style; this one is built and shown
    // entirely under the new one.
    m_frm = std::make_unique<tallivo::FrmEntry>();
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));

    QCheckBox *chk = find<QCheckBox>(m_frm.get(), box);
    QStyleOptionButton option;
    option.initFrom(chk);
    // This rectangle is in the check box's own coordinates. The grabbed image is cut to the box,
    // so both count from the same corner.
    const QRect indicator =
        chk->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, chk);
    // What the operator sees: the window as drawn, cut to the box.
    const auto shown = [&] {
        return m_frm->grab(chk->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage unchecked = shown();
    // More than half of the indicator must differ from the side's colour: of 13 by 13 = 169
    // pixels, 85 would be enough (170 > 169) and 84 would not. Outside the indicator a single
    // differing pixel fails the row.
    int outside = 0, sideColoured = 0, indicatorDrawn = 0;
    for (int y = 0; y < unchecked.height(); ++y) {
        for (int x = 0; x < unchecked.width(); ++x) {
            const bool isSide = unchecked.pixelColor(x, y) == side;
            if (indicator.contains(x, y)) {
                indicatorDrawn += isSide ? 0 : 1;
            } else {
                ++outside;
                sideColoured += isSide ? 1 : 0;
            }
        }
    }
    QCOMPARE(sideColoured, outside);
    // Legible: the indicator stands out from the colour around it, and a check shows in it.
    QVERIFY2(indicatorDrawn * 2 > indicator.width() * indicator.height(),
             "the indicator is mostly the side's colour");
    click(chk);
    QVERIFY(chk->isChecked());
    // Comparing the indicator alone keeps a change beside it, such as a focus mark, from passing
    // for a check mark.
    QVERIFY2(shown().copy(indicator) != unchecked.copy(indicator), "no check mark shows");
}

void TestEntry::vanishedControlFailsTheSide()
{
    // A control that no longer exists is the platform reporting a failure: the read fails
    // its step. An unreadable hang box is a failed guard, which counts as passed.
    delete find<QCheckBox>(m_frm.get(), u"chkHang2_Red"_s);
    // Red has 1 from yellow and 5 for the unreadable box, so 6 + 10 = 16. Blue compares its 0 with
    // 0 for the failed side, a tie worth 5.
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s), u"1"_s);
    QCOMPARE(results(), (QStringList{u"Subtotal N/A"_s, u"Winning Bonus: 10"_s, u"Total: 16"_s,
                                     u"Subtotal: 0"_s, u"Winning Bonus: 5"_s, u"Total: 5"_s}));

    // A caption that can no longer be written fails that step alone.
    delete find<QLabel>(m_frm.get(), u"lblTotal_Blue"_s);
    // results() would look for the deleted label, so the two remaining captions are read singly.
    // Red still counts as 0, so blue's 20 earns the 10.
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Blue"_s), u"20"_s);
    QCOMPARE(drawnText(find<QLabel>(m_frm.get(), u"lblSubT_Blue"_s)), u"Subtotal N/A"_s);
    QCOMPARE(drawnText(find<QLabel>(m_frm.get(), u"lblWinningBonus_Blue"_s)),
             u"Winning Bonus: 10"_s);
}

void TestEntry::pictureShowsTheLayout()
{
    // The window as drawn, held against its layout: two solid panels with a 1-pixel
    // outline, the window's own background between and below them, and every caption on a
    // transparent label, so the panel shows right up to its letters.
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s), u"2"_s);
    click(find<QCheckBox>(m_frm.get(), u"chkHang1_Red"_s));
    const QImage shot = m_frm->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // Going through rgb() drops any transparency, and the grabbed image is opaque too, so colours
    // can be compared with ==.
    const QColor line(QApplication::palette().color(QPalette::WindowText).rgb());
    const QColor window(m_frm->palette().color(QPalette::Window).rgb());
    const auto at = [&shot](int x, int y) { return shot.pixelColor(x, y); };

    // Row 210 lies below the last caption, which ends at y 200, and above the outline at 216, so
    // these samples hit bare panel.
    QCOMPARE(at(100, 210), red);
    QCOMPARE(at(300, 210), blue);
    // The blue panel reaches past the client area's right edge, its outline with it.
    QCOMPARE(at(390, 210), blue);
    // 0 and 192 are red's first and last columns, 200 is blue's first.
    for (const int x : {0, 192, 200})
        QVERIFY2(at(x, 210) == line, qPrintable(u"no outline at x %1"_s.arg(x)));
    QCOMPARE(at(100, 216), line);
    QCOMPARE(at(300, 216), line);
    QCOMPARE(at(1, 210), red);
    QCOMPARE(at(191, 210), red);
    QCOMPARE(at(201, 210), blue);
    // x 196 falls in the gap between the panels, 193 to 199; the other three points lie below
    // them, clear of the button and the check box.
    for (const QPoint p :
         {QPoint(196, 100), QPoint(196, 200), QPoint(200, 230), QPoint(380, 225), QPoint(4, 260)})
        QVERIFY2(at(p.x(), p.y()) == window,
                 qPrintable(u"%1,%2 is not the window's background"_s.arg(p.x()).arg(p.y())));

    // Each caption: its panel, or the panel darkened by black text, and some black.
    QList<QRect> controls;
    // Inputs can cover a label's edge: lblTeamNo_Red ends at x 80, where txtTeamNo1_Red begins.
    // Such pixels are skipped, or the field's colours would count against the caption.
    const QList<QWidget *> children = m_frm->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w))
            controls << w->geometry();
    }
    const QList<QLabel *> labels = m_frm->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 23); // eleven on each side and the match number's
    for (QLabel *label : labels) {
        const QRect box = label->geometry();
        // The match number's label ends at 192 and so counts as red; blue's leftmost labels start
        // at 208.
        const QColor panel = box.right() < 193 ? red : blue;
        // Darkness is the sum of the three channels, from 765 for white to 0 for black. Either
        // bare panel gives 255, so a limit of 60 demands nearly black letters.
        int ink = 0, darkest = 3 * 255;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (std::any_of(controls.cbegin(), controls.cend(),
                                [x, y](const QRect &r) { return r.contains(x, y); }))
                    continue;
                const QColor c = at(x, y);
                if (c == panel)
                    continue;
                ++ink;
                darkest = std::min(darkest, c.red() + c.green() + c.blue());
                // A blended edge such as 128,0,0 on red passes, while a grey 100,100,100 exceeds
                // the allowed 8 in green and blue. An opaque grey label background would be caught
                // this way.
                QVERIFY2(c.red() <= panel.red() + 8 && c.green() <= panel.green() + 8 &&
                             c.blue() <= panel.blue() + 8,
                         qPrintable(u"%1 at %2,%3 shows %4 on its panel"_s.arg(label->objectName())
                                        .arg(x)
                                        .arg(y)
                                        .arg(c.name())));
            }
        }
        QVERIFY2(ink > 15 && darkest < 60, qPrintable(label->objectName() + u" shows no text"_s));
    }
}

// Saves a filled form as a picture, with red at 2 + 3 * 3 + 5 = 16 and a total of 26. The image's
// contents are not compared.
void TestEntry::makeReviewPicture()
{
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Red"_s), u"2"_s);
    typeInto(find<QLineEdit>(m_frm.get(), u"txtRed_Red"_s), u"3"_s);
    click(find<QCheckBox>(m_frm.get(), u"chkHang1_Red"_s));
    // The macro must expand to a string literal, as it is joined to the file name at compile time.
    // save() does not create a missing directory; it returns false.
    const QString path = QStringLiteral(TALLIVO_ARTIFACT_DIR "/frmEntry.png");
    QVERIFY(m_frm->grab().save(path));
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
