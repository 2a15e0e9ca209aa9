#pragma once

// The entry room: the operator's window, where a match is typed.
//
//   operator keys/clicks -> frmEntry's controls (the only data: texts and check marks)
//     -> event handlers, which only call the routines below
//     -> core/ (TextToLong, guarded arithmetic, the step discipline, recomputeSide)
//     -> captions of frmEntry and, on "Update Secondary Screen", of frmSecondaryScreen,
//        and one Publication value handed to whoever the program connected (it knows
//        nothing of the store, the web view or the show).
//
// Every control read or write goes through a widgets/ handle, so a control that no
// longer exists is a failing step and never a crash. Each routine keeps its own error
// state; the operator learns of failures only through "Subtotal N/A" and the warning box.

#include "Controls.h"
#include "FrmSecondaryScreen.h"
#include "Numeric.h"
#include "Schedule.h"
#include "SecondaryScreen.h"
#include "SideRecompute.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace tallivo {

class FrmEntry : public QWidget
{
    Q_OBJECT

public:
    explicit FrmEntry(QWidget *parent = nullptr);
    ~FrmEntry() override;

    // The score routines; both sides' captions and stored subtotals.
    void CalcSubT_Red();
    void CalcSubT_Blue();
    void CalcScores();
    // The audience window's placement and publishing.
    void PlaceSS();
    void UpdateSS();

    // The audience window, created on first use; it lives as long as this window.
    [[nodiscard]] FrmSecondaryScreen &frmSecondaryScreen();

    [[nodiscard]] Integer storedSubtotalRed() const { return SubT_Red; }
    [[nodiscard]] Integer storedSubtotalBlue() const { return SubT_Blue; }

    // The name this scoring table's publications carry.
    void setStation(const QString &station) { m_station = station; }

    // Readies the window for the next match as the operator would by hand, each field set
    // through the same change events as typing: the match number and teams from the given
    // match (without one, a numeric match number goes up by one and the teams stay), every
    // count and penalty "0", the hang boxes cleared; the focus to the first field. The
    // audience window keeps what it shows until the next publish.
    void startMatch(const std::optional<tallivo::ScheduledMatch> &match);

    // Fills the window with a kept revision's inputs, for the operator to correct and publish
    // again: the match number, the teams, the counts, the penalties and the hang boxes exactly
    // as they were typed, each through the same change events as typing; the focus to the
    // first field. The audience window keeps what it shows until the next publish.
    void correct(const tallivo::Publication &kept);

    // Runs on every publication once the audience window shows it and before it is sent
    // on, to add what the window itself cannot know (how it compares with the schedule).
    void setPublicationCheck(std::function<void(tallivo::Publication &)> check)
    {
        m_check = std::move(check);
    }

Q_SIGNALS:
    // Every click of "Update Secondary Screen", once its captions are on the audience
    // window and before any warning box opens.
    void published(const tallivo::Publication &publication);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The controls of one side, as the recompute reads and writes them.
    class SideView final : public SideControls
    {
    public:
        SideView(const platform::TextBox &yellow, const platform::TextBox &red,
                 const platform::TextBox &penalties, const platform::CheckBox &hang1,
                 const platform::CheckBox &hang2, platform::Label &subtotal,
                 platform::Label &winningBonus, platform::Label &total);
        [[nodiscard]] std::optional<QString> fieldText(SideField field) const override;
        [[nodiscard]] std::optional<bool> hangChecked(SideHang hang) const override;
        [[nodiscard]] bool setCaption(SideCaption caption, const QString &text) override;

    private:
        const platform::TextBox &m_yellow, &m_red, &m_penalties;
        const platform::CheckBox &m_hang1, &m_hang2;
        platform::Label &m_subtotal, &m_winningBonus, &m_total;
    };

    void createLayout();
    void createSide(bool red);
    void setFocusOrder();
    void connectEvents();
    void load();
    void displaySwitch();
    void secondaryScreenCloseRequested();
    // Each field typed over as the operator would, each hang box clicked to the state given.
    void typeFields(const std::optional<tallivo::ScheduledMatch> &match, const QStringList &counts,
                    const std::array<bool, 4> &hangs);
    void focusFirstField();

    platform::TextBox txtTeamNo1_Red, txtTeamNo2_Red, txtYellow_Red, txtRed_Red, txtPenalties_Red;
    platform::TextBox txtTeamNo1_Blue, txtTeamNo2_Blue, txtYellow_Blue, txtRed_Blue,
        txtPenalties_Blue;
    platform::TextBox txtMatchNo;
    platform::CheckBox chkHang1_Red, chkHang2_Red, chkHang1_Blue, chkHang2_Blue, chkShowSS;
    platform::Label lblSubT_Red, lblWinningBonus_Red, lblTotal_Red;
    platform::Label lblSubT_Blue, lblWinningBonus_Blue, lblTotal_Blue;
    platform::Button cmdUpdateSS;

    // Written only by their own side's recompute; 0 until the first one.
    Integer SubT_Red = 0;
    Integer SubT_Blue = 0;

    SideView m_redView;
    SideView m_blueView;
    MatchInputs m_match;
    std::unique_ptr<FrmSecondaryScreen> m_frmSecondaryScreen;
    QString m_station;
    std::function<void(tallivo::Publication &)> m_check;
};

} // namespace tallivo
