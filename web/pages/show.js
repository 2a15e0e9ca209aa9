"use strict";

// The show between matches: this page shows the step Tallivo says and nothing else, so that
// every screen is on the same one. It keeps no time of its own: a step stays up until the
// next arrives, however long that takes, and the offline mark says when the channel is gone
// and for how long.
(function () {
    const station = new URLSearchParams(location.search).get("station") || "";
    const arrows = { up: "\u25B2", down: "\u25BC" };
    // Tallivo's "none" is a show with no result yet and nothing else to show; a result step
    // without its result says the same rather than show the breakdown's placeholders.
    const sections = { result: "result", standings: "standings", next: "next", slide: "slide",
        none: "noResultStep" };
    let shown = null;

    function text(value) {
        return typeof value === "string" ? value : String(value ?? "");
    }

    function element(tag, className, content) {
        const made = document.createElement(tag);
        if (className)
            made.className = className;
        if (content !== undefined)
            made.textContent = text(content);
        return made;
    }

    function smallestPx() {
        return parseFloat(getComputedStyle(document.getElementById("smallest")).fontSize) || 1;
    }

    // Each .fit element of the section: its own type size, shrunk while its text is wider
    // than its box but never below the smallest type; what still does not fit ends in an
    // ellipsis (the stylesheet's).
    function fit(section) {
        const floor = smallestPx();
        for (const box of section.querySelectorAll(".fit")) {
            box.style.removeProperty("font-size");
            let size = parseFloat(getComputedStyle(box).fontSize) || floor;
            for (let i = 0; i < 40 && box.scrollWidth > box.clientWidth + 1 && size > floor; i++) {
                size = Math.max(floor, size * 0.92);
                box.style.setProperty("font-size", size + "px");
            }
        }
    }

    function moveText(move) {
        const value = text(move);
        if (value.startsWith("up "))
            return arrows.up + value.slice(3);
        if (value.startsWith("down "))
            return arrows.down + value.slice(5);
        return value;
    }

    function standingsRow(team) {
        const row = document.createElement("tr");
        row.appendChild(element("td", "rank", team.rankText));
        const cell = element("td", "team", team.team);
        if (team.name)
            cell.appendChild(element("bdi", "name", text(team.name)));
        row.appendChild(cell);
        row.appendChild(element("td", "num played", team.played));
        row.appendChild(element("td", "num record", window.tallivoRecord(team)));
        row.appendChild(element("td", "num points", Number(team.averageRankingPoints ?? 0).toFixed(2)));
        row.appendChild(element("td", "num total", Number(team.averageSideTotal ?? 0).toFixed(1)));
        row.appendChild(element("td", "move", moveText(team.movement)));
        return row;
    }

    function showStandings(standings) {
        const rows = Array.isArray(standings.rows) ? standings.rows : [];
        const perPage = Number(standings.rowsPerPage) || rows.length || 1;
        // The same type on every page, the last one too.
        document.documentElement.style.setProperty("--rows", String(Math.max(1, perPage)));
        document.getElementById("standingsRows").replaceChildren(...rows.map(standingsRow));
        const page = Number(standings.page) || 1;
        const pages = Number(standings.pages) || 1;
        window.tallivoText("standingsPage", pages > 1 ? "page " + page + " of " + pages : "");
    }

    function showSide(id, teams) {
        const side = document.getElementById(id);
        const entrants = (Array.isArray(teams) ? teams : []).map(function (team) {
            const entrant = element("div", "entrant");
            entrant.appendChild(element("div", "number fit", team && team.team));
            if (team && team.name)
                entrant.appendChild(element("div", "name fit", team.name));
            return entrant;
        });
        side.replaceChildren(...entrants);
    }

    // The match after the next, on one line: its number, time and teams, each side named
    // in words.
    function thenLine(then) {
        if (!then || typeof then !== "object")
            return "";
        const teams = (side) => (Array.isArray(side) ? side : []).map((team) => text(team && team.team))
            .join(" & ");
        return "then: Match " + text(then.matchNo) + (then.planned ? " at " + text(then.planned) : "") +
            ", red " + teams(then.red) + ", blue " + teams(then.blue);
    }

    function showNext(next) {
        window.tallivoText("nextMatch", "Match " + text(next.matchNo));
        window.tallivoText("nextPlanned", next.planned ? text(next.planned) : "");
        showSide("nextRed", next.red);
        showSide("nextBlue", next.blue);
        const then = thenLine(next.then);
        window.tallivoText("nextThen", then);
        document.getElementById("nextThen").hidden = then === "";
    }

    // The slide on its way, while the one before stays on the screen.
    let slideComing = "";

    function showSlide(slide) {
        const image = document.getElementById("slideImage");
        const url = text(slide.url);
        // Only the program's own slide addresses; a slide gone from the set shows black.
        if (!/^\/show\/slides\/[0-9]+\/[0-9]+$/.test(url)) {
            slideComing = "";
            image.hidden = true;
            return;
        }
        if (image.getAttribute("src") === url) {
            slideComing = "";
            image.hidden = false;
            return;
        }
        if (slideComing === url)
            return;
        slideComing = url;
        // A slide replaces the one before only once it has come whole and been decoded: a
        // screen on a slow network never shows the top of a picture over black.
        const coming = new Image();
        coming.id = "slideImage";
        coming.alt = "";
        coming.src = url;
        coming.decode().then(
            function () {
                if (slideComing !== url)
                    return;
                slideComing = "";
                document.getElementById("slideImage").replaceWith(coming);
            },
            function () {
                if (slideComing !== url)
                    return;
                slideComing = "";
                document.getElementById("slideImage").hidden = true;
            });
    }

    function show(step) {
        let kind = text(step.kind);
        if (kind === "result" && step.publication && typeof step.publication === "object")
            window.tallivoBreakdown(step.publication);
        else if (kind === "standings" && step.standings && typeof step.standings === "object")
            showStandings(step.standings);
        else if (kind === "next" && step.next && typeof step.next === "object")
            showNext(step.next);
        else if (kind === "slide" && step.slide && typeof step.slide === "object")
            showSlide(step.slide);
        else if (kind === "result" || kind === "none")
            kind = "none";
        else
            kind = "unknown";
        for (const id of Object.values(sections))
            document.getElementById(id).hidden = id !== sections[kind];
        if (sections[kind])
            fit(document.getElementById(sections[kind]));
        if (kind === "result")
            window.tallivoBreakdown.fit();
        shown = kind;
        // A step this page cannot show is black, as before the first one.
        document.body.dataset.kind = kind === "unknown" ? "none" : kind;
        document.body.dataset.seq = text(step.seq);
        document.body.dataset.held = step.held === true ? "true" : "false";
    }

    // The audience view's team numbers sit in boxes of a fixed width; on the show, numbers
    // too long for them shrink rather than lose their last digits.
    for (const id of ["lblTeamNo_Red", "lblTeamNo_Blue"])
        document.getElementById(id).classList.add("fit");

    window.addEventListener("resize", function () {
        if (shown && sections[shown])
            fit(document.getElementById(sections[shown]));
    });

    window.tallivoLive({ feed: "show", station: station, onShow: show });
})();
