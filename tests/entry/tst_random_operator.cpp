// A seeded random operator against an independent model of the rules.
//
// The operator types, deletes, selects, pastes, toggles hang boxes, publishes and shows or
// hides the audience window on the real windows. After every action, every caption of both
// windows, the stored subtotals, the audience window's visibility and the warnings shown
// are compared with a model written here from the rules alone. On a mismatch the seed and
// the shortest action list found that still fails are printed.
//
// TALLIVO_RANDOM_ACTIONS (default 100000) and TALLIVO_RANDOM_SEED (default fixed) choose
// the run.

#include "FrmEntry.h"
#include "Operator.h"
#include "WarningWatcher.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>

#include <array>
#include <memory>
#include <optional>
#include <random>

using namespace Qt::StringLiterals;
using namespace operatorActions;

namespace {

// ---- The model --------------------------------------------------------------------------

using Wide = long long;
// The range of a signed 32-bit integer. The model calculates in 64 bits and then asks fits, so
// 2147483647 * 3 = 6442450941 is worked out exactly and then turned down.
constexpr Wide Lowest = -2147483648LL;
constexpr Wide Highest = 2147483647LL;

bool fits(Wide v)
{
    return v >= Lowest && v <= Highest;
}

// Accepts blanks, one optional sign, ASCII digits and blanks again, and nothing else. " 5 " gives
// 5, while empty text, a lone "+", "1.5", "- 5" and digits of other scripts give no value, as does
// a number outside the 32-bit range.
std::optional<Wide> parse(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    Wide sign = 1;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        sign = text[i++] == u'-' ? -1 : 1;
    const qsizetype start = i;
    Wide value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        // The cap keeps a paste of 10000 digits from overflowing. It is Highest + 2 so that a
        // capped value fails with either sign: -2147483649 is below Lowest, whereas a cap of
        // Highest + 1 would turn -99999999999 into the valid -2147483648.
        value = std::min<Wide>(value * 10 + (text[i].unicode() - '0'), Highest + 2);
        ++i;
    }
    const qsizetype end = i;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (end == start || i != n || !fits(sign * value))
        return std::nullopt;
    return sign * value;
}

// What a label shows for a caption with "&" access-key markers.
QString shownText(const QString &caption)
{
    // A doubled marker gives one "&" and a single one disappears: "12 && 34" is shown as "12 &
    // 34", and "A&&&B" as "A&B", the first two making the sign and the third being dropped.
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                shown += caption[++i];
            continue;
        }
        shown += caption[i];
    }
    return shown;
}

QString num(Wide v)
{
    return QString::number(v);
}

// The values index Inputs::text and FieldNames, so both must keep this order. Yellow, red and
// penalties must also stay next to each other within a side, because the model reaches them as
// base, base + 1 and base + 2.
enum Field {
    MatchNo,
    Team1Red,
    Team2Red,
    YellowRed,
    RedRed,
    PenRed,
    Team1Blue,
    Team2Blue,
    YellowBlue,
    RedBlue,
    PenBlue,
    FieldCount
};
const std::array<QString, FieldCount> FieldNames = {
    u"txtMatchNo"_s,     u"txtTeamNo1_Red"_s,   u"txtTeamNo2_Red"_s,   u"txtYellow_Red"_s,
    u"txtRed_Red"_s,     u"txtPenalties_Red"_s, u"txtTeamNo1_Blue"_s,  u"txtTeamNo2_Blue"_s,
    u"txtYellow_Blue"_s, u"txtRed_Blue"_s,      u"txtPenalties_Blue"_s};
// Both red boxes come first, then both blue, since the model reads box h of side s at s * 2 + h.
const std::array<QString, 4> HangNames = {u"chkHang1_Red"_s, u"chkHang2_Red"_s, u"chkHang1_Blue"_s,
                                          u"chkHang2_Blue"_s};

// A snapshot of what the operator has entered, kept as raw text because the model must judge
// unreadable input as well.
struct Inputs
{
    std::array<QString, FieldCount> text;
    std::array<bool, 4> hang{};
};

