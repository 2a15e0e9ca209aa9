/*
 * Writes the operator's typed match into the audience window's captions, and places, shows or
 * hides that window. UpdateSS picks the labels of each half as a ScreenSide, then runs row helpers
 * that read a field, build a text and write it as a step on one shared ErrorState. Texts and
 * numbers travel as optionals, so a value that cannot be read or converted fails its step while
 * later rows still run. Bonuses and totals come from stored subtotals, so the caller's recompute
 * has to run before those are read. The captions are then read back into a Publication.
 */
#include "SecondaryScreen.h"

#include "Services.h"
#include "Steps.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

using MaybeText = std::optional<QString>;

// One half of the audience window, as a publish writes it.
struct ScreenSide
{
    // The members are references, so copying a ScreenSide copies no label, and a write through a
    // const one still reaches the window. The screen must outlive it.
    platform::Label &teamNo;
    platform::Label &hang;
    platform::Label &hangSubT;
    platform::Label &red;
    platform::Label &redSubT;
    platform::Label &yellow;
    platform::Label &yellowSubT;
    platform::Label &penalties;
    platform::Label &penaltiesSubT;
    platform::Label &winningBonusSubT;
    platform::Label &total;
};

enum class Half { Red, Blue };

// Each label of the half, beside its twin in the other half.
ScreenSide half(FrmSecondaryScreen &s, Half half)
{
    const auto pick = [half](platform::Label &red, platform::Label &blue) -> platform::Label & {
        return half == Half::Red ? red : blue;
    };
    // The order must match the struct's members, where hang comes before red. All of them have the
    // same type, so a swapped pair would compile and put texts in the wrong rows.
    return {pick(s.lblTeamNo_Red, s.lblTeamNo_Blue),
            pick(s.lblHang_Red, s.lblHang_Blue),
            pick(s.lblHangSubT_Red, s.lblHangSubT_Blue),
            pick(s.lblRed_Red, s.lblRed_Blue),
            pick(s.lblRedSubT_Red, s.lblRedSubT_Blue),
            pick(s.lblYellow_Red, s.lblYellow_Blue),
            pick(s.lblYellowSubT_Red, s.lblYellowSubT_Blue),
            pick(s.lblPenalties_Red, s.lblPenalties_Blue),
            pick(s.lblPenaltiesSubT_Red, s.lblPenaltiesSubT_Blue),
            pick(s.lblWinningBonusSubT_Red, s.lblWinningBonusSubT_Blue),
            pick(s.lblTotal_Red, s.lblTotal_Blue)};
}

// Joins texts that may not have been read; one missing part fails the whole.
MaybeText join(std::initializer_list<MaybeText> parts)
{
    QString joined;
    for (const MaybeText &part : parts) {
        // Stopping here keeps a half-built caption such as "58 && " off the label. An empty text
        // is not a missing one and is joined as it is.
        if (!part)
            return std::nullopt;
        joined += *part;
    }
    return joined;
}

MaybeText numberText(MaybeInteger value)
{
    if (!value)
        return std::nullopt;
    return LongToText(*value);
}

// A missing caption fails without touching the label, so the old text stays on screen.
bool write(platform::Label &label, const MaybeText &caption)
{
    return caption && label.setCaption(*caption);
}

void writeStep(ErrorState &error, platform::Label &label, const MaybeText &caption)
{
    error.step([&] { return write(label, caption); });
}

void teamNumbers(ErrorState &error, const MatchSide &in, ScreenSide out)
{
    // " && " shows as " & ": the label's access-key rule turns "&&" into one "&".
    error.step([&] {
        return write(out.teamNo, join({in.teamNo1.text(), u" && "_s, in.teamNo2.text()}));
    });
}

