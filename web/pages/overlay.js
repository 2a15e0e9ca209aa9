"use strict";

// The strip shows the last result; between matches (once the show has moved on from that
// result, until the next publish) it shows the next match's teams instead. With
// "?between=result" it keeps the last result up until the next publish.
(function () {
    const query = new URLSearchParams(location.search);
    const keepResult = query.get("between") === "result";
    let latest = null;
    let between = false;

    function showResult(publication) {
        document.getElementById("strip").classList.remove("between");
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

    function showNext(next) {
        const strip = document.getElementById("strip");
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
                else
                    document.getElementById("strip").hidden = true;
            }
        };
    }
    window.tallivoLive(options);
})();
