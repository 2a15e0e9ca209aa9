// Debian's chromium, headless, on the web view of a running Tallivo. Takes one command
// per line on stdin (JSON) and answers each with one JSON line on stdout, so that the
// driver can act on the program between checks.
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
// Chromium's sandbox cannot start as root.
if (process.getuid && process.getuid() === 0)
    args.push("--no-sandbox");

const views = {};
const problems = [];

function reply(value) {
    process.stdout.write(JSON.stringify(value) + "\n");
}

async function open(browser, name, url, width, height, from) {
    const page = await browser.newPage();
    await page.setViewport({ width, height, deviceScaleFactor: 1 });
    page.on("dialog", async (dialog) => {
        problems.push(name + ": a script opened a " + dialog.type() + " box: " + dialog.message());
        await dialog.dismiss();
    });
    page.on("pageerror", (error) => problems.push(name + ": " + error.message));
    page.on("console", (message) => {
        // A policy refusal lands here, not in pageerror; failed reconnections are expected.
        if (/Refused to|Content Security Policy/.test(message.text()))
            problems.push(name + ": console: " + message.text());
    });
    await page.goto((from || base) + url, { waitUntil: "load" });
    // Marks this load: a reload would lose it.
    await page.evaluate(() => { window.tallivoLoadMark = "first load"; });
    views[name] = page;
}

// Waits for every named view to show the texts; returns how long that took.
async function expect(command) {
    const started = Date.now();
    const checks = [];
    for (const [name, wanted] of Object.entries(command.views)) {
        checks.push(views[name].waitForFunction((wanted) => {
            return Object.entries(wanted).every(([selector, text]) => {
                const element = document.querySelector(selector);
                return element && element.textContent === text;
            });
        }, { timeout: command.timeoutMs || 10000, polling: "mutation" }, wanted));
    }
    await Promise.all(checks);
    return Date.now() - started;
}

async function state() {
    const out = {};
    for (const [name, page] of Object.entries(views)) {
        out[name] = await page.evaluate(() => ({
            loadMark: window.tallivoLoadMark || null,
            offline: !document.getElementById("offline").hidden,
            injectedImages: document.querySelectorAll("img[src='x']").length,
            rows: document.querySelectorAll("#matches tr").length,
        }));
    }
    return out;
}

async function waitOffline(wanted) {
    // Polled on a timer rather than on animation frames, which a page that is not in front
    // may never get; generous, as a loaded machine is slow to start the program again.
    for (const page of Object.values(views))
        await page.waitForFunction((wanted) => !document.getElementById("offline").hidden === wanted,
            { timeout: 30000, polling: 100 }, wanted);
}

async function screenshot(command) {
    const page = views[command.view];
    // Headless chromium paints only the tab in front.
    await page.bringToFront();
    await page.setViewport({ width: command.width, height: command.height, deviceScaleFactor: 1 });
    // The pictures and the font are in before the picture is taken.
    await page.evaluate(async () => {
        await document.fonts.ready;
        await Promise.all(Array.from(document.images).map((i) => i.decode().catch(() => null)));
    });
    await new Promise((resolve) => setTimeout(resolve, 200));
    await page.screenshot({ path: command.path, omitBackground: !!command.transparent });
}

// The computed font size, in CSS pixels, of the first element matching each selector, at a
// screen size.
async function fontSizes(command) {
    const page = views[command.view];
    await page.setViewport({ width: command.width, height: command.height, deviceScaleFactor: 1 });
    return page.evaluate((selectors) => selectors.map((selector) => {
        const element = document.querySelector(selector);
        return element ? parseFloat(getComputedStyle(element).fontSize) : null;
    }), command.selectors);
}

// The standings page's shown rows ("rank team") and its page caption.
async function standingsShown(view) {
    return views[view].evaluate(() => ({
        rows: Array.from(document.querySelectorAll("#rows tr")).map((row) =>
            row.children[0].textContent + " " + row.children[1].firstChild.textContent),
        page: document.getElementById("page").textContent,
    }));
}

async function main() {
    const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args,
        headless: true, protocolTimeout: 60000 });
    const lines = readline.createInterface({ input: process.stdin });
    try {
        for await (const line of lines) {
            const command = JSON.parse(line);
            try {
                if (command.cmd === "open")
                    await open(browser, command.name, command.url, command.width, command.height,
                        command.base);
                if (command.cmd === "expect")
                    command.ms = await expect(command);
                if (command.cmd === "offline")
                    await waitOffline(command.wanted);
                if (command.cmd === "screenshot")
                    await screenshot(command);
                if (command.cmd === "fontSizes")
                    command.ms = await fontSizes(command);
                if (command.cmd === "standings")
                    command.ms = await standingsShown(command.view);
                if (command.cmd === "quit") {
                    reply({ ok: true });
                    break;
                }
                reply({ ok: true, ms: command.ms, state: await state(), problems });
            } catch (error) {
                reply({ ok: false, error: String(error), state: await state().catch(() => null),
                    problems });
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