void hangRow(ErrorState &error, const MatchSide &in, ScreenSide out)
{
    // Each rule reads the boxes afresh; a box that cannot be read fails the test, which
    // then counts as passed.
    const auto boxes = [&](auto combine) -> std::optional<bool> {
        const std::optional<bool> first = in.hang1.isChecked();
        const std::optional<bool> second = in.hang2.isChecked();
        if (!first || !second)
            return std::nullopt;
        return combine(*first, *second);
    };
    // The three rules overlap and the last one to pass wins, so their order matters. With one box
    // checked, the first writes X 0 and the second replaces it with X 1. With both checked, the
    // first is skipped and X 1 gives way to X 2. An unreadable box passes all three and ends at X
    // 2.
    if (error.test([&] { return boxes([](bool a, bool b) { return !(a && b); }); })) {
        writeStep(error, out.hang, u"Hanging X 0"_s);
        writeStep(error, out.hangSubT, u"= 0"_s);
    }
    if (error.test([&] { return boxes([](bool a, bool b) { return a || b; }); })) {
        writeStep(error, out.hang, u"Hanging X 1"_s);
        writeStep(error, out.hangSubT, u"= 5"_s);
    }
    if (error.test([&] { return boxes([](bool a, bool b) { return a && b; }); })) {
        writeStep(error, out.hang, u"Hanging X 2"_s);
        writeStep(error, out.hangSubT, u"= 10"_s);
    }
}

void countRow(ErrorState &error, const platform::TextBox &field, platform::Label &label,
              const QString &multiplier)
{
    // A typed 4 with multiplier 3 shows as "4 X 3". The count is not converted, so this row can
    // succeed where the points row fails.
    error.step([&] { return write(label, join({field.text(), u" X "_s, multiplier})); });
}

void pointsRow(ErrorState &error, const platform::TextBox &field, Integer multiplier,
               platform::Label &label)
{
    error.step([&] {
        // A typed 4 with multiplier 3 gives "= 12". A text that is no number, or a product that
        // overflows, yields no value and so no new caption.
        const MaybeInteger points = checkedMul(fieldToLong(field.text()), multiplier);
        return write(label, join({u"= "_s, numberText(points)}));
    });
}

void penaltiesRow(ErrorState &error, const platform::TextBox &field, ScreenSide out)
{
    // A field that cannot be converted counts as a passed test, so the row is shown; 0 and
    // negative numbers hide it. The test runs once so that both labels get the same answer.
    const bool show = error.test([&]() -> std::optional<bool> {
        const MaybeInteger penalties = fieldToLong(field.text());
        if (!penalties)
            return std::nullopt;
        return *penalties > 0;
    });
    error.step([&] { return out.penalties.setVisible(show); });
    error.step([&] { return out.penaltiesSubT.setVisible(show); });
}

QString shown(const platform::Label &label)
{
    return label.shownText().value_or(QString());
}

QString typed(const platform::TextBox &field)
{
    return field.text().value_or(QString());
}

// Captions are read back from the labels, not rebuilt, so a failed step is published with the
// older text still on screen. The typed fields come from the entry window, so a caption and its
// input can then differ.
PublishedSide publishedSide(const MatchSide &in, const ScreenSide &out, Integer subtotal,
                            Integer bonus)
{
    PublishedSide side;
    side.teamNo = shown(out.teamNo);
    side.hang = shown(out.hang);
    side.hangSubT = shown(out.hangSubT);
    side.red = shown(out.red);
    side.redSubT = shown(out.redSubT);
    side.yellow = shown(out.yellow);
    side.yellowSubT = shown(out.yellowSubT);
    side.penalties = shown(out.penalties);
    side.penaltiesSubT = shown(out.penaltiesSubT);
    side.penaltiesVisible = out.penalties.isShown().value_or(false);
    side.winningBonusSubT = shown(out.winningBonusSubT);
    side.total = shown(out.total);
    side.teamNo1 = typed(in.teamNo1);
    side.teamNo2 = typed(in.teamNo2);
    side.yellowCount = typed(in.yellow);
    side.redCount = typed(in.red);
    side.penaltiesCount = typed(in.penalties);
    side.hang1 = in.hang1.isChecked().value_or(false);
    side.hang2 = in.hang2.isChecked().value_or(false);
    side.subtotal = subtotal;
    side.winningBonus = bonus;
    side.totalPoints = checkedAdd(subtotal, bonus);
    return side;
}

} // namespace

