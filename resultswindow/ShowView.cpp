/*
 * Puts a show's settings and slides on a page of widgets and carries the operator's changes to a
 * ShowRunner. Each changed time box, check box or slide time goes through ShowView::edit, which
 * changes a copy of the runner's settings, hands it back and emits settingsEdited when something
 * differs. The other way, showSettings and showStep read the runner and fill the widgets with
 * signals blocked, so that a value shown is not taken for an edit. Settings are in milliseconds
 * and the widgets in whole seconds; the helpers at the top convert. SlideTimesTable stores no edit
 * itself: it emits timeEdited and shows the new time once setSettings brings it back.
 */
#include "ShowView.h"

#include "PrintableText.h"
#include "Services.h"
#include "ShowRunner.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Rounds to the nearest second, then clamps: 1499 gives 1, 1500 gives 2, and 400 comes to 0 and is
// raised to 1. The sum is made in 64 bits so that adding 500 cannot overflow an int, and after the
// clamp the result fits one again.
int secondsOf(int ms)
{
    return std::clamp((qint64(ms) + 500) / 1000, qint64(ShowView::ShortestSeconds),
                      qint64(ShowView::LongestSeconds));
}

// A time as the tab shows it: whole seconds, as its boxes take them; one below a second (given
// on the command line) as it is, since rounded up it would say what the show does not do.
QString secondsText(int ms)
{
    // Three significant digits keep every millisecond value below 1000 exact: 250 gives "0.25",
    // 999 gives "0.999". Zero and negative times go through secondsOf and read "1".
    return ms > 0 && ms < 1000 ? QString::number(ms / 1000.0, 'g', 3)
                               : QString::number(secondsOf(ms));
}

// A name from the folder as a window shows it: escaped, and a long one cut in its middle, so
// that neither the Results window nor a line of it grows with a name; the whole of it is the
// tool tip.
QString shownName(const QString &name)
{
    // Counted on the printable form in UTF-16 units, since escaping can make a name longer than it
    // was.
    constexpr qsizetype Most = 60;
    const QString printable = printableName(name);
    if (printable.size() <= Most)
        return printable;
    // 29 units from each end and the ellipsis make 59, within the limit of 60.
    qsizetype head = Most / 2 - 1;
    qsizetype tail = Most / 2 - 1;
    // A cut may fall inside a surrogate pair. The half left at the end of the head, or at the
    // start of the tail below, is dropped with its partner, since half a pair is no valid
    // character.
    if (printable.at(head - 1).isHighSurrogate())
        --head;
    if (printable.at(printable.size() - tail).isLowSurrogate())
        --tail;
    return printable.first(head) + u"…"_s + printable.last(tail);
}

// Clamped before it is multiplied, so the product is at most 3,600,000 and cannot overflow an int.
int msOf(int seconds)
{
    return std::clamp(seconds, ShowView::ShortestSeconds, ShowView::LongestSeconds) * 1000;
}

// The range is the same that msOf and secondsOf clamp to. showSettings lowers the minimum to 0 for
// a time below a second, and the box's valueChanged handler raises it again.
QSpinBox *secondsBox(const QString &name, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(ShowView::ShortestSeconds, ShowView::LongestSeconds);
    box->setSuffix(u" s"_s);
    // One edit when the operator is done typing (Return, leaving the box, an arrow key),
    // not one for every digit on the way to the number.
    box->setKeyboardTracking(false);
    box->setAccelerated(true);
    return box;
}

// Buttons side by side at the left of their row.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *button : buttons)
        row->addWidget(button);
    // The stretch takes the spare width, which would otherwise spread the buttons over the row.
    row->addStretch();
    return row;
}

// A slide's own time in whole seconds, or none (0) to take every slide's time again.
class SlideTimeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the editor is made here. The base class fills it from the model's EditRole and hands
    // its value back to setData, through the spin box's value property.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *box = new QSpinBox(parent);
        box->setObjectName(u"spnSlideOwnTime"_s);
        // Zero must be in the range: it stands for no own time, and a spin box shows its special
        // text only at its minimum.
        box->setRange(0, ShowView::LongestSeconds);
        box->setSuffix(u" s"_s);
        box->setSpecialValueText(u"the time of every slide"_s);
        return box;
    }
};

} // namespace

