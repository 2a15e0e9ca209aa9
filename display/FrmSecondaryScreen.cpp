/*
 * Builds the audience window and turns a request to close it into a signal. The constructor sizes
 * the window and then calls createLayout, which puts the shapes, pictures and labels at fixed
 * twips coordinates and keeps handles to the labels whose captions change later. No score is
 * computed here: the captions given at creation stay until a publish writes others through those
 * handles. Creation order is also stacking order, so moving a line in createLayout can hide one
 * element behind another.
 */
#include "FrmSecondaryScreen.h"

#include "Services.h"
#include "ShapeWidget.h"
#include "Twips.h"

#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

const QColor SolidRed(255, 0, 0);
const QColor SolidBlue(0, 0, 255);
const QString Face = u"Times New Roman"_s;
// The ":/" prefix names a Qt resource, so both pictures must be registered in the program's
// resources under /balls; they are not looked up on disk.
const QString RedBall = u":/balls/redball.gif"_s;
const QString YellowBall = u":/balls/yellowball.gif"_s;

// Base of the other text styles, which change only what differs. Fields not set here keep
// LabelStyle's own defaults.
platform::LabelStyle sized(qreal points, Qt::Alignment alignment = Qt::AlignLeft)
{
    platform::LabelStyle style;
    style.face = Face;
    style.points = points;
    style.alignment = alignment;
    return style;
}

platform::LabelStyle teamNumbers()
{
    platform::LabelStyle style = sized(48.75, Qt::AlignHCenter);
    style.textColour = QColor(Qt::black);
    return style;
}

platform::LabelStyle matchNumber()
{
    platform::LabelStyle style = sized(39.75, Qt::AlignHCenter);
    style.background = QColor(Qt::white);
    style.sizeToText = true;
    return style;
}

} // namespace

// Leaves the window complete but makes no show() call of its own; PlaceSS and displaySwitch do
// that.
FrmSecondaryScreen::FrmSecondaryScreen()
{
    setObjectName(u"frmSecondaryScreen"_s);
    platform::makeBorderlessWindow(this, u"Secondary Screen"_s, QColor(Qt::black));
    // Created where PlaceSS will put it, right of the primary screen, so that showing it
    // before it is placed never flashes it over the operator's screen.
    const QSize screen = platform::toPixels(platform::primaryScreenTwips());
    // createLayout's coordinates are drawn for this size of 15360 by 11520 twips: its two halves
    // meet at 7680, the middle.
    setGeometry(QRect(QPoint(screen.width(), 0), platform::toPixels(QSize(15360, 11520))));
    createLayout();
}

FrmSecondaryScreen::~FrmSecondaryScreen() = default;

