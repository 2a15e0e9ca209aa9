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

    // Under the breakdown, each side's teams with their names from the event's team list,
    // and who won in words: the sides' colours alone would leave out those who cannot
    // tell them apart.
    const winners = { red: "Red wins", blue: "Blue wins", tie: "Tie" };
    let names = new Map();
    let shown = null;

    function sideNames(id, side) {
        const inputs = (side && side.inputs) || {};
        const teams = [inputs.teamNo1, inputs.teamNo2].map((number) => String(number ?? "").trim())
            .filter((number) => number !== "");
        const lines = teams.map(function (number) {
            const line = document.createElement("div");
            line.className = "team";
            line.append(number);
            const name = names.get(window.tallivoTeamKey(number));
            if (name) {
                // Isolated: a right-to-left name must not pull the number to its side.
                const bdi = document.createElement("bdi");
                bdi.textContent = name;
                line.append(" ", bdi);
            }
            return line;
        });
        document.getElementById(id).replaceChildren(...lines);
    }

    // A long name wraps first; only what still does not fit its box is set smaller, down
    // to the smallest type the page allows.
    function fit(box) {
        box.style.removeProperty("font-size");
        const floor = parseFloat(getComputedStyle(document.getElementById("namesFloor")).fontSize) || 1;
        let size = parseFloat(getComputedStyle(box).fontSize) || floor;
        const over = () => box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1;
        for (let i = 0; i < 40 && over() && size > floor; i++) {
            size = Math.max(floor, size * 0.92);
            box.style.setProperty("font-size", size + "px");
        }
    }

    function showVerdict() {
        if (!shown)
            return;
        sideNames("namesRed", shown.red);
        sideNames("namesBlue", shown.blue);
        const winner = winners[shown.winner] ? shown.winner : "";
        document.getElementById("verdict").dataset.winner = winner;
        window.tallivoText("verdictWinner", winners[winner] || "");
        fitVerdict();
    }

    function fitVerdict() {
        for (const id of ["namesRed", "namesBlue"])
            fit(document.getElementById(id));
    }

    function loadNames() {
        window.tallivoTeamNames(function (next) {
            names = next;
            showVerdict();
        });
    }

    window.addEventListener("resize", fitVerdict);

    const show = function (publication) {
        window.tallivoText("lblMatchNum", publication.matchNum);
        showSide(publication.red, "Red");
        showSide(publication.blue, "Blue");
        shown = publication;
        showVerdict();
        // The team list may have changed since the last result.
        loadNames();
    };
    // A page that shows the breakdown only now fits the names to the boxes they have now.
    show.fit = fitVerdict;
    return show;
})();
