"use strict";

// The strip shows the last result; between matches (once the show has moved on from that
// result, until the next publish) it shows the next match's teams instead. With
// "?between=result" it keeps the last result up until the next publish. With no result
// published or kept it says so.
(function () {
    const query = new URLSearchParams(location.search);
    const keepResult = query.get("between") === "result";
    let latest = null;
    let noneKept = false; // Tallivo said it has no result
    let between = false;

    function showResult(publication) {
        document.getElementById("strip").classList.remove("between", "none");
        window.tallivoText("match", publication.matchNum);
        for (const side of ["red", "blue"]) {
            const shown = (publication[side] && publication[side].captions) || {};
            window.tallivoText("teams_" + side, shown.teamNo);
            window.tallivoText("total_" + side, shown.total);
        }
        document.getElementById("strip").hidden = false;
    }

    function teamsText(teams) {
        return (Array.isArray(teams) ? teams : [])
            .map((team) => String((team && team.team) ?? ""))
            .join(" & ");
    }

    // Never the strip of another match, nor empty boxes that look like one.
    function showNoResult() {
        const strip = document.getElementById("strip");
        strip.classList.remove("between");
        strip.classList.add("none");
        window.tallivoText("match", "No result yet");
        strip.hidden = false;
    }

    function showNext(next) {
        const strip = document.getElementById("strip");
        strip.classList.remove("none");
        strip.classList.add("between");
        window.tallivoText("match", "Next: " + String(next.matchNo ?? ""));
        for (const side of ["red", "blue"]) {
            window.tallivoText("teams_" + side, teamsText(next[side]));
            window.tallivoText("total_" + side, "");
        }
        strip.hidden = false;
    }

    const options = {
        onPublication: function (publication) {
            // The same publication again (a reconnection) leaves the strip as it is.
            const fresh = !latest || latest.publishedAt !== publication.publishedAt ||
                latest.matchNo !== publication.matchNo;
            latest = publication;
            if (fresh)
                between = false;
            if (!between)
                showResult(publication);
        },
        onNoPublication: function () {
            noneKept = true;
            if (!latest && !between)
                showNoResult();
        },
    };
    if (!keepResult) {
        options.feed = "overlay";
        options.station = query.get("station") || "";
        options.onShow = function (step) {
            if (step.kind === "result")
                return;
            const next = step.next && typeof step.next === "object" ? step.next : null;
            if (next) {
                between = true;
                showNext(next);
            } else if (between) {
                between = false;
                if (latest)
                    showResult(latest);
                else if (noneKept)
                    showNoResult();
                else
                    document.getElementById("strip").hidden = true;
            }
        };
    }
    window.tallivoLive(options);
})();
