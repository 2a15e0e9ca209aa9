// Debian's chromium, headless, on the web view of a running Tallivo. Takes one command
// per line on stdin (JSON) and answers each with one JSON line on stdout, so that the
// driver can act on the program between checks.
"use strict";

const { base, problems, setSize, newPage, loaded, serve } = require("./driver");

const views = {};

async function open(browser, name, url, width, height, from) {
    const page = await newPage(browser, name, width, height);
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
    await setSize(page, command.width, command.height);
    await loaded(page);
    await new Promise((resolve) => setTimeout(resolve, 200));
    await page.screenshot({ path: command.path, omitBackground: !!command.transparent });
}

// The computed font size, in CSS pixels, of the first element matching each selector, at a
// screen size.
async function fontSizes(command) {
    const page = views[command.view];
    await setSize(page, command.width, command.height);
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

async function run(browser, command) {
    if (command.cmd === "open")
        await open(browser, command.name, command.url, command.width, command.height,
            command.base);
    if (command.cmd === "expect")
        return expect(command);
    if (command.cmd === "offline")
        await waitOffline(command.wanted);
    if (command.cmd === "screenshot")
        await screenshot(command);
    if (command.cmd === "fontSizes")
        return fontSizes(command);
    if (command.cmd === "standings")
        return standingsShown(command.view);
    return undefined;
}

serve({
    run,
    answer: async (ms) => ({ ms, state: await state(), problems }),
    failed: async () => ({ state: await state().catch(() => null), problems }),
});
