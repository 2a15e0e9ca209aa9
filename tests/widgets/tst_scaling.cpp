// Both windows at any display scaling: every element keeps its twips geometry relative to
// the others and to its text, no fixed caption is clipped, and the audience window still
// sits right of the primary screen with its size. Run once per screen configuration.

#include "FrmEntry.h"
#include "Operator.h"

#include <QPushButton>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace operatorActions;

namespace {

// Checks both windows against a design measured in twips, 1440 to the inch. initTestCase() works
// out the pixels in a twip from the primary screen and shows one entry window, which the later
// tests share and through which they reach the audience window. The tables of elements serve the
// geometry check; the caption checks walk whatever labels and buttons they find, by font metrics
// and then by the pixels of a grabbed picture. Qt Test runs the slots in the order declared, so
// what one test clicks or types is still there for the next.
struct Element
{
    QString name;
    // Measured from the parent's corner, as QWidget::geometry() is. At 96 DPI a pixel is 15 twips,
    // so a width of 1095 is 73 pixels.
    int left, top, width, height; // twips
};

// A sample of both windows, small elements and large.
const QList<Element> EntryElements = {
    {u"lblTeamNo_Red"_s, 120, 480, 1095, 255}, {u"txtYellow_Red"_s, 1200, 840, 615, 285},
    {u"chkHang2_Red"_s, 1320, 1560, 375, 255}, {u"lblSubT_Blue"_s, 3600, 2280, 1455, 255},
    {u"txtMatchNo"_s, 2880, 120, 855, 285},    {u"cmdUpdateSS"_s, 120, 3360, 2775, 615},
    {u"chkShowSS"_s, 3240, 3600, 2175, 255},   {u"Blue"_s, 3000, 0, 2895, 3255}};
const QList<Element> ScreenElements = {{u"lblHang_Red"_s, 240, 6720, 4935, 975},
                                       {u"lblTotal_Blue"_s, 11520, 10200, 2655, 855},
                                       {u"imgYellowBall_Blue"_s, 8040, 4320, 2055, 2055},
                                       {u"shpBlue"_s, 7680, 0, 7680, 11535},
                                       {u"lblTeamNo_Red"_s, 600, 1080, 5055, 975},
                                       {u"lblWinningBonus_Blue"_s, 8040, 8640, 5175, 855}};

} // namespace

class TestScaling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void geometryFollowsTwips();
    void captionsFit();
    void audienceWindowPlacement();
    void pictureShowsEveryCaptionWhole();
    // Kept last because it types into the entry window: the checks before it see the fields as
    // they opened.
    void makeReviewPictures();

private:
    static void checkTwips(QWidget *window, const QList<Element> &elements);
    tallivo::FrmEntry *m_frm = nullptr;
    qreal m_pixelsPerTwip = 0;
};

void TestScaling::initTestCase()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Logical pixels, before any device-pixel ratio: 96 DPI gives 1/15 pixel a twip, 120 DPI gives
    // 1/12.
    m_pixelsPerTwip = screen->logicalDotsPerInchY() / 1440.0;
    qInfo("device-pixel ratio %.2f, logical DPI %.0f", screen->devicePixelRatio(),
          screen->logicalDotsPerInchY());
    m_frm = new tallivo::FrmEntry;
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm));
}

void TestScaling::cleanupTestCase()
{
    delete m_frm;
}

// A failed QVERIFY2 returns from this helper only, so geometryFollowsTwips() still goes on to the
// second window after the first has failed.
void TestScaling::checkTwips(QWidget *window, const QList<Element> &elements)
{
    const qreal scale = QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 1440.0;
    for (const Element &e : elements) {
        const QRect actual = find<QWidget>(window, e.name)->geometry();
        const QRectF expected(e.left * scale, e.top * scale, e.width * scale, e.height * scale);
        // The worst of the four differences decides. The expected rectangle is left unrounded:
        // 1095 twips at 120 DPI are 91.25 pixels, so a width of 91 is off by 0.25, and the limit
        // of one pixel lets a layout round either way.
        const qreal off =
            std::max({std::abs(actual.x() - expected.x()), std::abs(actual.y() - expected.y()),
                      std::abs(actual.width() - expected.width()),
                      std::abs(actual.height() - expected.height())});
        QVERIFY2(off <= 1.0, qPrintable(u"%1 at %2,%3 %4x%5"_s.arg(e.name)
                                            .arg(actual.x())
                                            .arg(actual.y())
                                            .arg(actual.width())
                                            .arg(actual.height())));
    }
}