// A null set is allowed and leaves the table without rows. The reset makes a view drop its
// selection and any index into the former slides.
void SlideTimesTable::setSlides(SlideSetPtr slides)
{
    beginResetModel();
    m_slides = std::move(slides);
    endResetModel();
}

void SlideTimesTable::setSettings(const ShowSettings &settings)
{
    // The table keeps its own copy, so it has to be called after each change of the settings, or
    // the Time column goes on showing the former ones.
    m_settings = settings;
    // Only the Time column depends on the settings. Without rows there is no last index to name,
    // so nothing is emitted.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, Time), index(rowCount() - 1, Time));
}

int SlideTimesTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_slides ? 0 : int(m_slides->slides.size());
}

int SlideTimesTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SlideTimesTable::data(const QModelIndex &index, int role) const
{
    // Past this check m_slides is not null, since rowCount is 0 without a set.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Slide &slide = m_slides->slides.at(index.row());
    // Own times are looked up by the slide's name as it is, not by its printable or shortened
    // form, so they do not depend on the row.
    const auto own = m_settings.slideTimesMs.constFind(slide.name);
    const bool hasOwn = own != m_settings.slideTimesMs.cend();
    // The editor's value: 0 when the slide has no own time, which the delegate's box shows as its
    // special text. An own time below a second opens as 1.
    if (role == Qt::EditRole && index.column() == Time)
        return hasOwn ? secondsOf(*own) : 0;
    if (role == Qt::TextAlignmentRole && index.column() != Name)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == Name)
        return printableName(slide.name);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return shownName(slide.name);
    case Size:
        return u"%1 × %2"_s.arg(slide.size.width()).arg(slide.size.height());
    case Time:
        // An own time of 8000 ms reads "8 s"; without one, and with slideMs at 5000, the cell
        // reads "5 s (every slide's)".
        return hasOwn ? u"%1 s"_s.arg(secondsText(*own))
                      : u"%1 s (every slide's)"_s.arg(secondsText(m_settings.slideMs));
    }
    return {};
}

// Changes nothing in the model. ShowView answers timeEdited by changing the runner's settings and
// calling setSettings, which emits dataChanged; true only says that the value was accepted and
// sent on.
bool SlideTimesTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != Time ||
        index.row() >= rowCount())
        return false;
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (!ok)
        return false;
    // Zero or less is sent as 0, which removes the own time; 5000 is sent as 3600.
    Q_EMIT timeEdited(m_slides->slides.at(index.row()).name,
                      seconds <= 0 ? 0 : std::min(seconds, ShowView::LongestSeconds));
    return true;
}

Qt::ItemFlags SlideTimesTable::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Without this flag the view opens no editor, whatever its edit triggers are.
    return index.isValid() && index.column() == Time ? flags | Qt::ItemIsEditable : flags;
}

QVariant SlideTimesTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // In the order of the Column enum, which is the index into it; a new column needs its name at
    // the same place.
    static const QStringList names = {u"Slide"_s, u"Size"_s, u"Time"_s};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= names.size())
        return {};
    return names.at(section);
}

