// Debian's chromium, headless, on the show pages of a running Tallivo. Takes one command per
// line on stdin (JSON) and answers each with one JSON line on stdout. Every page records
// each step it shows (kind, seq, when); a page can be frozen (it keeps its step while
// pictures are taken) and its live channel cut and restored.
"use strict";

const { base, problems, setSize, newPage, loaded, painted, contrast, serve } = require("./driver");

const views = {};

// In every page before its own scripts: the live channel's sockets are kept, so that the
// test can cut them, and what they deliver is held back while the page is frozen.
function instrument() {
    const Real = window.WebSocket;
    window.tallivoSockets = [];
    window.tallivoFrozen = false;
    class Watched extends Real {
        constructor(...a) {
            super(...a);
            window.tallivoSockets.push(this);
        }
        get onmessage() {
            return this.tallivoHandler || null;
        }
        set onmessage(handler) {
            this.tallivoHandler = handler;
            super.onmessage = (event) => {
                if (!window.tallivoFrozen && handler)
                    handler(event);
            };
        }
    }
    window.WebSocket = Watched;
    window.tallivoSteps = [];
    document.addEventListener("DOMContentLoaded", () => {
        new MutationObserver(() => {
            window.tallivoSteps.push({ kind: document.body.dataset.kind,
                seq: Number(document.body.dataset.seq), at: Date.now() });
        }).observe(document.body, { attributes: true, attributeFilter: ["data-seq"] });
    });
}

async function open(browser, command) {
    const page = await newPage(browser, command.name, command.width, command.height);
    await page.evaluateOnNewDocument(instrument);
    await page.goto(base + command.url, { waitUntil: "load" });
    views[command.name] = page;
}

// What each page shows now.
async function state() {
    const out = {};
    for (const [name, page] of Object.entries(views)) {
        out[name] = await page.evaluate(() => ({
            kind: document.body.dataset.kind || null,
            seq: document.body.dataset.seq ? Number(document.body.dataset.seq) : null,
            offline: !document.getElementById("offline").hidden,
            texts: Object.fromEntries(["lblMatchNum", "lblTeamNo_Red", "lblTeamNo_Blue",
                "standingsPage", "nextMatch", "nextPlanned", "nextRed", "nextBlue", "match",
                "teams_red", "teams_blue", "total_red", "namesRed", "namesBlue",
                "verdictWinner", "nextThen"].map((id) => {
                const element = document.getElementById(id);
                return [id, element ? element.innerText : null];
            })),
            strip: document.getElementById("strip") ? !document.getElementById("strip").hidden
                : null,
            injected: document.querySelectorAll("img[src='x']").length,
            names: Array.from(document.querySelectorAll("#standingsRows .name")).map((name) =>
                name.textContent),
            rows: Array.from(document.querySelectorAll("#standingsRows tr")).map((row) =>
                row.children[0].textContent + " " + row.children[1].firstChild.textContent),
            records: Array.from(document.querySelectorAll("#standingsRows td.record")).map(
                (cell) => cell.textContent),
        }));
    }
    return out;
}

// Waits until every named page shows what `wanted` says: {kind, seqAbove, seq, offline,
// texts: {id: innerText}}, each part only when given.
async function waitFor(command) {
    const started = Date.now();
    await Promise.all(command.views.map((name) => views[name].waitForFunction((wanted) => {
        const body = document.body;
        const seq = Number(body.dataset.seq);
        if (wanted.kind !== undefined && body.dataset.kind !== wanted.kind)
            return false;
        if (wanted.seqAbove !== undefined && !(seq > wanted.seqAbove))
            return false;
        if (wanted.seq !== undefined && seq !== wanted.seq)
            return false;
        if (wanted.offline !== undefined &&
            document.getElementById("offline").hidden === wanted.offline)
            return false;
        for (const [id, text] of Object.entries(wanted.texts || {})) {
            const element = document.getElementById(id);
            if (!element || element.innerText !== text)
                return false;
        }
        return true;
    }, { timeout: command.timeoutMs || 20000, polling: 50 }, command.wanted)));
    return Date.now() - started;
}

