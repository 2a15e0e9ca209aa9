"use strict";

(function () {
    const winners = { red: "Red", blue: "Blue", tie: "Tie" };
    // The row shown for each match number, so that a change moves it instead of the whole
    // table being drawn again.
    const rows = new Map();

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

    function rowOf(match) {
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
        return row;
    }

    function showNone() {
        document.getElementById("none").hidden = rows.size > 0;
    }

    // Every kept match, newest first: sent once when the page connects.
    function showMatches(matches) {
        rows.clear();
        const shown = [];
        for (const match of matches) {
            const key = String(match.matchNo ?? "");
            if (rows.has(key))
                continue;
            const row = rowOf(match);
            rows.set(key, row);
            shown.push(row);
        }
        document.getElementById("matches").replaceChildren(...shown);
        showNone();
    }

    // Matches whose latest revision is new, newest first: each goes to the top.
    function showChanged(changed) {
        const body = document.getElementById("matches");
        for (let i = changed.length - 1; i >= 0; --i) {
            const key = String(changed[i].matchNo ?? "");
            const old = rows.get(key);
            if (old)
                old.remove();
            const row = rowOf(changed[i]);
            rows.set(key, row);
            body.prepend(row);
        }
        showNone();
    }

    window.tallivoLive({ feed: "results", onMatches: showMatches, onChanged: showChanged });
})();
