"use strict";

// The time the offline mark counts its age on: the browser's, unless a test put its own
// in place before the page's scripts ran.
window.tallivoClock = window.tallivoClock || { now: function () { return Date.now(); } };

// How old a page's data is, in words read across a room: "40 s", "2 min", "3 h".
window.tallivoAge = function (ms) {
    const seconds = Math.max(0, Math.floor(ms / 1000));
    if (seconds < 60)
        return seconds + " s";
    if (seconds < 3600)
        return Math.floor(seconds / 60) + " min";
    return Math.floor(seconds / 3600) + " h";
};

// The page's offline mark: hidden while its data is current; once it is not, shown with how
// long ago the data came ("offline, 2 min"), and kept up to date as that grows.
window.tallivoOfflineMark = function (mark) {
    let since = window.tallivoClock.now();
    let timer = null;

    function show() {
        mark.textContent = "offline, " + window.tallivoAge(window.tallivoClock.now() - since);
    }

    return {
        // What the page shows is current as of now.
        current: function () {
            since = window.tallivoClock.now();
            if (timer !== null)
                window.clearInterval(timer);
            timer = null;
            mark.hidden = true;
        },
        // It may no longer be: it came at the last current(), or when the page opened.
        stale: function () {
            show();
            mark.hidden = false;
            if (timer === null)
                timer = window.setInterval(show, 1000);
        },
    };
};

// The live channel shared by every page: it shows what arrives, keeps the last score up
// when the connection goes, marks the page offline, and connects again by itself, waiting
// a little longer after each failure but never more than 5 s, so that a restarted Tallivo
// is found again. A (re)connected channel first sends the latest publication, or null when
// nothing is published or kept (onNoPublication).
window.tallivoLive = function (options) {
    const mark = window.tallivoOfflineMark(document.getElementById("offline"));
    const query = [];
    if (options.feed)
        query.push("feed=" + encodeURIComponent(options.feed));
    if (options.station)
        query.push("station=" + encodeURIComponent(options.station));
    const path = "/ws" + (query.length ? "?" + query.join("&") : "");
    const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + path;
    let delay = 250;

    function receive(text) {
        let message;
        try {
            message = JSON.parse(text);
        } catch (e) {
            return;
        }
        if (message === null || typeof message !== "object")
            return;
        // A Tallivo with nothing published or kept: the page keeps what it shows, if it
        // shows anything.
        if (message.publication && options.onPublication)
            options.onPublication(message.publication);
        else if (message.publication === null && options.onNoPublication)
            options.onNoPublication();
        if (Array.isArray(message.matches) && options.onMatches)
            options.onMatches(message.matches, message.next);
        if (Array.isArray(message.changed) && options.onChanged)
            options.onChanged(message.changed);
        if (message.show && typeof message.show === "object" && options.onShow)
            options.onShow(message.show);
    }

    function connect() {
        let socket;
        let open = false;
        try {
            socket = new WebSocket(url);
        } catch (e) {
            mark.stale();
            retry();
            return;
        }
        socket.onopen = function () {
            delay = 250;
            open = true;
            mark.current();
        };
        socket.onmessage = function (event) {
            if (typeof event.data === "string")
                receive(event.data);
        };
        socket.onclose = function () {
            // Current until now, as every change came while the channel was open.
            if (open)
                mark.current();
            mark.stale();
            retry();
        };
    }

    function retry() {
        window.setTimeout(connect, delay);
        delay = Math.min(delay * 2, 5000);
    }

    connect();
};

// A team number as the program compares them: blanks ignored, letters without case, "012"
// the same as "12".
window.tallivoTeamKey = function (text) {
    const trimmed = String(text ?? "").trim();
    return /^[0-9]+$/.test(trimmed) ? trimmed.replace(/^0+(?=.)/, "") : trimmed.toLowerCase();
};

// The names of the event's teams, from its team list, by team key: handed to got as a Map
// once the answer comes, never when it does not.
window.tallivoTeamNames = function (got) {
    fetch("/api/schedule", { cache: "no-store" }).then(function (answer) {
        return answer.ok ? answer.json() : null;
    }).then(function (event) {
        if (!event || !Array.isArray(event.teams))
            return;
        const names = new Map();
        for (const team of event.teams)
            if (team && team.name)
                names.set(window.tallivoTeamKey(team.team), String(team.name));
        got(names);
    }).catch(function () {});
};

// A team's record in the standings, wins-losses-ties: "5-2-1".
window.tallivoRecord = function (row) {
    return [row.wins, row.losses, row.ties].map((count) => String(Number(count) || 0)).join("-");
};

// Puts a caption into an element as text: whatever a team typed is never markup.
window.tallivoText = function (id, value) {
    const element = document.getElementById(id);
    if (element)
        element.textContent = typeof value === "string" ? value : String(value ?? "");
};
