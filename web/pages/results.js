"use strict";

(function () {
    const winners = { red: "Red", blue: "Blue", tie: "Tie" };
    // The row shown for each match number, so that a change moves it instead of the whole
    // table being drawn again.
    const rows = new Map();

    function cell(row, content, className) {
        const td = document.createElement("td");
        if (typeof content === "string")
            td.textContent = content;
        else
            td.replaceChildren(...content);
        if (className)
            td.className = className;
        row.appendChild(td);
    }

    // Text in a script of its own, isolated from what stands beside it: a right-to-left
    // name must not pull the "&" and the next team's number to its side.
    function isolated(text) {
        const bdi = document.createElement("bdi");
        bdi.textContent = text;
        return bdi;
    }

    function when(text) {
        const date = new Date(text);
        return isNaN(date.getTime()) ? String(text) : date.toLocaleString();
    }

    // Team names from the event's team list, by team number compared as the program
    // compares them: blanks ignored, letters without case, "012" the same as "12".
    let names = new Map();
    // What each shown row was made from, so that names arriving later redraw it.
    const shownMatches = new Map();

    const teamKey = window.tallivoTeamKey;

    function teams(side) {
        const captions = (side && side.captions) || {};
        const inputs = (side && side.inputs) || {};
        if (names.size === 0 || inputs.teamNo1 === undefined || inputs.teamNo2 === undefined)
            return String(captions.teamNo ?? "");
        // Each team whole on its line where the pair must go on two.
        const pieces = [];
        for (const number of [inputs.teamNo1, inputs.teamNo2]) {
            const name = names.get(teamKey(number));
            const team = document.createElement("span");
            team.className = "team";
            team.append(String(number ?? "").trim());
            if (name)
                team.append(" ", isolated(name));
            if (pieces.length)
                pieces.push(" & ");
            pieces.push(team);
        }
        return pieces;
    }

    function loadNames() {
        window.tallivoTeamNames(function (next) {
            names = next;
            for (const [key, old] of rows) {
                const row = rowOf(shownMatches.get(key));
                old.replaceWith(row);
                rows.set(key, row);
            }
        });
    }

    function rowOf(match) {
        const red = (match.red && match.red.captions) || {};
        const blue = (match.blue && match.blue.captions) || {};
        const row = document.createElement("tr");
        row.dataset.match = String(match.matchNo ?? "");
        const revision = match.revision > 1 ? " (revision " + match.revision + ")" : "";
        const check = Array.isArray(match.scheduleCheck) ? match.scheduleCheck : [];
        if (match.withdrawn) {
            // Not a result any more: struck through, and said in words beside the number.
            row.className = "withdrawn";
            const number = document.createElement("span");
            number.className = "struck";
            number.textContent = String(match.matchNo ?? "") + revision;
            const mark = document.createElement("span");
            mark.className = "mark";
            mark.textContent = "withdrawn";
            cell(row, [number, "\n", mark], "match");
            if (match.withdrawn.reason)
                row.lastChild.title = String(match.withdrawn.reason);
        } else {
            cell(row, String(match.matchNo ?? "") + revision +
                 (check.length ? "\nnot as scheduled" : ""), check.length ? "match unscheduled" : "match");
            if (check.length)
                row.lastChild.title = check.join("\n");
        }
        cell(row, teams(match.red), "red teams");
        cell(row, String(red.total ?? ""), "red num");
        cell(row, String(blue.total ?? ""), "blue num");
        cell(row, teams(match.blue), "blue teams");
        const winner = match.withdrawn ? undefined : winners[match.winner];
        cell(row, winner || "", "winner" + (winner ? " winner-" + match.winner : ""));
        cell(row, [isolated(String(match.station ?? ""))], "station");
        cell(row, when(match.publishedAt), "published");
        return row;
    }

    function showNone() {
        document.getElementById("none").hidden = rows.size > 0;
    }

    // The address of the page of kept matches older than those shown; null when every one
    // is shown. A screen is sent the newest matches it can show, and asks for older ones
    // only when it is scrolled down to them.
    let older = null;
    let loading = false;
    // Counts the first pages: a page of older matches asked for before the latest one came
    // belongs to a list no longer shown.
    let generation = 0;

    function nearBottom() {
        const seen = window.scrollY + window.innerHeight;
        return seen >= document.documentElement.scrollHeight - window.innerHeight / 2;
    }

    function appendMatches(matches) {
        const body = document.getElementById("matches");
        for (const match of matches) {
            const key = String(match.matchNo ?? "");
            // A match moved to the top since the page was read is shown there already. One
            // shown as withdrawn has a result after all: it was only further down the list.
            if (rows.has(key)) {
                if (!shownMatches.get(key).withdrawn)
                    continue;
                rows.get(key).remove();
            }
            const row = rowOf(match);
            rows.set(key, row);
            shownMatches.set(key, match);
            body.appendChild(row);
        }
        showNone();
    }

    function nextAddress(next) {
        return typeof next === "string" && next.startsWith("/api/matches?") ? next : null;
    }

    function loadOlder() {
        if (!older || loading || !nearBottom())
            return;
        loading = true;
        const asked = generation;
        fetch(older, { cache: "no-store" }).then(function (answer) {
            return answer.ok ? answer.json() : null;
        }).then(function (page) {
            loading = false;
            if (asked !== generation) {
                loadOlder();
                return;
            }
            if (!page || !Array.isArray(page.matches))
                return;
            appendMatches(page.matches);
            older = nextAddress(page.next);
            loadOlder();
        }).catch(function () {
            loading = false;
        });
    }

    window.addEventListener("scroll", loadOlder, { passive: true });
    window.addEventListener("resize", loadOlder);

    // Kept matches are never deleted: a match shown here that a new reading of the list no
    // longer holds, though it holds one that stood below it (or holds every match), had its
    // every revision withdrawn. Each such match with the listed match it stood above (null
    // for the end of the list).
    function leftTheList(previous, matches, complete) {
        const listed = new Set(matches.map((match) => String(match.matchNo ?? "")));
        const left = [];
        let below = null;
        for (let i = previous.length - 1; i >= 0; --i) {
            if (listed.has(previous[i]))
                below = previous[i];
            else if (below !== null || complete)
                left.unshift({ key: previous[i], below });
        }
        return left;
    }

    // The newest kept matches: sent when the page connects, and again when the list
    // changed in a way a change message does not tell.
    function showMatches(matches, next) {
        generation += 1;
        older = nextAddress(next);
        const body = document.getElementById("matches");
        const previous = Array.from(body.children, (row) => row.dataset.match);
        const withdrawn = leftTheList(previous, matches, older === null).map(({ key, below }) =>
            ({ below, match: Object.assign({}, shownMatches.get(key), {
                withdrawn: shownMatches.get(key).withdrawn || {} }) }));
        rows.clear();
        shownMatches.clear();
        const shown = [];
        const add = function (match) {
            const key = String(match.matchNo ?? "");
            if (rows.has(key))
                return;
            const row = rowOf(match);
            rows.set(key, row);
            shownMatches.set(key, match);
            shown.push(row);
        };
        for (const match of matches) {
            const key = String(match.matchNo ?? "");
            for (const gone of withdrawn)
                if (gone.below === key)
                    add(gone.match);
            add(match);
        }
        for (const gone of withdrawn)
            if (gone.below === null)
                add(gone.match);
        body.replaceChildren(...shown);
        showNone();
        loadNames();
        loadOlder();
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
            shownMatches.set(key, changed[i]);
            body.prepend(row);
        }
        showNone();
        loadNames();
    }

    window.tallivoLive({ feed: "results", onMatches: showMatches, onChanged: showChanged });
})();