// Builds the widgets, then connects them, then fills them. m_stepTimes must be complete before
// showSettings runs, as that fills the time boxes through it.
ShowView::ShowView(ShowRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(&runner), m_slideTimes(this)
{
    setObjectName(u"frmShow"_s);

    m_now = new QLabel(this);
    m_now->setObjectName(u"lblShowNow"_s);
    // Plain text, so that a slide name with markup in it is shown as written and not rendered as
    // rich text.
    m_now->setTextFormat(Qt::PlainText);
    m_now->setWordWrap(true);
    m_hold = new QPushButton(u"&Hold"_s, this);
    m_hold->setObjectName(u"btnHold"_s);
    m_hold->setCheckable(true);
    m_hold->setToolTip(u"Stay on the step now showing until released"_s);
    m_resultNow = new QPushButton(u"Show result n&ow"_s, this);
    m_resultNow->setObjectName(u"btnShowResultNow"_s);

    auto *steps = new QGroupBox(u"Steps"_s, this);
    m_resultTime = secondsBox(u"spnResultTime"_s, steps);
    m_standingsTime = secondsBox(u"spnStandingsTime"_s, steps);
    m_standingsOn = new QCheckBox(u"S&tandings on"_s, steps);
    m_standingsOn->setObjectName(u"chkStandingsOn"_s);
    m_nextTime = secondsBox(u"spnNextMatchTime"_s, steps);
    m_nextOn = new QCheckBox(u"&Next match on"_s, steps);
    m_nextOn->setObjectName(u"chkNextMatchOn"_s);
    m_slideTime = secondsBox(u"spnSlideTime"_s, steps);
    m_slidesOn = new QCheckBox(u"S&lides on"_s, steps);
    m_slidesOn->setObjectName(u"chkSlidesOn"_s);
    // The buddy gives the label's & shortcut a target: Alt and the letter move the focus to the
    // box beside it.
    const auto label = [steps](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, steps);
        l->setBuddy(buddy);
        return l;
    };
    auto *grid = new QGridLayout(steps);
    grid->addWidget(label(u"&Result, after each publish:"_s, m_resultTime), 0, 0);
    grid->addWidget(m_resultTime, 0, 1);
    grid->addWidget(label(u"Standings, each pa&ge:"_s, m_standingsTime), 1, 0);
    grid->addWidget(m_standingsTime, 1, 1);
    grid->addWidget(m_standingsOn, 1, 2);
    grid->addWidget(label(u"Ne&xt match:"_s, m_nextTime), 2, 0);
    grid->addWidget(m_nextTime, 2, 1);
    grid->addWidget(m_nextOn, 2, 2);
    grid->addWidget(label(u"Each sl&ide:"_s, m_slideTime), 3, 0);
    grid->addWidget(m_slideTime, 3, 1);
    grid->addWidget(m_slidesOn, 3, 2);
    // Column 3 is empty and takes the spare width, so the boxes stay next to their labels.
    grid->setColumnStretch(3, 1);

    m_slides = new QTableView(this);
    m_slides->setObjectName(u"tblSlides"_s);
    m_slides->setModel(&m_slideTimes);
    // A view does not take ownership of a delegate; the parent given here deletes it.
    m_slides->setItemDelegateForColumn(SlideTimesTable::Time, new SlideTimeDelegate(m_slides));
    m_slides->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_slides->setSelectionMode(QAbstractItemView::SingleSelection);
    m_slides->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    m_slides->verticalHeader()->hide();
    m_slides->horizontalHeader()->setStretchLastSection(true);
    m_slides->horizontalHeader()->setSectionResizeMode(SlideTimesTable::Name, QHeaderView::Stretch);
    // Tab leaves the list for the buttons below instead of walking its cells.
    m_slides->setTabKeyNavigation(false);
    // A name's end (its kind, its number) tells it apart more often than its middle.
    m_slides->setTextElideMode(Qt::ElideMiddle);
    auto *slidesLabel = new QLabel(u"Slides, ea&ch with its own time:"_s, this);
    slidesLabel->setBuddy(m_slides);
    m_folder = new QLabel(this);
    m_folder->setObjectName(u"lblSlideFolder"_s);
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setWordWrap(true);
    auto *chooseFolder = new QPushButton(u"Slide &folder..."_s, this);
    chooseFolder->setObjectName(u"btnSlideFolder"_s);
    auto *addSlides = new QPushButton(u"&Add slides..."_s, this);
    addSlides->setObjectName(u"btnAddSlides"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_now);
    layout->addLayout(buttonRow({m_hold, m_resultNow}));
    layout->addWidget(steps);
    layout->addWidget(slidesLabel);
    layout->addWidget(m_slides, 1);
    layout->addWidget(m_folder);
    layout->addLayout(buttonRow({chooseFolder, addSlides}));

    // The order the operator reads them in.
    const QList<QWidget *> order = {m_hold,        m_resultNow, m_resultTime, m_standingsTime,
                                    m_standingsOn, m_nextTime,  m_nextOn,     m_slideTime,
                                    m_slidesOn,    m_slides,    chooseFolder, addSlides};
    // Each call places one widget after the one before it, so the pairs have to be set from first
    // to last.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // The comparison keeps a state the runner already has from being set again.
    connect(m_hold, &QPushButton::toggled, this, [this](bool held) {
        if (m_runner && held != m_runner->isHeld())
            m_runner->setHeld(held);
    });
    connect(m_resultNow, &QPushButton::clicked, this, [this] {
        if (m_runner)
            m_runner->showResultNow();
    });
    // Ties each box to the setting it stands for. Both the connections below and showSettings go
    // through this list, so a new step's time is added here once.
    m_stepTimes = {{m_resultTime, &ShowSettings::resultMs},
                   {m_standingsTime, &ShowSettings::standingsPageMs},
                   {m_nextTime, &ShowSettings::nextMatchMs},
                   {m_slideTime, &ShowSettings::slideMs}};
    // The pair's parts are captured under new names, since C++17 lets no lambda capture a
    // structured binding directly.
    for (const auto &[box, field] : std::as_const(m_stepTimes))
        connect(box, &QSpinBox::valueChanged, this, [this, box = box, field = field](int seconds) {
            // From a time below a second, in whole seconds again.
            if (box->minimum() < ShortestSeconds) {
                // Raising the minimum can itself change the box's value; blocked, it reports no
                // second edit. With 250 ms shown the box stands at 0; one step up gives 1, the
                // minimum goes back to 1 and 1000 ms is stored.
                const QSignalBlocker quiet(box);
                box->setSpecialValueText({});
                box->setMinimum(ShortestSeconds);
            }
            edit([&](ShowSettings &s) { s.*field = msOf(seconds); });
        });
    // The field is captured by value because the connection outlives this call.
    const auto on = [this](QCheckBox *box, bool ShowSettings::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool checked) {
            edit([&](ShowSettings &s) { s.*field = checked; });
        });
    };
    on(m_standingsOn, &ShowSettings::standingsOn);
    on(m_nextOn, &ShowSettings::nextMatchOn);
    on(m_slidesOn, &ShowSettings::slidesOn);
    connect(&m_slideTimes, &SlideTimesTable::timeEdited, this,
            [this](const QString &name, int seconds) {
                // Removing the entry, not storing a zero, is what makes the slide take slideMs
                // again, as the table tests only whether an entry is there.
                edit([&](ShowSettings &s) {
                    if (seconds <= 0)
                        s.slideTimesMs.remove(name);
                    else
                        s.slideTimesMs.insert(name, msOf(seconds));
                });
            });
    connect(chooseFolder, &QPushButton::clicked, this, &ShowView::chooseFolder);
    connect(addSlides, &QPushButton::clicked, this, &ShowView::chooseSlides);
    connect(m_runner, &ShowRunner::stepChanged, this, &ShowView::showStep);

    // The first filling, after the connections: no slides yet, then the runner's settings and its
    // step. From here on stepChanged keeps the step current.
    setSlides(nullptr);
    showSettings();
    showStep();
}

