// Debian's chromium, headless, on one /show page of a running Tallivo, for its slides. Takes
// one command per line on stdin (JSON) and answers each with one JSON line on stdout:
// "open" (url, width, height), "slide" (what the page shows now, and its picture as the
// browser decoded it), "screenshot" (width, height, path), "throttle" (bytesPerSecond: the
// page's network from now on, as chromium's own throttling makes it), "quit".
"use strict";

const { base, problems, setSize, newPage, painted, serve } = require("./driver");

const requested = [];
let page = null;

async function open(browser, command) {
    page = await newPage(browser, "page", command.width, command.height, { dialogs: false });
    // Every slide the page asks for, with the answer's status.
    page.on("response", (response) => {
        const url = new URL(response.url());
        if (url.pathname.startsWith("/show/slides/"))
            requested.push({ path: url.pathname, status: response.status(),
                type: response.headers()["content-type"] || "" });
    });
    await page.goto(base + command.url, { waitUntil: "load" });
}

async function slide() {
    return page.evaluate(() => {
        const image = document.getElementById("slideImage");
        const box = image.getBoundingClientRect();
        return { kind: document.body.dataset.kind || null,
            seq: document.body.dataset.seq ? Number(document.body.dataset.seq) : null,
            src: image.getAttribute("src"), hidden: image.hidden,
            complete: image.complete, width: image.naturalWidth, height: image.naturalHeight,
            box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
            screen: { width: innerWidth, height: innerHeight } };
    });
}

async function screenshot(command) {
    await setSize(page, command.width, command.height);
    await painted(page);
    await page.screenshot({ path: command.path });
    return slide();
}

async function throttle(command) {
    const client = await page.target().createCDPSession();
    await client.send("Network.enable");
    await client.send("Network.emulateNetworkConditions", { offline: false, latency: 0,
        downloadThroughput: command.bytesPerSecond, uploadThroughput: command.bytesPerSecond });
    return true;
}

async function run(browser, command) {
    if (command.cmd === "throttle")
        return throttle(command);
    if (command.cmd === "open")
        await open(browser, command);
    if (command.cmd === "slide")
        return slide();
    if (command.cmd === "screenshot")
        return screenshot(command);
    return null;
}

serve({ run, answer: async (value) => ({ value, requested, problems }) });
