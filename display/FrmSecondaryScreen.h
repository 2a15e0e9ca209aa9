#pragma once

#include "Controls.h"

#include <QWidget>

namespace tallivo {

// The audience window: a red half and a blue half, each with its team numbers and a worked
// sum of its score, and the match number in a rounded box at the top centre. Only
// UpdateSS writes its captions; the display switch shows and hides it.
class FrmSecondaryScreen : public QWidget
{
    Q_OBJECT

public:
    FrmSecondaryScreen();
    ~FrmSecondaryScreen() override;

    [[nodiscard]] platform::Window window() { return platform::Window(this); }

    platform::Label lblMatchNum;
    platform::Label lblTeamNo_Red, lblTeamNo_Blue;
    platform::Label lblRed_Red, lblRedSubT_Red, lblYellow_Red, lblYellowSubT_Red;
    platform::Label lblRed_Blue, lblRedSubT_Blue, lblYellow_Blue, lblYellowSubT_Blue;
    platform::Label lblHang_Red, lblHangSubT_Red, lblHang_Blue, lblHangSubT_Blue;
    platform::Label lblPenalties_Red, lblPenaltiesSubT_Red, lblPenalties_Blue,
        lblPenaltiesSubT_Blue;
    platform::Label lblWinningBonusSubT_Red, lblWinningBonusSubT_Blue;
    platform::Label lblTotal_Red, lblTotal_Blue;

Q_SIGNALS:
    // The system asked this window to close; it has no close control of its own, so the
    // entry window decides (it hides the window and unchecks "Show Secondary Screen").
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createLayout();
};

} // namespace tallivo