// Every text box of the step shown: whether it lies inside the screen, whether its text
// fits its box (or ends in an ellipsis), and its type size.
async function boxes(command) {
    const page = views[command.view];
    await setSize(page, command.width, command.height);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    return page.evaluate(() => {
        const found = [];
        const visible = (element) => {
            // As painted: a stylesheet may show what carries the hidden attribute.
            for (let e = element; e; e = e.parentElement)
                if (getComputedStyle(e).display === "none")
                    return false;
            return getComputedStyle(element).visibility !== "hidden";
        };
        for (const element of document.body.querySelectorAll("*")) {
            const text = Array.from(element.childNodes).filter((n) => n.nodeType === 3)
                .map((n) => n.textContent).join("").trim();
            if (!text || !visible(element) || element.closest("[aria-hidden=true]"))
                continue;
            const style = getComputedStyle(element);
            // An inline box is measured by the block around it.
            const block = style.display === "inline" ? element.parentElement : element;
            const blockStyle = getComputedStyle(block);
            // What a clipping box around it cuts off is not painted.
            const own = element.getBoundingClientRect();
            const around = block.getBoundingClientRect();
            const clips = blockStyle.overflow !== "visible";
            const rect = clips ? { left: Math.max(own.left, around.left),
                top: Math.max(own.top, around.top), right: Math.min(own.right, around.right),
                bottom: Math.min(own.bottom, around.bottom) } : own;
            const range = document.createRange();
            range.selectNodeContents(element);
            const ink = range.getBoundingClientRect();
            found.push({
                id: element.id || element.className || element.tagName,
                text: text.slice(0, 40),
                left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom,
                inkRight: ink.right, inkBottom: ink.bottom,
                fontPx: parseFloat(style.fontSize),
                // A line box is taller than its type: only what would show a line cut
                // or wrapped out of the box counts in height.
                overflowsBox: block.scrollWidth > block.clientWidth + 1 ||
                    block.scrollHeight > block.clientHeight + 0.3 * parseFloat(style.fontSize),
                ellipsis: blockStyle.textOverflow === "ellipsis",
                clipped: blockStyle.overflow !== "visible",
            });
        }
        const sections = Array.from(document.querySelectorAll("section"))
            .filter((section) => getComputedStyle(section).display !== "none")
            .map((section) => section.id);
        return { width: innerWidth, height: innerHeight, boxes: found, sections,
            docWidth: document.documentElement.scrollWidth,
            docHeight: document.documentElement.scrollHeight };
    });
}

// The team names under the result at a screen size: each team's line count and whether
// its side's box holds them whole, at what type.
async function verdict(command) {
    const page = views[command.view];
    // A tab behind others may not be told of its new size.
    await page.bringToFront();
    await setSize(page, command.width, command.height);
    await painted(page);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    return page.evaluate(() => {
        const floor = parseFloat(getComputedStyle(document.getElementById("namesFloor")).fontSize);
        return ["namesRed", "namesBlue"].map((id) => {
            const box = document.getElementById(id);
            const style = getComputedStyle(box);
            return { id, fontPx: parseFloat(style.fontSize), floorPx: floor,
                whole: box.scrollHeight <= box.clientHeight + 1 &&
                    box.scrollWidth <= box.clientWidth + 1,
                teams: Array.from(box.querySelectorAll(".team")).map((team) => ({
                    text: team.textContent,
                    lines: Math.round(team.getBoundingClientRect().height /
                        parseFloat(getComputedStyle(team).lineHeight)) })) };
        });
    });
}

async function screenshot(command) {
    const page = views[command.view];
    await page.bringToFront();
    await setSize(page, command.width, command.height);
    await loaded(page);
    // Two frames painted since it came to the front: a tab behind others paints nothing,
    // and its last picture may be of an earlier step.
    await painted(page);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.screenshot({ path: command.path, omitBackground: !!command.transparent });
}

async function run(browser, command) {
    let value = null;
    const page = views[command.view];
    if (command.cmd === "open")
        await open(browser, command);
    if (command.cmd === "wait")
        value = await waitFor(command);
    if (command.cmd === "steps")
        value = await page.evaluate(() => window.tallivoSteps);
    if (command.cmd === "freeze")
        await page.evaluate((on) => { window.tallivoFrozen = on; }, command.on);
    if (command.cmd === "cut") {
        // No new connection until restored, and the open one closed now.
        await page.setOfflineMode(true);
        await page.evaluate(() => window.tallivoSockets.forEach((s) => s.close()));
    }
    if (command.cmd === "restore")
        await page.setOfflineMode(false);
    if (command.cmd === "boxes")
        value = await boxes(command);
    if (command.cmd === "screenshot")
        await screenshot(command);
    if (command.cmd === "verdict")
        value = await verdict(command);
    if (command.cmd === "contrast")
        value = await contrast(page);
    return value;
}

serve({
    run,
    answer: async (value) => ({ value, state: await state(), problems }),
    failed: async () => ({ state: await state().catch(() => null), problems }),
});
