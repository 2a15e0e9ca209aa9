// The reference for the web view's fan-out: a minimal broadcast server on the same ws
// package the viewers use, on loopback only.
//   node reference.js    prints "port PORT" once listening; every line read from stdin is
//                        then sent as one text message to every connected client, and kept
//                        as the message a client gets on connecting (as the web view does).
// Ends when stdin closes, and after ten minutes in any case.
"use strict";

const readline = require("readline");
const WebSocket = require("ws");

let latest = '{"publication":null}';
const server = new WebSocket.Server({ host: "127.0.0.1", port: 0, maxPayload: 1024 });
server.on("listening", () => console.log("port " + server.address().port));
server.on("connection", (ws) => {
    ws.on("error", () => {});
    ws.send(latest);
});

const stop = () => {
    for (const ws of server.clients)
        ws.terminate();
    process.exit(0);
};
setTimeout(stop, 600000).unref();
const lines = readline.createInterface({ input: process.stdin });
lines.on("line", (line) => {
    latest = line;
    for (const ws of server.clients)
        ws.send(line);
});
lines.on("close", stop);