void ShowView::setSlides(SlideSetPtr slides)
{
    const bool hasFolder = slides && !slides->folder.isEmpty();
    m_folder->setText(hasFolder ? u"Slide folder: %1"_s.arg(shownName(slides->folder))
                                : u"No slide folder chosen."_s);
    // The tool tip is there only when the line differs from the folder's name, by being cut or
    // escaped.
    m_folder->setToolTip(hasFolder && shownName(slides->folder) != slides->folder
                             ? printableName(slides->folder)
                             : QString());
    // Kept when a later set is null or has no folder, so the folder dialog is still given the last
    // one known.
    if (slides && !slides->folder.isEmpty())
        m_lastFolder = slides->folder;
    // Moved from last, since the lines above still read the set.
    m_slideTimes.setSlides(std::move(slides));
}

void ShowView::showSettings()
{
    if (!m_runner)
        return;
    const ShowSettings &s = m_runner->settings();
    // Shown, not edited: the runner has these already.
    const QList<QWidget *> boxes = {m_resultTime,  m_standingsTime, m_nextTime, m_slideTime,
                                    m_standingsOn, m_nextOn,        m_slidesOn};
    // A QSignalBlocker cannot be copied, so the list holds shared pointers to them. They live to
    // the end of the method and then restore the signals of all seven boxes.
    QList<std::shared_ptr<QSignalBlocker>> quiet;
    for (QWidget *box : boxes)
        quiet.append(std::make_shared<QSignalBlocker>(box));
    for (const auto &[box, field] : std::as_const(m_stepTimes)) {
        // A time below a second stands for itself below the box's whole seconds, where the
        // first step up is one second.
        const bool belowASecond = s.*field > 0 && s.*field < 1000;
        // The special text shows only while the box stands at its minimum, so 250 ms needs the
        // text "0.25 s", minimum 0 and value 0 together. The minimum has to be set before the
        // value, or 0 would be raised to 1.
        box->setSpecialValueText(belowASecond ? secondsText(s.*field) + box->suffix() : QString());
        box->setMinimum(belowASecond ? 0 : ShortestSeconds);
        box->setValue(belowASecond ? 0 : secondsOf(s.*field));
    }
    m_standingsOn->setChecked(s.standingsOn);
    m_nextOn->setChecked(s.nextMatchOn);
    m_slidesOn->setChecked(s.slidesOn);
    m_slideTimes.setSettings(s);
}