// The expected state of both windows, starting from the captions they have before the first
// action. It lives across actions because a step that fails leaves the earlier caption standing,
// so what is right now can depend on what was entered before.
struct Model
{
    // Entry captions, [side][subtotal, bonus, total]; side 0 is Red.
    std::array<std::array<QString, 3>, 2> entry{
        {{u"Subtotal: 0"_s, u"Winning Bonus: 0"_s, u"Total: 0"_s},
         {u"Subtotal: 0"_s, u"Winning Bonus: 0"_s, u"Total: 0"_s}}};
    // The subtotal the other side is compared with for its bonus. It is 0 while a side's own
    // subtotal reads N/A.
    std::array<Wide, 2> stored{0, 0};
    // Captions as they are set, with "&" markers still in them; compare passes them through
    // shownText. Session looks up one audience label for each key, so a key added here needs a
    // label of that name.
    QMap<QString, QString> screen{{u"lblMatchNum"_s, u"Match 99"_s},
                                  {u"lblTeamNo_Red"_s, u"999"_s},
                                  {u"lblTeamNo_Blue"_s, u"999"_s},
                                  {u"lblHang_Red"_s, u"Hanging X 2"_s},
                                  {u"lblHang_Blue"_s, u"Hanging X 1"_s},
                                  {u"lblHangSubT_Red"_s, u"= 0"_s},
                                  {u"lblHangSubT_Blue"_s, u"= 0"_s},
                                  {u"lblRed_Red"_s, u"0 X 3"_s},
                                  {u"lblRed_Blue"_s, u"0 X 3"_s},
                                  {u"lblRedSubT_Red"_s, u"= 0"_s},
                                  {u"lblRedSubT_Blue"_s, u"= 0"_s},
                                  {u"lblYellow_Red"_s, u"0 X 1"_s},
                                  {u"lblYellow_Blue"_s, u"0 X 1"_s},
                                  {u"lblYellowSubT_Red"_s, u"= 0"_s},
                                  {u"lblYellowSubT_Blue"_s, u"= 0"_s},
                                  {u"lblPenaltiesSubT_Red"_s, u"= 0"_s},
                                  {u"lblPenaltiesSubT_Blue"_s, u"= 0"_s},
                                  {u"lblWinningBonusSubT_Red"_s, u"= 0"_s},
                                  {u"lblWinningBonusSubT_Blue"_s, u"= 0"_s},
                                  {u"lblTotal_Red"_s, u"0"_s},
                                  {u"lblTotal_Blue"_s, u"0"_s}};
    std::array<bool, 2> penaltiesRow{false, false};
    bool screenShown = false;
    int warnings = 0;

    // Works out one side as yellow + 3 * red + 5 per hang box - penalties. A term that cannot be
    // read or would leave the range is skipped and the rest still goes on, so the bonus and total
    // captions come from a partial sum. With yellow "a", red 2, penalties 1 and the other side at
    // 0, the sum is 5, the bonus 10 and the total 15, while the subtotal reads N/A.
    void side(const Inputs &in, int s)
    {
        const int base = s == 0 ? YellowRed : YellowBlue;
        bool failed = false;
        Wide sum = 0;
        if (auto y = parse(in.text[base]))
            sum = *y;
        else
            failed = true;
        auto r = parse(in.text[base + 1]);
        // The product is checked as well as the sum: 715827883 is in range by itself, but three
        // times that is 2147483649, which is not.
        if (r && fits(*r * 3) && fits(sum + *r * 3))
            sum += *r * 3;
        else
            failed = true;
        for (int h = 0; h < 2; ++h) {
            if (in.hang[s * 2 + h]) {
                if (fits(sum + 5))
                    sum += 5;
                else
                    failed = true;
            }
        }
        auto p = parse(in.text[base + 2]);
        // Subtracting can overflow upwards too: penalties of -2147483648 on a sum of 0 would give
        // 2147483648, so the side fails.
        if (p && fits(sum - *p))
            sum -= *p;
        else
            failed = true;
        entry[s][0] = u"Subtotal: "_s + num(sum);
        stored[s] = sum;
        const Wide other = stored[1 - s];
        const Wide bonus = sum > other ? 10 : sum == other ? 5 : 0;
        entry[s][1] = u"Winning Bonus: "_s + num(bonus);
        // If the total does not fit, its caption keeps the earlier text.
        if (fits(sum + bonus))
            entry[s][2] = u"Total: "_s + num(sum + bonus);
        else
            failed = true;
        // This comes last because the bonus and total above still use the partial sum. From here
        // on the other side is compared with 0.
        if (failed) {
            entry[s][0] = u"Subtotal N/A"_s;
            stored[s] = 0;
        }
    }

