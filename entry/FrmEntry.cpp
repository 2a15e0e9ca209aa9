/*
 * Builds the operator's window and keeps the scores current while a match is typed. The
 * constructor creates the controls first, because the tab order and the event connections need
 * their widgets, and places the audience window last. An edit to a count, penalty or hang box runs
 * CalcScores, which recomputes both sides through their SideView and stores the subtotals.
 * UpdateSS lends the same controls and subtotals to the display code and sends the resulting
 * Publication on. startMatch and correct refill the fields as if by typing and clicking, so the
 * recompute follows by the same route.
 */
#include "FrmEntry.h"

#include "Services.h"
#include "ShapeWidget.h"

#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

const QColor SolidRed(255, 0, 0);
const QColor SolidBlue(0, 0, 255);

// Red's elements stand at these left edges; Blue's are the same shifted right.
constexpr int BlueShift = 3000;
// The results have left edges of their own and do not follow the shift: Red's 480 plus 3000 would
// be 3480, while Blue's stand at 3600.
constexpr int RedResultsLeft = 480;
constexpr int BlueResultsLeft = 3600;

} // namespace

// Keeps references to the form's handles, not copies. The view is built before those handles are
// filled, and createSide later assigns the real controls into the same objects, so the view
// reaches them without being rebuilt.
FrmEntry::SideView::SideView(const platform::TextBox &yellow, const platform::TextBox &red,
                             const platform::TextBox &penalties, const platform::CheckBox &hang1,
                             const platform::CheckBox &hang2, platform::Label &subtotal,
                             platform::Label &winningBonus, platform::Label &total)
    : m_yellow(yellow), m_red(red), m_penalties(penalties), m_hang1(hang1), m_hang2(hang2),
      m_subtotal(subtotal), m_winningBonus(winningBonus), m_total(total)
{
}

std::optional<QString> FrmEntry::SideView::fieldText(SideField field) const
{
    switch (field) {
    case SideField::Yellow:
        return m_yellow.text();
    case SideField::Red:
        return m_red.text();
    case SideField::Penalties:
        return m_penalties.text();
    }
    return std::nullopt;
}

std::optional<bool> FrmEntry::SideView::hangChecked(SideHang hang) const
{
    return (hang == SideHang::First ? m_hang1 : m_hang2).isChecked();
}

bool FrmEntry::SideView::setCaption(SideCaption caption, const QString &text)
{
    switch (caption) {
    case SideCaption::Subtotal:
        return m_subtotal.setCaption(text);
    case SideCaption::WinningBonus:
        return m_winningBonus.setCaption(text);
    case SideCaption::Total:
        return m_total.setCaption(text);
    }
    return false;
}

// The views and m_match take their controls by position, and neighbours share a type, so swapping
// yellow and red here would compile and score the wrong field. Events are connected after the
// layout, so setting the initial texts starts no recompute.
FrmEntry::FrmEntry(QWidget *parent)
    : QWidget(parent), m_redView(txtYellow_Red, txtRed_Red, txtPenalties_Red, chkHang1_Red,
                                 chkHang2_Red, lblSubT_Red, lblWinningBonus_Red, lblTotal_Red),
      m_blueView(txtYellow_Blue, txtRed_Blue, txtPenalties_Blue, chkHang1_Blue, chkHang2_Blue,
                 lblSubT_Blue, lblWinningBonus_Blue, lblTotal_Blue),
      m_match{txtMatchNo,
              {txtTeamNo1_Red, txtTeamNo2_Red, txtYellow_Red, txtRed_Red, txtPenalties_Red,
               chkHang1_Red, chkHang2_Red},
              {txtTeamNo1_Blue, txtTeamNo2_Blue, txtYellow_Blue, txtRed_Blue, txtPenalties_Blue,
               chkHang1_Blue, chkHang2_Blue}}
{
    setObjectName(u"frmEntry"_s);
    platform::makeFixedWindow(this, u"Tallivo Data Entry"_s, QSize(5865, 4035));
    createLayout();
    platform::fitFontToCaptions(this);
    setFocusOrder();
    connectEvents();
    load();
}

FrmEntry::~FrmEntry() = default;

