// Many viewers of the web view in a process of their own, on loopback only.
//   node viewers.js PORT COUNT         COUNT WebSocket viewers; prints "ready COUNT" once
//                                      each has its first message, then "all MATCH LAST FIRST"
//                                      when every viewer has received that match, with the
//                                      times (epoch ms) the last and the first received it.
//   node viewers.js PORT COUNT attack  COUNT connections that send a request a byte at a
//                                      time and never finish it, opened again when refused.
// Ends when stdin closes, and after ten minutes in any case.
"use strict";

const net = require("net");
const WebSocket = require("ws");

const port = Number(process.argv[2]);
const count = Number(process.argv[3]);
const attack = process.argv[4] === "attack";
const now = () => performance.timeOrigin + performance.now();
const sockets = [];
let stopping = false;

function stop() {
    stopping = true;
    for (const s of sockets)
        s.destroy ? s.destroy() : s.terminate();
    process.exit(0);
}
process.stdin.on("end", stop);
process.stdin.resume();
setTimeout(stop, 600000);

if (attack) {
    const slow = () => {
        if (stopping)
            return;
        const s = net.connect(port, "127.0.0.1");
        s.on("connect", () => s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
        s.on("error", () => {});
        s.on("close", () => setTimeout(slow, 50));
        s.on("data", () => {});
        sockets.push(s);
    };
    for (let i = 0; i < count; ++i)
        slow();
    const drip = setInterval(() => { for (const s of sockets) if (s.writable) s.write("a"); }, 200);
    drip.unref();
    console.log("ready " + count);
} else {
    const received = new Map();
    const firsts = new Map();
    let ready = 0;
    for (let i = 0; i < count; ++i) {
        const ws = new WebSocket("ws://127.0.0.1:" + port + "/ws");
        let first = true;
        ws.on("message", (data) => {
            if (first) {
                first = false;
                if (++ready === count)
                    console.log("ready " + count);
                return;
            }
            const message = JSON.parse(data);
            if (!message.publication)
                return;
            const match = message.publication.matchNo;
            const n = (received.get(match) || 0) + 1;
            received.set(match, n);
            if (n === 1)
                firsts.set(match, now());
            if (n === count)
                console.log("all " + match + " " + now().toFixed(3) + " " +
                            firsts.get(match).toFixed(3));
        });
        ws.on("error", (e) => console.error("viewer " + i + ": " + e.message));
        sockets.push(ws);
    }
}
