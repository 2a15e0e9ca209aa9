"use strict";

// The live channel shared by every page: it shows what arrives, keeps the last score up
// when the connection goes, marks the page offline, and connects again by itself, waiting
// a little longer after each failure but never more than 5 s, so that a restarted Tallivo
// is found again. A (re)connected channel first sends the latest publication.
window.tallivoLive = function (options) {
    const mark = document.getElementById("offline");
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
        // A Tallivo started afresh has published nothing yet: the page keeps what it shows.
        if (message.publication && options.onPublication)
            options.onPublication(message.publication);
        if (Array.isArray(message.matches) && options.onMatches)
            options.onMatches(message.matches, message.next);
        if (Array.isArray(message.changed) && options.onChanged)
            options.onChanged(message.changed);
        if (message.show && typeof message.show === "object" && options.onShow)
            options.onShow(message.show);
    }

    function connect() {
        let socket;
        try {
            socket = new WebSocket(url);
        } catch (e) {
            retry();
            return;
        }
        socket.onopen = function () {
            delay = 250;
            mark.hidden = true;
        };
        socket.onmessage = function (event) {
            if (typeof event.data === "string")
                receive(event.data);
        };
        socket.onclose = function () {
            mark.hidden = false;
            retry();
        };
    }

    function retry() {
        window.setTimeout(connect, delay);
        delay = Math.min(delay * 2, 5000);
    }

    connect();
};

// Puts a caption into an element as text: whatever a team typed is never markup.
window.tallivoText = function (id, value) {
    const element = document.getElementById(id);
    if (element)
        element.textContent = typeof value === "string" ? value : String(value ?? "");
};