void FrmEntry::createLayout()
{
    // Created bottom first: the panels lie beneath every other element.
    platform::createRectangle(this, u"Red"_s, {0, 0, 2895, 3255}, SolidRed);
    platform::createRectangle(this, u"Blue"_s, {3000, 0, 2895, 3255}, SolidBlue);

    createSide(true);
    createSide(false);

    (void)platform::createLabel(this, u"lblMatchNo"_s, u"Match Number:"_s, {1680, 120, 1215, 255});
    txtMatchNo = platform::createTextBox(this, u"txtMatchNo"_s, u"1"_s, {2880, 120, 855, 285},
                                         u"Match number"_s);
    cmdUpdateSS = platform::createButton(this, u"cmdUpdateSS"_s, u"Update Secondary Screen"_s,
                                         {120, 3360, 2775, 615});
    // Publishing from the field just typed in, without a trip to the button; keypad Enter
    // is the same key as Return here and goes unnamed.
    (void)cmdUpdateSS.addWindowShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return),
                                          QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                          QKeySequence(Qt::Key_F5)});
    (void)cmdUpdateSS.setDescription(u"Publish to the audience window (Ctrl+Return, F5)"_s);
    chkShowSS = platform::createCheckBox(this, u"chkShowSS"_s, u"Show Secondary Screen"_s,
                                         {3240, 3600, 2175, 255}, u"Show Secondary Screen"_s);
}

// One description serves both halves: an element is given at its Red position and shifted by x, so
// a box at 1200 stands at 4200 for Blue. The new handle is assigned to the member that red
// selects, which the views and m_match already refer to.
void FrmEntry::createSide(bool red)
{
    const QString suffix = red ? u"_Red"_s : u"_Blue"_s;
    const QString sideName = red ? u"Red"_s : u"Blue"_s;
    const int x = red ? 0 : BlueShift;
    const int results = red ? RedResultsLeft : BlueResultsLeft;
    QWidget *const self = this;

    const auto textBox = [&](const QString &base, const QString &text, platform::TwipsRect rect,
                             const QString &spoken) {
        rect.left += x;
        return platform::createTextBox(self, base + suffix, text, rect, sideName + spoken);
    };
    const auto label = [&](const QString &base, const QString &caption, platform::TwipsRect rect) {
        rect.left += x;
        return platform::createLabel(self, base.isEmpty() ? QString() : base + suffix, caption,
                                     rect);
    };
    const auto hang = [&](const QString &base, int left, const QString &spoken) {
        return platform::createCheckBox(self, base + suffix, QString(), {left + x, 1560, 375, 255},
                                        sideName + spoken, red ? SolidRed : SolidBlue);
    };

    (void)label(u"lblTeamNo"_s, u"Team Numbers"_s, {120, 480, 1095, 255});
    (red ? txtTeamNo1_Red : txtTeamNo1_Blue) =
        textBox(u"txtTeamNo1"_s, u"58"_s, {1200, 480, 495, 285}, u" first team number"_s);
    (red ? txtTeamNo2_Red : txtTeamNo2_Blue) =
        textBox(u"txtTeamNo2"_s, u"58"_s, {1800, 480, 495, 285}, u" second team number"_s);
    (void)label(QString(), u"Yellow"_s, {120, 840, 975, 255});
    (red ? txtYellow_Red : txtYellow_Blue) =
        textBox(u"txtYellow"_s, u"0"_s, {1200, 840, 615, 285}, u" yellow balls"_s);
    (void)label(QString(), u"X 1"_s, {1920, 840, 375, 255});
    (void)label(QString(), u"Red"_s, {120, 1200, 1095, 255});
    (red ? txtRed_Red : txtRed_Blue) =
        textBox(u"txtRed"_s, u"0"_s, {1200, 1200, 615, 285}, u" red balls"_s);
    (void)label(QString(), u"X 3"_s, {1920, 1200, 375, 255});
    (void)label(u"lblHang"_s, u"Hang"_s, {120, 1560, 495, 255});
    (red ? chkHang1_Red : chkHang1_Blue) = hang(u"chkHang1"_s, 720, u" first hang"_s);
    (red ? chkHang2_Red : chkHang2_Blue) = hang(u"chkHang2"_s, 1320, u" second hang"_s);
    (void)label(u"lblHangMultiplier"_s, u"X 5"_s, {1920, 1560, 375, 255});
    (void)label(u"lblPenalties"_s, u"Penalties"_s, {120, 1920, 735, 255});
    (red ? txtPenalties_Red : txtPenalties_Blue) =
        textBox(u"txtPenalties"_s, u"0"_s, {1200, 1920, 615, 285}, u" penalty points"_s);

    // results is already an absolute left edge, so x is not added; adding it would put Blue's
    // results at 6600, outside the 5865-wide window.
    const auto result = [&](const QString &base, const QString &caption, int top, int width) {
        return platform::createLabel(self, base + suffix, caption, {results, top, width, 255});
    };
    (red ? lblSubT_Red : lblSubT_Blue) =
        result(u"lblSubT"_s, u"Subtotal: 0"_s, 2280, red ? 1695 : 1455);
    (red ? lblWinningBonus_Red : lblWinningBonus_Blue) =
        result(u"lblWinningBonus"_s, u"Winning Bonus: 0"_s, 2520, 1575);
    (red ? lblTotal_Red : lblTotal_Blue) = result(u"lblTotal"_s, u"Total: 0"_s, 2760, 1335);
}