void TestScaling::geometryFollowsTwips()
{
    const QSize client = m_frm->size();
    // At 96 DPI the entry window is 391 by 269 pixels.
    QVERIFY(std::abs(client.width() - 5865 * m_pixelsPerTwip) <= 1.0);
    QVERIFY(std::abs(client.height() - 4035 * m_pixelsPerTwip) <= 1.0);
    checkTwips(m_frm, EntryElements);
    checkTwips(&m_frm->frmSecondaryScreen(), ScreenElements);
}

void TestScaling::captionsFit()
{
    // Fonts scale with the geometry: what fits at 96 DPI fits here.
    for (QWidget *window :
         {static_cast<QWidget *>(m_frm), static_cast<QWidget *>(&m_frm->frmSecondaryScreen())}) {
        const QList<QLabel *> labels = window->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            const QString drawn = drawnText(label);
            // Labels that draw no text have nothing to measure.
            if (drawn.isEmpty())
                continue;
            const QFontMetrics metrics(label->font());
            // The ink must fit; the advance may overhang by a glyph's right bearing. The
            // layout itself lets "Penalties" at 39 points overhang its box by 2 pixels of
            // 185 at 96 DPI, hence the 2 % allowance.
            QVERIFY2(metrics.tightBoundingRect(drawn).right() < label->width() * 1.02,
                     qPrintable(label->objectName() + u": "_s + drawn));
            // Digits and capitals stand whole; the design's boxes are about one em high.
            QVERIFY2(metrics.ascent() <= label->height(),
                     qPrintable(label->objectName() + u" is too short for its text"_s));
        }
        const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (!button->text().isEmpty())
                QVERIFY2(button->sizeHint().width() <= button->width() + 4,
                         qPrintable(button->objectName()));
        }
    }
}

void TestScaling::audienceWindowPlacement()
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    QWidget &ss = m_frm->frmSecondaryScreen();
    // The window takes the primary screen's size, not the second's: beside a primary of 1920 x
    // 1080 it lies at 1920,0 and is 1920 x 1080.
    QCOMPARE(ss.geometry(), QRect(primary.width(), 0, primary.width(), primary.height()));
    click(find<QCheckBox>(m_frm, u"chkShowSS"_s));
    QVERIFY(ss.isVisible());
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With a single screen this fails rather than skips, and it stops the test before at(1) would
    // reach past the end of the list.
    QVERIFY2(screens.size() > 1,
             qPrintable(u"this check needs the second screen of its screen configuration, "
                        u"and the platform gives %1 screen(s)"_s.arg(screens.size())));
    QCOMPARE(QGuiApplication::screenAt(ss.geometry().center()), screens.at(1));
}

