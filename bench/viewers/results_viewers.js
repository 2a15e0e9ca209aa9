// Viewers of the results feed in a process of their own, on loopback only.
//   node results_viewers.js PORT COUNT   COUNT viewers of /ws?feed=results, all opened at
//                                        once; prints "matches BYTES FIRST LAST" once every
//                                        one has its kept matches (the size of the one the
//                                        last viewer got, and the times, epoch ms, the first
//                                        and the last viewer got them).
// Ends when stdin closes, and after ten minutes in any case.
"use strict";

const WebSocket = require("ws");

const port = Number(process.argv[2]);
const count = Number(process.argv[3]);
const now = () => performance.timeOrigin + performance.now();
const sockets = [];

function stop() {
    for (const s of sockets)
        s.terminate();
    process.exit(0);
}
process.stdin.on("end", stop);
process.stdin.resume();
setTimeout(stop, 600000);

let have = 0;
let first = null;
for (let i = 0; i < count; ++i) {
    const ws = new WebSocket("ws://127.0.0.1:" + port + "/ws?feed=results",
        { maxPayload: 512 * 1024 * 1024 });
    let got = false;
    ws.on("message", (data) => {
        if (got || !data.subarray(0, 11).equals(Buffer.from('{"matches":')))
            return;
        got = true;
        first = first ?? now();
        if (++have === count)
            console.log("matches " + data.length + " " + first.toFixed(3) + " " +
                        now().toFixed(3));
    });
    ws.on("error", (e) => console.error("viewer " + i + ": " + e.message));
    sockets.push(ws);
}
