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

    // Team names from the event's team list, by team number compared as the program
    // compares them: blanks ignored, letters without case, "012" the same as "12".
    let names = new Map();
    let shown = [];

    function teamKey(text) {
        const trimmed = String(text ?? "").trim();
        return /^[0-9]+$/.test(trimmed) ? trimmed.replace(/^0+(?=.)/, "") : trimmed.toLowerCase();
    }

    function teams(side) {
        const captions = (side && side.captions) || {};
        const inputs = (side && side.inputs) || {};
        if (names.size === 0 || inputs.teamNo1 === undefined || inputs.teamNo2 === undefined)
            return String(captions.teamNo ?? "");
        return [inputs.teamNo1, inputs.teamNo2].map(function (number) {
            const name = names.get(teamKey(number));
            const text = String(number ?? "").trim();
            return name ? text + " " + name : text;
        }).join(" & ");
    }

    function loadNames() {
        fetch("/api/schedule", { cache: "no-store" }).then(function (answer) {
            return answer.ok ? answer.json() : null;
        }).then(function (event) {
            if (!event || !Array.isArray(event.teams))
                return;
            const next = new Map();
            for (const team of event.teams)
                if (team && team.name)
                    next.set(teamKey(team.team), String(team.name));
            names = next;
            showMatches(shown, true);
        }).catch(function () {});
    }

    function showMatches(matches, namesOnly) {
        shown = matches;
        if (!namesOnly)
            loadNames();
        const body = document.getElementById("matches");
        const rows = [];
        for (const match of matches) {
            const red = (match.red && match.red.captions) || {};
            const blue = (match.blue && match.blue.captions) || {};
            const row = document.createElement("tr");
            const revision = match.revision > 1 ? " (revision " + match.revision + ")" : "";
            const check = Array.isArray(match.scheduleCheck) ? match.scheduleCheck : [];
            cell(row, String(match.matchNo ?? "") + revision +
                 (check.length ? "\nnot as scheduled" : ""), check.length ? "unscheduled" : "");
            if (check.length)
                row.lastChild.title = check.join("\n");
            cell(row, teams(match.red), "red");
            cell(row, String(red.total ?? ""), "red num");
            cell(row, String(blue.total ?? ""), "blue num");
            cell(row, teams(match.blue), "blue");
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
