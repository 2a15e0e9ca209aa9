"use strict";

(function () {
    window.tallivoLive({ onPublication: window.tallivoBreakdown });
})();