    // Each side reads the other's stored subtotal, so one pass is not enough. When red goes from 0
    // to 3 against blue 0, the first blue call still sees a tie and gives 5; only the second sees
    // 3 and gives 0. Red is repeated as well because blue's stored value can fall to 0 in that
    // second call, when its total with the new bonus no longer fits.
    void calcScores(const Inputs &in)
    {
        side(in, 1);
        side(in, 0);
        side(in, 1);
        side(in, 0);
    }

    // Fills the audience captions from the inputs, then recalculates the entry captions, then
    // takes bonus and total from the fresh subtotals. A value that cannot be worked out leaves its
    // old caption in place. However many values fail, one publish adds a single warning.
    void publish(const Inputs &in)
    {
        bool failed = false;
        screen[u"lblMatchNum"_s] = u"Match "_s + in.text[MatchNo];
        screen[u"lblTeamNo_Red"_s] = in.text[Team1Red] + u" && "_s + in.text[Team2Red];
        screen[u"lblTeamNo_Blue"_s] = in.text[Team1Blue] + u" && "_s + in.text[Team2Blue];
        for (int s = 0; s < 2; ++s) {
            const QString suffix = s == 0 ? u"_Red"_s : u"_Blue"_s;
            const int base = s == 0 ? YellowRed : YellowBlue;
            const int hangs = int(in.hang[s * 2]) + int(in.hang[s * 2 + 1]);
            screen[u"lblHang"_s + suffix] = u"Hanging X "_s + num(hangs);
            screen[u"lblHangSubT"_s + suffix] = u"= "_s + num(hangs * 5);
            screen[u"lblRed"_s + suffix] = in.text[base + 1] + u" X 3"_s;
            if (auto r = parse(in.text[base + 1]); r && fits(*r * 3))
                screen[u"lblRedSubT"_s + suffix] = u"= "_s + num(*r * 3);
            else
                failed = true;
            screen[u"lblYellow"_s + suffix] = in.text[base] + u" X 1"_s;
            if (auto y = parse(in.text[base]))
                screen[u"lblYellowSubT"_s + suffix] = u"= "_s + num(*y);
            else
                failed = true;
            screen[u"lblPenaltiesSubT"_s + suffix] = u"= "_s + in.text[base + 2];
            // The row shows for penalties above 0 and for text that cannot be read. Zero and
            // negative numbers hide it.
            if (auto p = parse(in.text[base + 2])) {
                penaltiesRow[s] = *p > 0;
            } else {
                failed = true;
                penaltiesRow[s] = true;
            }
        }
        calcScores(in);
        // These are read after calcScores, so a side that failed there counts as 0. That failure
        // adds no warning by itself: yellow 2147483647 with red 1 reads well term by term, and
        // only the sum is out of range. With blue 8 and red 3, blue gets 10 and shows 18, and red
        // gets 0 and shows 3.
        const Wide red = stored[0], blue = stored[1];
        const Wide bonusBlue = blue > red ? 10 : blue == red ? 5 : 0;
        const Wide bonusRed = blue < red ? 10 : blue == red ? 5 : 0;
        screen[u"lblWinningBonusSubT_Blue"_s] = u"= "_s + num(bonusBlue);
        screen[u"lblWinningBonusSubT_Red"_s] = u"= "_s + num(bonusRed);
        if (fits(blue + bonusBlue))
            screen[u"lblTotal_Blue"_s] = num(blue + bonusBlue);
        else
            failed = true;
        if (fits(red + bonusRed))
            screen[u"lblTotal_Red"_s] = num(red + bonusRed);
        else
            failed = true;
        if (failed)
            ++warnings;
    }
};

// ---- Actions ----------------------------------------------------------------------------

enum class Kind {
    Type,
    Backspace,
    Delete,
    Move,
    SelectAll,
    SelectLeft,
    Replace,
    Paste,
    Hang,
    Update,
    ShowSS
};

// Holds a seed instead of text, so its content does not depend on the actions before it. That is
// what lets shrink take others out and still replay this one with the same text. Update and ShowSS
// do not use the target.
struct Action
{
    Kind kind;
    int target;     // field or hang box index
    quint64 detail; // seeds the text, picks the key
};

QString describe(const Action &a);

