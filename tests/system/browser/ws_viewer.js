// A viewer of the web view's live channel that prints "open" once connected, then every
// message as it arrives, one a line, until the channel closes. Given a process id, it
// kills that process (SIGKILL) 0 to 4 ms after the first publication it receives after the
// one it is sent on arriving (a restarted program's latest kept result, kept already).
'use strict';
const WebSocket = require('ws');

const [url, victim] = process.argv.slice(2);
const socket = new WebSocket(url);
let killing = false;
let arrived = false;
socket.on('open', () => process.stdout.write('open\n'));
socket.on('message', (data) => {
    const text = data.toString();
    process.stdout.write(text.replace(/\n/g, ' ') + '\n');
    const arrival = !arrived;
    arrived = true;
    if (victim && !killing && !arrival && JSON.parse(text).publication) {
        killing = true;
        const kill = () => process.kill(Number(victim), 'SIGKILL');
        const delay = Math.random() * 4;
        if (delay < 1)
            kill();
        else
            setTimeout(kill, delay);
    }
});
socket.on('close', () => process.exit(0));
socket.on('error', () => process.exit(0));
