"use strict";

(function () {
    window.tallivoLive({
        onPublication: function (publication) {
            window.tallivoBreakdown(publication);
            document.body.dataset.result = "shown";
            window.tallivoBreakdown.fit();
        },
        // A result once shown stays up: the page keeps what it shows.
        onNoPublication: function () {
            if (document.body.dataset.result !== "shown")
                document.body.dataset.result = "none";
        },
    });
})();
