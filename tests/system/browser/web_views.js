// Debian's chromium, headless, on the web view of a running Tallivo. Takes one command
// per line on stdin (JSON) and answers each with one JSON line on stdout, so that the
// driver can act on the program between checks.
"use strict";

const { base, problems, setSize, newPage, loaded, contrast, serve } = require("./driver");

const views = {};
// The live channel's messages each view received, in order: their size in characters and
// what they start with.
const frames = {};

// The views whose offline mark counts on a clock of the test's: stopped at the moment the
// page opened, and moved on only by shiftClock.
const clocked = new Set();

async function open(browser, name, url, width, height, from, clock) {
    const page = await newPage(browser, name, width, height);
    if (clock) {
        await page.evaluateOnNewDocument(() => {
            const opened = Date.now();
            window.tallivoClockShift = 0;
            window.tallivoClock = { now: () => opened + window.tallivoClockShift };
        });
        clocked.add(name);
    }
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

// Waits until every named view draws each selector's element with its text, and draws
// nothing for a selector whose text is null; returns how long that took.
async function shows(command) {
    const started = Date.now();
    // What each selector's element draws: its text, or null when nothing.
    const drawn = (wanted) => Object.fromEntries(Object.keys(wanted).map((selector) => {
        const element = document.querySelector(selector);
        const shown = !!element && element.getClientRects().length > 0 &&
            getComputedStyle(element).visibility !== "hidden";
        return [selector, shown ? element.textContent : null];
    }));
    await Promise.all(Object.entries(command.views).map(async ([name, wanted]) => {
        const deadline = Date.now() + (command.timeoutMs || 10000);
        for (;;) {
            const seen = await views[name].evaluate(drawn, wanted);
            if (Object.entries(wanted).every(([selector, text]) => seen[selector] === text))
                return;
            if (Date.now() > deadline)
                throw new Error(name + " draws " + JSON.stringify(seen) + ", not " +
                    JSON.stringify(wanted));
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }));
    return Date.now() - started;
}

// Moves the clock of each view named in command.ages ({name: [ms, text]}) to ms after it
// opened, and waits until its offline mark says text: the mark's own timer, a second at
// most, shows the new age.
async function shiftClock(command) {
    await Promise.all(Object.entries(command.ages).map(async ([name, [ms, text]]) => {
        const page = views[name];
        await page.evaluate((ms) => { window.tallivoClockShift = ms; }, ms);
        await page.waitForFunction((text) =>
            document.getElementById("offline").textContent === text,
        { timeout: 5000, polling: 100 }, text).catch(async () => {
            const shown = await page.evaluate(() =>
                document.getElementById("offline").textContent);
            throw new Error(name + "'s offline mark says '" + shown + "', not '" + text + "'");
        });
    }));
}

// Closes a view: a page the rest of the run has no use for.
async function close(name) {
    await views[name].close();
    delete views[name];
    clocked.delete(name);
}

// The offline mark of every clocked view at each screen size: its type size against the
// screen's height, its text and whether it is drawn.
async function marks(command) {
    const out = [];
    for (const name of clocked) {
        const page = views[name];
        for (const [width, height] of command.sizes) {
            await setSize(page, width, height);
            out.push(await page.evaluate((name, width, height) => {
                const mark = document.getElementById("offline");
                return { view: name, width, height, screenHeight: window.innerHeight,
                    fontPx: parseFloat(getComputedStyle(mark).fontSize),
                    drawn: mark.getClientRects().length > 0, text: mark.textContent,
                    right: mark.getBoundingClientRect().right,
                    screenWidth: window.innerWidth };
            }, name, width, height));
        }
    }
    return out;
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
        records: Array.from(document.querySelectorAll("#rows td.record")).map((cell) =>
            cell.textContent),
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
            command.base, command.clock);
    if (command.cmd === "shows")
        return shows(command);
    if (command.cmd === "shiftClock")
        await shiftClock(command);
    if (command.cmd === "marks")
        return marks(command);
    if (command.cmd === "close")
        await close(command.view);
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
    if (command.cmd === "contrast")
        return contrast(views[command.view]);
    return undefined;
}

serve({
    run,
    answer: async (ms) => ({ ms, state: await state(), problems }),
    failed: async () => ({ state: await state().catch(() => null), problems }),
});