// The one way by which the page's edits reach the settings. The change is applied to a fresh copy,
// so fields it does not touch keep the runner's present values.
void ShowView::edit(const std::function<void(ShowSettings &)> &change)
{
    if (!m_runner)
        return;
    // A copy and not a reference, since it must still hold the former settings after setSettings,
    // for the signal.
    const ShowSettings before = m_runner->settings();
    ShowSettings after = before;
    change(after);
    // A change that leaves everything equal, such as clearing the time of a slide that has none,
    // is neither set nor sent out.
    if (after == before)
        return;
    // The runner and the table have the new settings before the signal goes out, so whoever
    // handles it finds both up to date.
    m_runner->setSettings(after);
    m_slideTimes.setSettings(after);
    Q_EMIT settingsEdited(before, after);
}

void ShowView::showStep()
{
    if (!m_runner)
        return;
    const QString now = m_runner->currentDescription();
    const QString whole = u"Now on the screens: %1"_s.arg(now.isEmpty() ? u"nothing"_s : now);
    // A slide's name is in it: shown as a name is.
    const QString shown =
        u"Now on the screens: %1"_s.arg(now.isEmpty() ? u"nothing"_s : shownName(now));
    m_now->setText(shown);
    // Compared with the full text, so the tool tip appears only when the description was cut or
    // escaped.
    m_now->setToolTip(shown == whole ? QString() : printableName(whole));
    // Hold may have been changed elsewhere; showing that must not run the toggled handler.
    const QSignalBlocker quiet(m_hold);
    m_hold->setChecked(m_runner->isHeld());
}

void ShowView::chooseFolder()
{
    // m_lastFolder is not changed here but in setSlides, once a set from the folder arrives. An
    // empty answer sends nothing.
    const QString folder = platform::askFolder(this, u"Slide folder"_s, m_lastFolder);
    if (!folder.isEmpty())
        Q_EMIT slideFolderChosen(folder);
}

void ShowView::chooseSlides()
{
    const QStringList paths =
        platform::askOpenFileNames(this, u"Add slides"_s, u"Images (*.png *.jpg *.jpeg *.gif)"_s);
    // The paths are only sent out; the list changes when setSlides is called with a new set.
    if (!paths.isEmpty())
        Q_EMIT slidesChosen(paths);
}

} // namespace tallivo
