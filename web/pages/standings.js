"use strict";

// The standings, asked for every few seconds (they change only when a match is stored),
// shown a page of rows at a time: as many as the screen holds, the next page after a pause.
(function () {
    const askEveryMs = 3000;
    const pageEveryMs = 8000;
    const arrows = { up: "\u25B2", down: "\u25BC" };
    let rows = [];
    let page = 0;
    const mark = window.tallivoOfflineMark(document.getElementById("offline"));

    function cell(row, text, className) {
        const td = document.createElement("td");
        td.textContent = text;
        if (className)
            td.className = className;
        row.appendChild(td);
        return td;
    }

    function moveText(move) {
        const text = String(move ?? "");
        if (text.startsWith("up "))
            return arrows.up + text.slice(3);
        if (text.startsWith("down "))
            return arrows.down + text.slice(5);
        return text;
    }

    function rowElement(team) {
        const row = document.createElement("tr");
        cell(row, String(team.rankText ?? ""), "rank");
        cell(row, String(team.team ?? ""), "team");
        // A cell of its own, isolated, so that a right-to-left name leaves the number where
        // it stands; there when empty too, so that every row keeps the height the page was
        // measured with.
        const name = document.createElement("bdi");
        name.textContent = String(team.name ?? "");
        cell(row, "", "name").appendChild(name);
        cell(row, String(team.played ?? ""), "num");
        cell(row, window.tallivoRecord(team), "num record");
        cell(row, Number(team.averageRankingPoints ?? 0).toFixed(2), "num");
        cell(row, Number(team.averageSideTotal ?? 0).toFixed(1), "num");
        cell(row, moveText(team.movement), "move");
        return row;
    }

    // How many rows fit below the header, measured with the first row itself.
    function rowsPerPage(body) {
        if (rows.length === 0)
            return 1;
        body.replaceChildren(rowElement(rows[0]));
        const top = body.getBoundingClientRect().top;
        const height = body.firstChild.getBoundingClientRect().height || 1;
        return Math.max(1, Math.floor((window.innerHeight - top) / height));
    }

    function show() {
        const body = document.getElementById("rows");
        const perPage = rowsPerPage(body);
        const pages = Math.max(1, Math.ceil(rows.length / perPage));
        if (page >= pages)
            page = 0;
        const shown = rows.slice(page * perPage, (page + 1) * perPage).map(rowElement);
        body.replaceChildren(...shown);
        document.getElementById("none").hidden = rows.length > 0;
        document.getElementById("page").textContent =
            pages > 1 ? "page " + (page + 1) + " of " + pages : "";
        return pages;
    }

    function ask() {
        fetch("/api/standings", { cache: "no-store" })
            .then(function (answer) {
                if (!answer.ok)
                    throw new Error(String(answer.status));
                return answer.json();
            })
            .then(function (standings) {
                mark.current();
                rows = Array.isArray(standings.rows) ? standings.rows : [];
                show();
            })
            .catch(function () {
                mark.stale();
            })
            .finally(function () {
                window.setTimeout(ask, askEveryMs);
            });
    }

    window.setInterval(function () {
        if (rows.length === 0)
            return;
        page += 1;
        show();
    }, pageEveryMs);
    window.addEventListener("resize", show);
    ask();
})();