void TestScaling::pictureShowsEveryCaptionWhole()
{
    // What the operator sees at this scaling, in device pixels: the panels in their colours
    // at their scaled places, and every caption drawn in black inside its label, none cut
    // off at the label's right or bottom edge (its last column and row show only panel).
    const QImage shot = m_frm->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    // From twips straight to pixels of the picture: at 96 DPI and a ratio of 2, 1500 twips are
    // column 200.
    const qreal perTwip = m_pixelsPerTwip * ratio;
    const QColor red(255, 0, 0), blue(0, 0, 255);
    QCOMPARE(shot.size(), m_frm->size() * ratio);
    QCOMPARE(shot.pixelColor(qRound(1500 * perTwip), qRound(3150 * perTwip)), red);
    QCOMPARE(shot.pixelColor(qRound(4500 * perTwip), qRound(3150 * perTwip)), blue);

    // Fields and buttons may overlap a label's box, and their pixels must not count as its ink.
    // Their geometry is used as a place in the picture, which holds only for direct children of
    // the window.
    QList<QRect> controls;
    const QList<QWidget *> children = m_frm->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w))
            controls << QRect((QRectF(w->geometry()).topLeft() * ratio).toPoint(),
                              (QSizeF(w->size()) * ratio).toSize());
    }
    const auto covered = [&controls](int x, int y) {
        return std::any_of(controls.cbegin(), controls.cend(), [x, y](const QRect &r) {
            // One pixel wider on each side, for edges that rounding moved.
            return r.adjusted(-1, -1, 1, 1).contains(x, y);
        });
    };
    const QList<QLabel *> labels = m_frm->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        const QRect box((QRectF(label->geometry()).topLeft() * ratio).toPoint(),
                        (QSizeF(label->size()) * ratio).toSize());
        // The label's top left pixel tells which panel it lies on, so no ink may reach that
        // corner; any colour but blue is taken as red.
        const QColor panel = shot.pixelColor(box.left(), box.top()) == blue ? blue : red;
        // The limits start crossed over, so the first pixel of ink sets both; 3 * 255 is white,
        // the lightest sum there is.
        int ink = 0, darkest = 3 * 255, inkLeft = box.right(), inkRight = box.left();
        bool edgeInked = false;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (covered(x, y) || c == panel)
                    continue;
                // The panels' outlines run along some labels' edges.
                if (c.rgb() == QApplication::palette().color(QPalette::WindowText).rgb() &&
                    (x % qRound(2895 * perTwip) < 2 || y >= qRound(3255 * perTwip) - 2))
                    continue;
                // Pixels in the outline's colour were passed over only where an outline can run:
                // at 96 DPI and a ratio of 1, columns 0, 1, 193, 194 and so on, and rows from 215
                // down.
                ++ink;
                darkest = std::min(darkest, c.red() + c.green() + c.blue());
                edgeInked = edgeInked || x == box.right() || y == box.bottom();
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
        // A bare red or blue panel sums to 255, so a faint blend with it does not pass for black
        // text. Unlike captionsFit(), this fails for a label without text.
        QVERIFY2(ink > 15 && darkest < 60, qPrintable(label->objectName() + u" shows no text"_s));
        QVERIFY2(!edgeInked,
                 qPrintable(label->objectName() + u" is cut off at its edge: "_s + label->text()));
        // As wide as the whole caption's ink in the label's font: nothing left out.
        const qreal whole =
            QFontMetricsF(label->font()).tightBoundingRect(drawnText(label)).width() * ratio;
        // Both end columns count, hence the + 1: ink from 10 to 72 is 63 wide. The slack is two
        // logical pixels.
        QVERIFY2(inkRight - inkLeft + 1 >= whole - 2 * ratio,
                 qPrintable(u"%1 '%4' shows %2 of the %3 pixels its caption is wide"_s
                                .arg(label->objectName(), label->text())
                                .arg(inkRight - inkLeft + 1)
                                .arg(whole)));
    }
}

void TestScaling::makeReviewPictures()
{
    for (const QString &action :
         {u"txtYellow_Red=2"_s, u"txtRed_Red=3"_s, u"txtTeamNo1_Blue=1234"_s})
        typeInto(find<QLineEdit>(m_frm, action.section(u'=', 0, 0)), action.section(u'=', 1));
    click(find<QCheckBox>(m_frm, u"chkHang1_Red"_s));
    QTest::mouseClick(find<QPushButton>(m_frm, u"cmdUpdateSS"_s), Qt::LeftButton);
    // Names the configuration, as in "1.5x-96dpi", so that runs at other scalings keep their own
    // pictures.
    const QString tag = u"%1x-%2dpi"_s.arg(QGuiApplication::primaryScreen()->devicePixelRatio())
                            .arg(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // The macro must be a string literal for the "/" to join it, and the folder must exist, since
    // save() does not create it.
    const QString dir = QStringLiteral(TALLIVO_ARTIFACT_DIR "/");
    QVERIFY(m_frm->grab().save(dir + u"frmEntry-"_s + tag + u".png"_s));
    QWidget &ss = m_frm->frmSecondaryScreen();
    // Only the design's area, 1024 x 768 at 96 DPI, as the window itself is as large as the
    // primary screen.
    const QRect design(0, 0, qRound(15360 * m_pixelsPerTwip), qRound(11520 * m_pixelsPerTwip));
    QVERIFY(ss.grab(design).save(dir + u"frmSecondaryScreen-"_s + tag + u".png"_s));
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