void FrmEntry::setFocusOrder()
{
    // setTabOrder links one pair at a time, so the loop walks this array in sequence to form a
    // single chain. The penalties boxes come after the publish button here, unlike their place on
    // screen.
    QWidget *const order[] = {
        txtYellow_Red.widget(),  txtTeamNo1_Red.widget(),   txtTeamNo2_Red.widget(),
        txtRed_Red.widget(),     chkHang1_Red.widget(),     chkHang2_Red.widget(),
        txtYellow_Blue.widget(), txtTeamNo1_Blue.widget(),  txtTeamNo2_Blue.widget(),
        txtRed_Blue.widget(),    chkHang1_Blue.widget(),    chkHang2_Blue.widget(),
        cmdUpdateSS.widget(),    txtPenalties_Red.widget(), txtPenalties_Blue.widget(),
        chkShowSS.widget(),      txtMatchNo.widget(),
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    txtYellow_Red.widget()->setFocus();
}

void FrmEntry::connectEvents()
{
    // Team and match numbers are not connected, because an edit to them changes no points. The
    // handler recomputes both sides, since a change on one can move the other's bonus.
    for (const platform::TextBox *field : {&txtYellow_Red, &txtRed_Red, &txtPenalties_Red,
                                           &txtYellow_Blue, &txtRed_Blue, &txtPenalties_Blue})
        field->onChange(this, [this] { CalcScores(); });
    for (const platform::CheckBox *box :
         {&chkHang1_Red, &chkHang2_Red, &chkHang1_Blue, &chkHang2_Blue})
        box->onClick(this, [this] { CalcScores(); });
    chkShowSS.onClick(this, [this] { displaySwitch(); });
    cmdUpdateSS.onClick(this, [this] { UpdateSS(); });
}

void FrmEntry::load()
{
    // No recompute here: the captions keep their initial texts until the first edit.
    PlaceSS();
    // PlaceSS has just shown the window, so this has to come after it to hide it again when the
    // box is unchecked.
    displaySwitch();
}

FrmSecondaryScreen &FrmEntry::frmSecondaryScreen()
{
    // The close signal is connected at creation, so repeated calls add no second connection. load
    // comes here through PlaceSS, so the window exists once the constructor is done.
    if (!m_frmSecondaryScreen) {
        m_frmSecondaryScreen = std::make_unique<FrmSecondaryScreen>();
        connect(m_frmSecondaryScreen.get(), &FrmSecondaryScreen::closeRequested, this,
                &FrmEntry::secondaryScreenCloseRequested);
    }
    return *m_frmSecondaryScreen;
}

void FrmEntry::PlaceSS()
{
    tallivo::PlaceSS(frmSecondaryScreen());
}

void FrmEntry::displaySwitch()
{
    tallivo::displaySwitch(chkShowSS, frmSecondaryScreen());
}

void FrmEntry::UpdateSS()
{
    // The braces bind references to the stored subtotals, Red first, so the display code sees the
    // values that CalcScores writes during this very call.
    tallivo::UpdateSS(
        m_match, frmSecondaryScreen(), [this] { CalcScores(); }, {SubT_Red, SubT_Blue}, this,
        [this](Publication publication) {
            // The station is set before the check runs, and the check may change the publication,
            // so the signal carries both additions.
            publication.station = m_station;
            if (m_check)
                m_check(publication);
            Q_EMIT published(publication);
        });
}

namespace {

// Typed over the whole text, as the operator selecting all and typing would: the same edit,
// with the same change events, even when the text stays the same.
void typeOver(const platform::TextBox &box, const QString &text)
{
    if (QLineEdit *edit = box.widget()) {
        edit->selectAll();
        edit->insert(text);
    }
}

} // namespace

void FrmEntry::startMatch(const std::optional<ScheduledMatch> &match)
{
    // Without a match, a typed 7 becomes 8 here; typeFields then receives no match either and
    // leaves the number and teams alone.
    if (!match) {
        if (const MaybeInteger number = fieldToLong(txtMatchNo.text())) {
            // A match number that is not a number, or the largest one, is left as it is.
            if (const MaybeInteger next = checkedAdd(*number, 1))
                typeOver(txtMatchNo, LongToText(*next));
        }
    }
    typeFields(match, QStringList(6, u"0"_s), {false, false, false, false});
    focusFirstField();
}

void FrmEntry::correct(const Publication &kept)
{
    // A ScheduledMatch serves here just to carry the number and teams. The counts below go Red
    // then Blue, in the order yellow, red, penalties, because typeFields pairs them with its boxes
    // by index.
    ScheduledMatch fields;
    fields.matchNo = kept.matchNo;
    fields.red1 = kept.red.teamNo1;
    fields.red2 = kept.red.teamNo2;
    fields.blue1 = kept.blue.teamNo1;
    fields.blue2 = kept.blue.teamNo2;
    typeFields(fields,
               {kept.red.yellowCount, kept.red.redCount, kept.red.penaltiesCount,
                kept.blue.yellowCount, kept.blue.redCount, kept.blue.penaltiesCount},
               {kept.red.hang1, kept.red.hang2, kept.blue.hang1, kept.blue.hang2});
    focusFirstField();
}

// Each count typed and each box clicked runs CalcScores at once, so the captions pass through
// mixtures of old and new input until the last one is set.
void FrmEntry::typeFields(const std::optional<ScheduledMatch> &match, const QStringList &counts,
                          const std::array<bool, 4> &hangs)
{
    if (match) {
        typeOver(txtMatchNo, match->matchNo);
        typeOver(txtTeamNo1_Red, match->red1);
        typeOver(txtTeamNo2_Red, match->red2);
        typeOver(txtTeamNo1_Blue, match->blue1);
        typeOver(txtTeamNo2_Blue, match->blue2);
    }
    const platform::TextBox *const fields[] = {&txtYellow_Red,  &txtRed_Red,  &txtPenalties_Red,
                                               &txtYellow_Blue, &txtRed_Blue, &txtPenalties_Blue};
    // value gives an empty text for an index past the end, so a short list would blank the
    // remaining fields instead of failing.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        typeOver(*fields[i], counts.value(qsizetype(i)));
    // A click, as the mouse gives: it toggles and sends the event the recompute listens to.
    const platform::CheckBox *const boxes[] = {&chkHang1_Red, &chkHang2_Red, &chkHang1_Blue,
                                               &chkHang2_Blue};
    // A click happens when the states differ, since clicking a box that is already right would
    // flip it. An unreadable box is taken to be in the wanted state and left alone.
    for (std::size_t i = 0; i < std::size(boxes); ++i)
        if (boxes[i]->isChecked().value_or(hangs.at(i)) != hangs.at(i) && boxes[i]->widget())
            boxes[i]->widget()->click();
}

void FrmEntry::focusFirstField()
{
    if (QWidget *first = txtYellow_Red.widget()) {
        first->setFocus(Qt::ShortcutFocusReason);
        // With the text selected, the first key typed replaces the old count.
        if (auto *edit = qobject_cast<QLineEdit *>(first))
            edit->selectAll();
    }
}

void FrmEntry::secondaryScreenCloseRequested()
{
    // Closing the audience window from outside hides it, and the switch says so.
    (void)chkShowSS.setChecked(false);
    // displaySwitch reads the box, so the box has to be unchecked first; otherwise the window
    // would be shown again.
    displaySwitch();
}

// The side's own subtotal goes first, then the other side's. Both are Integer, so a swap would
// compile.
void FrmEntry::CalcSubT_Red()
{
    recomputeSide(m_redView, SubT_Red, SubT_Blue);
}

void FrmEntry::CalcSubT_Blue()
{
    recomputeSide(m_blueView, SubT_Blue, SubT_Red);
}

void FrmEntry::CalcScores()
{
    // Each side's bonus depends on the other's stored subtotal: the first pass brings both
    // stored subtotals up to date, the second writes the captions against them.
    CalcSubT_Blue();
    CalcSubT_Red();
    // Say Red has just gone from 20 to 30 with Blue at 25: the first Blue pass still saw 20, while
    // this one sees 30 and settles Blue's bonus.
    CalcSubT_Blue();
    CalcSubT_Red();
}

void FrmEntry::closeEvent(QCloseEvent *event)
{
    // Whatever asked (close box, system menu, session end), the answer is always yes.
    event->accept();
    platform::endProcess();
}

} // namespace tallivo