// Texts are made from the action's own seed, so a stored action replays exactly.
QString typedText(quint64 seed)
{
    static const QStringList pieces = {u"0"_s,
                                       u"1"_s,
                                       u"2"_s,
                                       u"3"_s,
                                       u"4"_s,
                                       u"5"_s,
                                       u"6"_s,
                                       u"7"_s,
                                       u"8"_s,
                                       u"9"_s,
                                       u"0"_s,
                                       u"1"_s,
                                       u"5"_s,
                                       u"9"_s,
                                       u"-"_s,
                                       u"+"_s,
                                       u" "_s,
                                       u"a"_s,
                                       u"Z"_s,
                                       u"&"_s,
                                       u"<"_s,
                                       u"."_s,
                                       u","_s,
                                       u"\u05E9"_s /* Hebrew shin */,
                                       u"\u0663"_s /* Arabic-Indic 3 */,
                                       u"\uFF11"_s /* fullwidth 1 */,
                                       u"\U0001F600"_s /* emoji */,
                                       u"\u00E9"_s,
                                       u"\u200F"_s};
    // Digits two times in three, so that fields are often numbers an operator means.
    if (seed % 3 != 0)
        return QString(QChar(u'0' + int((seed >> 2) % 10)));
    // The low bits pick between digit and piece, the shifted rest picks which. Seed 7 is not a
    // multiple of 3 and gives the digit 7 >> 2 = 1; seed 60 is one, and 60 >> 2 = 15 picks "+".
    return pieces.at(qsizetype((seed >> 2) % quint64(pieces.size())));
}

// What an operator types over a whole field: mostly a fresh small number, so that fields
// spend much of the run valid, sometimes a stray piece.
QString replacementText(quint64 seed)
{
    // Gives 0 to 39, or -20 to 19 when the seed is a multiple of 20. Seed 2561 gives 2561 >> 8 =
    // 10, and seed 2560 gives 10 - 20 = -10.
    if (seed % 20 < 17)
        return QString::number(qint64(seed >> 8) % 40 - (seed % 20 == 0 ? 20 : 0));
    return typedText(seed >> 8);
}

QString pastedText(quint64 seed)
{
    // A generator of its own makes long texts repeatable from one seed. The fixed cases sit on the
    // edges of the model: both ends of the range, a number far beyond it, one whose triple is just
    // too large, blanks around a digit and mixed writing directions. Otherwise it is a number from
    // -1000000 to 999999.
    std::mt19937_64 rng(seed);
    switch (rng() % 10) {
    case 0:
        return u"99999999999"_s;
    case 1:
        return u"2147483647"_s;
    case 2:
        return u"-2147483648"_s;
    case 3:
        return u"715827883"_s;
    case 4: {
        QString digits(10000, u'0');
        for (QChar &c : digits)
            c = QChar(u'0' + int(rng() % 10));
        return digits;
    }
    case 5: {
        QString mixed;
        for (int i = 0; i < 10000; ++i)
            mixed += typedText(rng());
        return mixed;
    }
    case 6:
        return u" 5 "_s;
    case 7:
        return u"\u05E9\u05DC\u05D5\u05DD 12"_s; // right-to-left text before digits
    default:
        return QString::number(qint64(rng() % 2000000) - 1000000);
    }
}

// The draws are separate statements so that their order, and with it the whole list for a seed,
// stays fixed; adding or moving one changes each later action. Four in five fields are score
// fields. Out of 100 rolls, 30 type, 20 replace a whole field, 17 toggle a hang box, 4 publish and
// 2 toggle the audience window; the rest move, select, delete or paste.
Action randomAction(std::mt19937_64 &rng)
{
    const int roll = int(rng() % 100);
    const bool numeric = rng() % 5 != 0;
    static constexpr int NumericFields[] = {YellowRed,  RedRed,  PenRed,
                                            YellowBlue, RedBlue, PenBlue};
    static constexpr int OtherFields[] = {MatchNo, Team1Red, Team2Red, Team1Blue, Team2Blue};
    const int field = numeric ? NumericFields[rng() % 6] : OtherFields[rng() % 5];
    const quint64 detail = rng();
    if (roll < 30)
        return {Kind::Type, field, detail};
    if (roll < 38)
        return {Kind::Backspace, field, detail};
    if (roll < 42)
        return {Kind::Delete, field, detail};
    if (roll < 48)
        return {Kind::Move, field, detail};
    if (roll < 51)
        return {Kind::SelectAll, field, detail};
    if (roll < 54)
        return {Kind::SelectLeft, field, detail};
    if (roll < 74)
        return {Kind::Replace, field, detail};
    if (roll < 77)
        return {Kind::Paste, field, detail};
    if (roll < 94)
        return {Kind::Hang, int(rng() % 4), detail};
    if (roll < 98)
        return {Kind::Update, 0, detail};
    return {Kind::ShowSS, 0, detail};
}

