// What every browser driver of the tests shares: Debian's chromium, headless, on a profile of
// its own that is removed on the way out; pages watched for what no test should see; and
// the loop that takes one command per line on stdin (JSON) and answers each with one JSON
// line on stdout, so that the test can act on the program between checks.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const puppeteer = require("puppeteer-core");

// The address of the running Tallivo's web view.
const base = process.argv[2];
// What the pages did wrong, sent with every answer: the test fails on any of it.
const problems = [];

function reply(value) {
    process.stdout.write(JSON.stringify(value) + "\n");
}

function setSize(page, width, height) {
    return page.setViewport({ width, height, deviceScaleFactor: 1 });
}

// A new page at a screen size whose script errors and policy refusals land in problems,
// each behind the label; with dialogs, so does any box a script opens (and it is dismissed).
async function newPage(browser, label, width, height, { dialogs = true } = {}) {
    const page = await browser.newPage();
    await setSize(page, width, height);
    if (dialogs)
        page.on("dialog", async (dialog) => {
            problems.push(label + ": a script opened a " + dialog.type() + " box: " +
                dialog.message());
            await dialog.dismiss();
        });
    page.on("pageerror", (error) => problems.push(label + ": " + error.message));
    page.on("console", (message) => {
        // A policy refusal lands here, not in pageerror; failed reconnections are expected.
        if (/Refused to|Content Security Policy/.test(message.text()))
            problems.push(label + ": console: " + message.text());
    });
    return page;
}

// The fonts and every picture of the page in, before a picture of it is taken.
function loaded(page) {
    return page.evaluate(async () => {
        await document.fonts.ready;
        await Promise.all(Array.from(document.images).map((i) => i.decode().catch(() => null)));
    });
}

// Two frames painted: what the page shows now is what a picture of it shows.
function painted(page) {
    return page.evaluate(() => new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Runs the driver: run(browser, command) does each command but "quit" and gives its value;
// the answer is {ok: true, ...await answer(value)}, or on an error {ok: false, error,
// ...await failed()}.
async function serve({ run, answer, failed = async () => ({ problems }) }) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tallivo-chromium-"));
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--hide-scrollbars", "--user-data-dir=" + profile];
    // Chromium's sandbox cannot start as root.
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox");
    let broken = false;
    try {
        const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args,
            headless: true, protocolTimeout: 60000 });
        const lines = readline.createInterface({ input: process.stdin });
        try {
            for await (const line of lines) {
                const command = JSON.parse(line);
                try {
                    if (command.cmd === "quit") {
                        reply({ ok: true });
                        break;
                    }
                    const value = await run(browser, command);
                    reply({ ok: true, ...await answer(value) });
                } catch (error) {
                    reply({ ok: false, error: String(error), ...await failed() });
                }
            }
        } finally {
            await browser.close();
        }
    } catch (error) {
        reply({ ok: false, error: String(error) });
        broken = true;
    } finally {
        fs.rmSync(profile, { recursive: true, force: true });
    }
    // At once: stdin, still open, would keep the driver waiting.
    if (broken)
        process.exit(1);
}

module.exports = { base, problems, reply, setSize, newPage, loaded, painted, serve };
