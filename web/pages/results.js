"use strict";

(function () {
    const winners = { red: "Red", blue: "Blue", tie: "Tie" };

    function cell(row, text, className) {
        const td = document.createElement("td");
        td.textContent = text;
        if (className)
            td.className = className;
        row.appendChild(td);
    }

    function when(text) {
        const date = new Date(text);
        return isNaN(date.getTime()) ? String(text) : date.toLocaleString();
    }

    function showMatches(matches) {
        const body = document.getElementById("matches");
        const rows = [];
        for (const match of matches) {
            const red = (match.red && match.red.captions) || {};
            const blue = (match.blue && match.blue.captions) || {};
            const row = document.createElement("tr");
            const revision = match.revision > 1 ? " (revision " + match.revision + ")" : "";
            cell(row, String(match.matchNo ?? "") + revision);
            cell(row, String(red.teamNo ?? ""), "red");
            cell(row, String(red.total ?? ""), "red num");
            cell(row, String(blue.total ?? ""), "blue num");
            cell(row, String(blue.teamNo ?? ""), "blue");
            cell(row, winners[match.winner] || "", winners[match.winner] ? "winner-" + match.winner : "");
            cell(row, String(match.station ?? ""));
            cell(row, when(match.publishedAt));
            rows.push(row);
        }
        body.replaceChildren(...rows);
        document.getElementById("none").hidden = rows.length > 0;
    }

    window.tallivoLive({ feed: "results", onMatches: showMatches });
})();
