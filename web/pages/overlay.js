"use strict";

(function () {
    window.tallivoLive({
        onPublication: function (publication) {
            window.tallivoText("match", publication.matchNum);
            for (const side of ["red", "blue"]) {
                const shown = (publication[side] && publication[side].captions) || {};
                window.tallivoText("teams_" + side, shown.teamNo);
                window.tallivoText("total_" + side, shown.total);
            }
            document.getElementById("strip").hidden = false;
        },
    });
})();
