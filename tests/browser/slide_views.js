// Debian's chromium, headless, on one /show page of a running Tallivo, for its slides. Takes
// one command per line on stdin (JSON) and answers each with one JSON line on stdout:
// "open" (url, width, height), "slide" (what the page shows now, and its picture as the
// browser decoded it), "screenshot" (width, height, path), "quit".
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const puppeteer = require("puppeteer-core");

const base = process.argv[2];
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tallivo-chromium-"));
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--user-data-dir=" + profile];
if (process.getuid && process.getuid() === 0)
    args.push("--no-sandbox");

const problems = [];
const requested = [];
let page = null;

function reply(value) {
    process.stdout.write(JSON.stringify(value) + "\n");
}

async function open(browser, command) {
    page = await browser.newPage();
    await page.setViewport({ width: command.width, height: command.height, deviceScaleFactor: 1 });
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
        if (/Refused to|Content Security Policy/.test(message.text()))
            problems.push("console: " + message.text());
    });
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
    await page.setViewport({ width: command.width, height: command.height, deviceScaleFactor: 1 });
    await page.evaluate(() => new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: command.path });
    return slide();
}

async function main() {
    const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args,
        headless: true, protocolTimeout: 60000 });
    const lines = readline.createInterface({ input: process.stdin });
    try {
        for await (const line of lines) {
            const command = JSON.parse(line);
            try {
                let value = null;
                if (command.cmd === "open")
                    await open(browser, command);
                if (command.cmd === "slide")
                    value = await slide();
                if (command.cmd === "screenshot")
                    value = await screenshot(command);
                if (command.cmd === "quit") {
                    reply({ ok: true });
                    break;
                }
                reply({ ok: true, value, requested, problems });
            } catch (error) {
                reply({ ok: false, error: String(error), problems });
            }
        }
    } finally {
        await browser.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

main().catch((error) => {
    reply({ ok: false, error: String(error) });
    process.exit(1);
});