void FrmSecondaryScreen::createLayout()
{
    // Bottom of the stacking order first: each element covers those made before it.
    QWidget *const w = this;
    // Results cast to void below belong to captions that stay fixed; the others are kept in
    // members so that UpdateSS can write them.
    const auto label = [w](const QString &name, const QString &caption,
                           const platform::TwipsRect &rect, const platform::LabelStyle &style) {
        return platform::createLabel(w, name, caption, rect, style);
    };
    const platform::LabelStyle text = sized(39);
    const platform::LabelStyle total = sized(39, Qt::AlignRight);
    const platform::LabelStyle heading = sized(39.75);
    const platform::LabelStyle totalHeading = sized(45);

    // Each half's background comes before that half's labels, or it would cover them. This one
    // starts 120 above the window and ends at -120 + 11640 = 11520, the design height.
    platform::createRectangle(w, u"shpRed"_s, {0, -120, 7680, 11640}, SolidRed);
    lblTeamNo_Red = label(u"lblTeamNo_Red"_s, u"999"_s, {600, 1080, 5055, 975}, teamNumbers());
    (void)label(u"lblTeams_Red"_s, u"Teams"_s, {1920, 240, 2415, 735}, heading);
    platform::createRectangle(w, u"shpBlue"_s, {7680, 0, 7680, 11535}, SolidBlue);
    lblTeamNo_Blue = label(u"lblTeamNo_Blue"_s, u"999"_s, {9000, 1080, 5055, 975}, teamNumbers());
    (void)label(u"lblTeams_Blue"_s, u"Teams"_s, {10320, 240, 2415, 735}, heading);

    platform::createPicture(w, u"imgRedBall_Red"_s, RedBall, {240, 2040, 1935, 2055},
                            u"Red ball"_s);
    lblRed_Red = label(u"lblRed_Red"_s, u"0 X 3"_s, {2280, 2520, 2775, 855}, text);
    lblRedSubT_Red = label(u"lblRedSubT_Red"_s, u"= 0"_s, {5280, 2520, 2175, 855}, text);
    platform::createPicture(w, u"imgYellowBall_Red"_s, YellowBall, {240, 4320, 1935, 2055},
                            u"Yellow ball"_s);
    lblYellow_Red = label(u"lblYellow_Red"_s, u"0 X 1"_s, {2400, 5040, 2775, 855}, text);
    lblYellowSubT_Red = label(u"lblYellowSubT_Red"_s, u"= 0"_s, {5280, 5040, 2175, 855}, text);
    lblHang_Red = label(u"lblHang_Red"_s, u"Hanging X 2"_s, {240, 6720, 4935, 975}, text);
    lblHangSubT_Red = label(u"lblHangSubT_Red"_s, u"= 0"_s, {5280, 6720, 2175, 855}, text);
    lblPenaltiesSubT_Red =
        label(u"lblPenaltiesSubT_Red"_s, u"= 0"_s, {5280, 7680, 2175, 855}, text);
    lblPenalties_Red = label(u"lblPenalties_Red"_s, u"Penalties"_s, {240, 7680, 2775, 855}, text);
    // The sum line lies at 9840, between the bonus row, which ends at 8640 + 855 = 9495, and the
    // total at 10200.
    platform::createHorizontalLine(w, u"lnEquals_Red"_s, 480, 6720, 9840, 4);
    (void)label(u"lblTotalDesc_Red"_s, u"TOTAL"_s, {600, 10200, 3375, 975}, totalHeading);
    lblTotal_Red = label(u"lblTotal_Red"_s, u"0"_s, {3720, 10200, 2655, 855}, total);
    (void)label(u"lblWinningBonus_Red"_s, u"Winning Bonus"_s, {240, 8640, 5175, 855}, text);
    lblWinningBonusSubT_Red =
        label(u"lblWinningBonusSubT_Red"_s, u"= 0"_s, {5280, 8640, 2175, 855}, text);

    // From here the blue rows repeat the red x positions 7800 twips further right: subtotals at
    // 5280 become 13080, and the line from 480 to 6720 runs from 8280 to 14520. The team numbers
    // and their heading are shifted by 8400 instead. Move a column in both halves to keep them
    // alike.
    lblWinningBonusSubT_Blue =
        label(u"lblWinningBonusSubT_Blue"_s, u"= 0"_s, {13080, 8640, 2175, 855}, text);
    (void)label(u"lblWinningBonus_Blue"_s, u"Winning Bonus"_s, {8040, 8640, 5175, 855}, text);
    lblTotal_Blue = label(u"lblTotal_Blue"_s, u"0"_s, {11520, 10200, 2655, 855}, total);
    (void)label(u"lblTotalDesc_Blue"_s, u"TOTAL"_s, {8400, 10200, 3375, 975}, totalHeading);
    platform::createHorizontalLine(w, u"lnEquals_Blue"_s, 8280, 14520, 9840, 4);
    lblPenaltiesSubT_Blue =
        label(u"lblPenaltiesSubT_Blue"_s, u"= 0"_s, {13080, 7680, 2175, 855}, text);
    lblPenalties_Blue =
        label(u"lblPenalties_Blue"_s, u"Penalties"_s, {8040, 7680, 2775, 855}, text);
    lblHangSubT_Blue = label(u"lblHangSubT_Blue"_s, u"= 0"_s, {13080, 6720, 2175, 855}, text);
    lblHang_Blue = label(u"lblHang_Blue"_s, u"Hanging X 1"_s, {8040, 6720, 4815, 975}, text);
    lblYellowSubT_Blue = label(u"lblYellowSubT_Blue"_s, u"= 0"_s, {13080, 4920, 2175, 855}, text);
    lblYellow_Blue = label(u"lblYellow_Blue"_s, u"0 X 1"_s, {10200, 4920, 2775, 855}, text);
    platform::createPicture(w, u"imgYellowBall_Blue"_s, YellowBall, {8040, 4320, 2055, 2055},
                            u"Yellow ball"_s);
    lblRedSubT_Blue = label(u"lblRedSubT_Blue"_s, u"= 0"_s, {13080, 2520, 2175, 855}, text);
    lblRed_Blue = label(u"lblRed_Blue"_s, u"0 X 3"_s, {10080, 2520, 2775, 855}, text);
    platform::createPicture(w, u"imgRedBall_Blue"_s, RedBall, {8040, 2040, 1935, 2055},
                            u"Red ball"_s);

    // Made after both halves because it straddles their border at 7680. It starts at -240, so its
    // upper corners fall outside the window and its lower edge is at 1095. The match label follows
    // it to lie on top.
    platform::createRoundedRectangle(w, u"shpRoundedMatchBox"_s, {5760, -240, 3855, 1335});
    lblMatchNum = label(u"lblMatchNum"_s, u"Match 99"_s, {6120, 0, 3060, 915}, matchNumber());

    // A side without penalties shows no penalty row, so these start hidden until penaltiesRow
    // decides. The other rows have fixed places and do not close the gap.
    for (platform::Label *hidden :
         {&lblPenalties_Red, &lblPenaltiesSubT_Red, &lblPenalties_Blue, &lblPenaltiesSubT_Blue})
        (void)hidden->setVisible(false);
}

// Ignoring the event keeps the window open, even when close() is called from code. Whoever handles
// the signal must hide the window itself; with no receiver connected, nothing happens.
void FrmSecondaryScreen::closeEvent(QCloseEvent *event)
{
    event->ignore();
    Q_EMIT closeRequested();
}

} // namespace tallivo
