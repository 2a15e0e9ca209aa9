// Debian's chromium, headless, on the web view of a running Tallivo. Takes one command
// per line on stdin (JSON) and answers each with one JSON line on stdout, so that the
// driver can act on the program between checks.
"use strict";

const { base, problems, setSize, newPage, loaded, serve } = require("./driver");

const views = {};
// The live channel's messages each view received, in order: their size in characters and
// what they start with.
const frames = {};

async function open(browser, name, url, width, height, from) {
    const page = await newPage(browser, name, width, height);
    frames[name] = [];
    const devtools = await page.target().createCDPSession();
    await devtools.send("Network.enable");
    devtools.on("Network.webSocketFrameReceived", (event) => {
        const text = event.response.payloadData;
        frames[name].push({ size: text.length, start: text.slice(0, 20) });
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

// The match numbers a results view shows, top to bottom.
function matchNumbers(page) {
    return page.evaluate(() => Array.from(document.querySelectorAll("#matches tr")).map((row) =>
        row.children[0].textContent));
}

// Turns the mouse wheel over a results view, as a reader scrolling down does, until it shows
// the wanted number of rows or the turns run out; gives the rows it then shows.
async function scrollToRows(command) {
    const page = views[command.view];
    await page.bringToFront();
    await page.mouse.move(command.width / 2 || 400, 300);
    let shown = await matchNumbers(page);
    for (let turn = 0; turn < command.turns && shown.length < command.rows; ++turn) {
        await page.mouse.wheel({ deltaY: 2000 });
        // Until the rows change, or a while passes with the page at rest.
        await page.waitForFunction((count) =>
            document.querySelectorAll("#matches tr").length !== count,
        { timeout: 2000, polling: 50 }, shown.length).catch(() => null);
        shown = await matchNumbers(page);
    }
    return shown;
}

// How the cells of one row of a results view are drawn: each cell's text and whether it
// is struck through (its own or its parent row's decoration), and whether the page is wider
// than its window.
async function rowDrawn(command) {
    return views[command.view].evaluate((selector) => {
        const row = document.querySelector(selector);
        const struck = (element) =>
            getComputedStyle(element).textDecorationLine.includes("line-through");
        return {
            cells: row ? Array.from(row.children, (td) => ({
                text: td.textContent,
                struck: struck(td) || Array.from(td.querySelectorAll("*")).some(struck),
            })) : null,
            wider: document.documentElement.scrollWidth > window.innerWidth,
        };
    }, command.row);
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
    if (command.cmd === "frames")
        return frames[command.view];
    if (command.cmd === "matchNumbers")
        return matchNumbers(views[command.view]);
    if (command.cmd === "scrollToRows")
        return scrollToRows(command);
    if (command.cmd === "rowDrawn")
        return rowDrawn(command);
    return undefined;
}

serve({
    run,
    answer: async (ms) => ({ ms, state: await state(), problems }),
    failed: async () => ({ state: await state().catch(() => null), problems }),
});