// Rebuilds the text from the seed with the same functions as Session::act, so the report names
// what was really typed. A change in how act reads target or detail has to be made here too.
QString describe(const Action &a)
{
    const QString field = a.target < FieldCount ? FieldNames[a.target] : QString();
    switch (a.kind) {
    case Kind::Type:
        return u"type '%1' into %2"_s.arg(typedText(a.detail), field);
    case Kind::Backspace:
        return u"Backspace in "_s + field;
    case Kind::Delete:
        return u"Delete in "_s + field;
    case Kind::Move:
        return u"move cursor (%1) in %2"_s.arg(a.detail % 4).arg(field);
    case Kind::SelectAll:
        return u"select all in "_s + field;
    case Kind::SelectLeft:
        return u"Shift+Left in "_s + field;
    case Kind::Replace:
        return u"select all and type '%1' into %2"_s.arg(replacementText(a.detail), field);
    case Kind::Paste: {
        const QString text = pastedText(a.detail);
        return u"paste %1 characters ('%2...') into %3"_s.arg(text.size())
            .arg(text.left(12), field);
    }
    case Kind::Hang:
        return (a.detail % 2 ? u"Space on "_s : u"click "_s) + HangNames[a.target];
    case Kind::Update:
        return u"click Update Secondary Screen"_s;
    case Kind::ShowSS:
        return u"click Show Secondary Screen"_s;
    }
    return {};
}

// ---- Running against the real windows ---------------------------------------------------

class Session
{
public:
    Session()
    {
        m_frm.show();
        for (int i = 0; i < FieldCount; ++i)
            m_fields[i] = find<QLineEdit>(&m_frm, FieldNames[i]);
        for (int i = 0; i < 4; ++i)
            m_hangs[i] = find<QCheckBox>(&m_frm, HangNames[i]);
        m_show = find<QCheckBox>(&m_frm, u"chkShowSS"_s);
        m_update = find<QPushButton>(&m_frm, u"cmdUpdateSS"_s);
        // compare reads this list as s * 3 + c, so red must come before blue, and each side must
        // run subtotal, bonus, total.
        for (const QString &side : {u"_Red"_s, u"_Blue"_s}) {
            for (const QString &name : {u"lblSubT"_s, u"lblWinningBonus"_s, u"lblTotal"_s})
                m_entryLabels << find<QLabel>(&m_frm, name + side);
        }
        for (auto it = m_model.screen.cbegin(); it != m_model.screen.cend(); ++it)
            m_screenLabels[it.key()] = find<QLabel>(&m_frm.frmSecondaryScreen(), it.key());
    }

    // Performs one action and returns a description of the first mismatch, if any.
    std::optional<QString> perform(const Action &a)
    {
        // The inputs are read back from the real fields on both sides of the action, so cursor,
        // selection and editing need no model of their own; only what follows from the resulting
        // text is checked. Typing several characters reaches the model once, with the final text.
        const Inputs before = inputs();
        act(a);
        const Inputs after = inputs();
        bool recompute = false;
        for (int f : {YellowRed, RedRed, PenRed, YellowBlue, RedBlue, PenBlue})
            recompute = recompute || before.text[f] != after.text[f];
        recompute = recompute || before.hang != after.hang;
        // Publishing recalculates by itself, so it takes the place of the plain recalculation.
        // Other actions recalculate only when a score field or hang box has changed; a new match
        // or team number leaves the scores alone.
        if (a.kind == Kind::Update) {
            m_model.publish(after);
            ++m_publishes;
        } else if (recompute)
            m_model.calcScores(after);
        if (a.kind == Kind::ShowSS)
            m_model.screenShown = !m_model.screenShown;
        return compare();
    }

    [[nodiscard]] int publishes() const { return m_publishes; }
    [[nodiscard]] int warnings() const { return m_model.warnings; }

private:
    Inputs inputs() const
    {
        Inputs in;
        for (int i = 0; i < FieldCount; ++i)
            in.text[i] = m_fields[i]->text();
        for (int i = 0; i < 4; ++i)
            in.hang[i] = m_hangs[i]->isChecked();
        return in;
    }