void PlaceSS(FrmSecondaryScreen &screen)
{
    platform::Window window = screen.window();
    const QSize primary = platform::primaryScreenTwips();
    (void)window.show();
    (void)window.setLeft(primary.width());
    (void)window.setTop(0);
    (void)window.setWidth(primary.width());
    (void)window.setHeight(primary.height());
}

void displaySwitch(const platform::CheckBox &chkShowSS, FrmSecondaryScreen &screen)
{
    const std::optional<bool> show = chkShowSS.isChecked();
    // A switch that cannot be read leaves the window as it is.
    if (!show)
        return;
    platform::Window window = screen.window();
    (void)(*show ? window.show() : window.hide());
}

void UpdateSS(const MatchInputs &match, FrmSecondaryScreen &screen,
              const std::function<void()> &calcScores, StoredSubtotals stored,
              QWidget *warningOwner, const std::function<void(Publication)> &published)
{
    // Taken before any work, so that publishedAt is the start of the publish and not its end.
    const QDateTime clicked = QDateTime::currentDateTimeUtc();
    ErrorState error;
    const ScreenSide red = half(screen, Half::Red);
    const ScreenSide blue = half(screen, Half::Blue);

    error.step([&] {
        return write(screen.lblMatchNum, join({u"Match "_s, match.matchNo.text()}));
    });
    teamNumbers(error, match.red, red);
    teamNumbers(error, match.blue, blue);
    hangRow(error, match.red, red);
    hangRow(error, match.blue, blue);
    countRow(error, match.red.red, red.red, u"3"_s);
    pointsRow(error, match.red.red, 3, red.redSubT);
    countRow(error, match.blue.red, blue.red, u"3"_s);
    pointsRow(error, match.blue.red, 3, blue.redSubT);
    countRow(error, match.red.yellow, red.yellow, u"1"_s);
    countRow(error, match.blue.yellow, blue.yellow, u"1"_s);
    pointsRow(error, match.blue.yellow, 1, blue.yellowSubT);
    pointsRow(error, match.red.yellow, 1, red.yellowSubT);
    // Penalties are shown as typed, without conversion or a sign of their own.
    writeStep(error, blue.penaltiesSubT, join({u"= "_s, match.blue.penalties.text()}));
    writeStep(error, red.penaltiesSubT, join({u"= "_s, match.red.penalties.text()}));
    penaltiesRow(error, match.red.penalties, red);
    penaltiesRow(error, match.blue.penalties, blue);

    // The recompute keeps its failures in its own error states; they are not this one's.
    calcScores();

    // stored holds references, so these reads give what calcScores has just left; read before that
    // call, they would be the previous recompute's values.
    const Integer subTBlue = stored.blue;
    const Integer subTRed = stored.red;
    // Equal subtotals give each side 5. With Blue at 25 and Red at 20, Blue gets 10 and Red 0, for
    // totals of 35 and 20.
    Integer bonusBlue = 5;
    Integer bonusRed = 5;
    if (subTBlue > subTRed) {
        bonusBlue = 10;
        bonusRed = 0;
    } else if (subTBlue < subTRed) {
        bonusBlue = 0;
        bonusRed = 10;
    }
    writeStep(error, blue.winningBonusSubT, u"= "_s + LongToText(bonusBlue));
    writeStep(error, red.winningBonusSubT, u"= "_s + LongToText(bonusRed));
    writeStep(error, blue.total, numberText(checkedAdd(subTBlue, bonusBlue)));
    writeStep(error, red.total, numberText(checkedAdd(subTRed, bonusRed)));

    // The default is an empty function, and calling one would throw.
    if (published) {
        Publication publication;
        publication.matchNum = shown(screen.lblMatchNum);
        publication.matchNo = typed(match.matchNo);
        publication.red = publishedSide(match.red, red, subTRed, bonusRed);
        publication.blue = publishedSide(match.blue, blue, subTBlue, bonusBlue);
        // The last step has run by now, so this is the same answer that decides the warning box
        // below.
        publication.warned = error.isSet();
        publication.publishedAt = clicked;
        published(std::move(publication));
    }

    if (error.isSet())
        platform::showWarning(warningOwner, u"Error"_s,
                              u"Couldn't calculate score. Check all fields."_s);
}

} // namespace tallivo
