// Many viewers of the show in a process of their own, on loopback only.
//   node show_viewers.js PORT COUNT   COUNT viewers of /ws?feed=show; prints "ready COUNT" once
//                                     each has its first step, then "all SEQ LAST FIRST" when
//                                     every viewer has received the step of that seq, with
//                                     the times (epoch ms) the last and the first received it.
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

const received = new Map();
const firsts = new Map();
let ready = 0;
for (let i = 0; i < count; ++i) {
    const ws = new WebSocket("ws://127.0.0.1:" + port + "/ws?feed=show");
    let first = true;
    ws.on("message", (data) => {
        const message = JSON.parse(data);
        if (!message.show)
            return;
        if (first) {
            first = false;
            if (++ready === count)
                console.log("ready " + count);
            return;
        }
        const seq = message.show.seq;
        const n = (received.get(seq) || 0) + 1;
        received.set(seq, n);
        if (n === 1)
            firsts.set(seq, now());
        if (n === count)
            console.log("all " + seq + " " + now().toFixed(3) + " " + firsts.get(seq).toFixed(3));
    });
    ws.on("error", (e) => console.error("viewer " + i + ": " + e.message));
    sockets.push(ws);
}