    void act(const Action &a)
    {
        QLineEdit *field = a.target < FieldCount ? m_fields[a.target] : nullptr;
        // One key event per character as typed, a surrogate pair (emoji) being one.
        const auto typeText = [](QWidget *w, const QString &text) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                // The emoji takes two UTF-16 units, so both go out in one event and the index then
                // skips the second. Sent apart, each half would be an invalid character.
                const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text.mid(i, n),
                                    Qt::NoModifier);
                i += n - 1;
            }
        };
        switch (a.kind) {
        case Kind::Type:
            typeText(field, typedText(a.detail));
            break;
        case Kind::Backspace:
            QTest::keyClick(field, Qt::Key_Backspace);
            break;
        case Kind::Delete:
            QTest::keyClick(field, Qt::Key_Delete);
            break;
        case Kind::Move: {
            static constexpr Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                                               Qt::Key_End};
            QTest::keyClick(field, keys[a.detail % 4]);
            break;
        }
        case Kind::SelectAll:
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            break;
        case Kind::SelectLeft:
            QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
            break;
        case Kind::Replace:
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            typeText(field, replacementText(a.detail));
            break;
        case Kind::Paste:
            QGuiApplication::clipboard()->setText(pastedText(a.detail));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            break;
        case Kind::Hang:
            // An odd detail uses the keyboard and an even one the mouse, so both ways of toggling
            // a box are tried. describe makes the same choice.
            if (a.detail % 2)
                QTest::keyClick(m_hangs[a.target], Qt::Key_Space);
            else
                click(m_hangs[a.target]);
            break;
        case Kind::Update:
            QTest::mouseClick(m_update, Qt::LeftButton);
            break;
        case Kind::ShowSS:
            click(m_show);
            break;
        }
    }

    // Stops at the first difference, looking at the entry captions, stored subtotals, audience
    // captions, penalties rows, audience visibility and the warning count in that order.
    std::optional<QString> compare()
    {
        for (int s = 0; s < 2; ++s) {
            for (int c = 0; c < 3; ++c) {
                QLabel *label = m_entryLabels[s * 3 + c];
                if (drawnText(label) != m_model.entry[s][c])
                    return mismatch(label->objectName(), drawnText(label), m_model.entry[s][c]);
            }
        }
        if (m_frm.storedSubtotalRed() != m_model.stored[0] ||
            m_frm.storedSubtotalBlue() != m_model.stored[1])
            return u"stored subtotals %1/%2, model %3/%4"_s.arg(m_frm.storedSubtotalRed())
                .arg(m_frm.storedSubtotalBlue())
                .arg(m_model.stored[0])
                .arg(m_model.stored[1]);
        for (auto it = m_model.screen.cbegin(); it != m_model.screen.cend(); ++it) {
            QLabel *label = m_screenLabels[it.key()];
            const QString expected = shownText(it.value());
            // The caption as drawn, not the name the window gives screen readers from it.
            if (drawnText(label) != expected)
                return mismatch(it.key(), drawnText(label), expected);
        }
        // isHidden tells whether the row itself was hidden. isVisible would also be false whenever
        // the audience window is closed, and the rows are compared then too.
        const bool rows[] = {!m_screenLabels[u"lblPenaltiesSubT_Red"_s]->isHidden(),
                             !m_screenLabels[u"lblPenaltiesSubT_Blue"_s]->isHidden()};
        if (rows[0] != m_model.penaltiesRow[0] || rows[1] != m_model.penaltiesRow[1])
            return u"penalties rows shown %1/%2, model %3/%4"_s.arg(rows[0])
                .arg(rows[1])
                .arg(m_model.penaltiesRow[0])
                .arg(m_model.penaltiesRow[1]);
        if (m_frm.frmSecondaryScreen().isVisible() != m_model.screenShown)
            return u"audience window visible %1, model %2"_s
                .arg(m_frm.frmSecondaryScreen().isVisible())
                .arg(m_model.screenShown);
        // Both counts run from the start of the session, so a warning too many or too few shows at
        // the action that caused it.
        if (m_watcher.seen.size() != m_model.warnings)
            return u"%1 warnings shown, model %2"_s.arg(m_watcher.seen.size())
                .arg(m_model.warnings);
        return std::nullopt;
    }

    static QString mismatch(const QString &name, const QString &actual, const QString &expected)
    {
        return u"%1 shows '%2', model '%3'"_s.arg(name, actual.left(80), expected.left(80));
    }

    // Declared before the window, so it is built first and outlives it. The widget pointers
    // further down belong to the window and are valid only as long as m_frm is.
    WarningWatcher m_watcher;
    tallivo::FrmEntry m_frm;
    Model m_model;
    std::array<QLineEdit *, FieldCount> m_fields{};
    std::array<QCheckBox *, 4> m_hangs{};
    QCheckBox *m_show = nullptr;
    QPushButton *m_update = nullptr;
    QList<QLabel *> m_entryLabels;
    QMap<QString, QLabel *> m_screenLabels;
    int m_publishes = 0;
};

