"use strict";

// The audience window's captions after a publish, by element: the audience view's and the
// show's result step alike.
window.tallivoBreakdown = (function () {
    const captions = [
        ["teamNo", "lblTeamNo_"],
        ["red", "lblRed_"],
        ["redSubT", "lblRedSubT_"],
        ["yellow", "lblYellow_"],
        ["yellowSubT", "lblYellowSubT_"],
        ["hang", "lblHang_"],
        ["hangSubT", "lblHangSubT_"],
        ["penalties", "lblPenalties_"],
        ["penaltiesSubT", "lblPenaltiesSubT_"],
        ["winningBonusSubT", "lblWinningBonusSubT_"],
        ["total", "lblTotal_"],
    ];

    function showSide(side, suffix) {
        const shown = side && side.captions;
        if (!shown)
            return;
        for (const [key, prefix] of captions)
            window.tallivoText(prefix + suffix, shown[key]);
        const visible = shown.penaltiesVisible === true;
        document.getElementById("lblPenalties_" + suffix).hidden = !visible;
        document.getElementById("lblPenaltiesSubT_" + suffix).hidden = !visible;
    }

    return function (publication) {
        window.tallivoText("lblMatchNum", publication.matchNum);
        showSide(publication.red, "Red");
        showSide(publication.blue, "Blue");
    };
})();