// Index and description of the first failing action, replaying from a fresh start.
std::optional<std::pair<qsizetype, QString>> replay(const QList<Action> &actions)
{
    Session session;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (auto failure = session.perform(actions[i]))
            return std::pair{i, *failure};
    }
    return std::nullopt;
}

// Removes chunks of actions, then single actions, for as long as the run still fails.
QList<Action> shrink(QList<Action> actions, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    for (qsizetype chunk = actions.size() / 2; chunk >= 1; chunk /= 2) {
        for (qsizetype start = actions.size() - chunk; start >= 0; start -= chunk) {
            if (clock.elapsed() > seconds * 1000)
                return actions;
            QList<Action> fewer = actions;
            fewer.remove(start, chunk);
            if (auto failure = replay(fewer)) {
                // Actions after the failing one play no part, so they are cut off too.
                fewer.resize(failure->first + 1);
                actions = fewer;
                // The cut can leave the list shorter than start. Pulling start back to the end
                // keeps the next chunk, start - chunk up to start, inside the list.
                start = std::min(start, actions.size());
            }
        }
    }
    return actions;
}

// An unset variable or text that is not a whole number gives the fallback.
qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

class TestRandomOperator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void randomOperatorMatchesModel();
};

// Kept outside the lambda because a message handler is a plain function pointer and so cannot
// capture anything.
QtMessageHandler previousHandler = nullptr;

void TestRandomOperator::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // Qt's offscreen platform reports each raise() and size-hint change it cannot do; over
    // a long run those notes would use up Qt Test's warning limit and hide the result.
    previousHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(u"This plugin does not support"_s))
                previousHandler(type, context, message);
        });
}

void TestRandomOperator::randomOperatorMatchesModel()
{
    const qint64 count = envNumber("TALLIVO_RANDOM_ACTIONS", 100000);
    const quint64 seed = quint64(envNumber("TALLIVO_RANDOM_SEED", 20261222));
    std::mt19937_64 rng(seed);

    QElapsedTimer clock;
    clock.start();
    QList<Action> actions;
    actions.reserve(count);
    std::optional<std::pair<qsizetype, QString>> failure;
    int publishes = 0;
    int warnings = 0;
    {
        // The block ends the session before shrink begins, so its window and watcher are gone when
        // the replays build their own.
        Session session;
        for (qint64 i = 0; i < count && !failure; ++i) {
            actions << randomAction(rng);
            if (auto mismatch = session.perform(actions.back()))
                failure = std::pair{qsizetype(i), *mismatch};
        }
        publishes = session.publishes();
        warnings = session.warnings();
    }
    qInfo("%lld random actions with seed %llu in %.1f s: %d publishes, %d warnings",
          qint64(actions.size()), static_cast<unsigned long long>(seed), clock.elapsed() / 1000.0,
          publishes, warnings);
    if (!failure)
        return;

    // The failing action is the last one performed, so its index plus one takes in everything up
    // to it. Shrinking gets 120 seconds.
    const QList<Action> shortest = shrink(actions.first(failure->first + 1), 120);
    QString report =
        u"seed %1: after action %2, %3\nshortest failing list (%4 actions):\n"_s.arg(seed)
            .arg(failure->first)
            .arg(failure->second)
            .arg(shortest.size());
    for (const Action &a : shortest)
        report += u"  "_s + describe(a) + u"\n"_s;
    // Replayed once more because the shortened list may end in a different mismatch from the one
    // reported above it.
    if (auto last = replay(shortest))
        report += u"which ends in: "_s + last->second;
    QFAIL(qPrintable(report));
}

QTEST_MAIN(TestRandomOperator)
#include "tst_random_operator.moc"
