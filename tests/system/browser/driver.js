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

// Every text the page paints, measured against what is painted behind it: its colour over
// the backgrounds under the middle of its text, composited down to the first opaque one
// (the page's canvas, white, when none is), and the contrast ratio of the two by WCAG's
// formula. A text passes at 4.5:1, or at 3:1 when it is large (24 px, or 18.66 px bold).
// Backgrounds are read from what lies under the point, not only from the text's
// ancestors: the audience view's coloured halves are the captions' siblings.
function contrast(page) {
    return page.evaluate(() => {
        const rgba = (text) => {
            const parts = (text.match(/[0-9.]+/g) || []).map(Number);
            return parts.length < 3 ? [0, 0, 0, 0]
                : [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
        };
        const over = (top, bottom) => [0, 1, 2].map((i) =>
            top[i] * top[3] + bottom[i] * (1 - top[3])).concat([1]);
        const luminance = (colour) => {
            const [r, g, b] = colour.slice(0, 3).map((v) => {
                const c = v / 255;
                return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
            });
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const visible = (element) => {
            for (let e = element; e; e = e.parentElement)
                if (getComputedStyle(e).display === "none")
                    return false;
            return getComputedStyle(element).visibility !== "hidden";
        };
        // The backgrounds under (x, y) from element down, topmost first.
        const layers = (element, x, y) => {
            const under = document.elementsFromPoint(x, y);
            let at = -1;
            for (let e = element; e && at < 0; e = e.parentElement)
                at = under.indexOf(e);
            if (at >= 0)
                return under.slice(at);
            const ancestors = [];
            for (let e = element; e; e = e.parentElement)
                ancestors.push(e);
            return ancestors;
        };
        const found = [];
        let checked = 0;
        for (const element of document.body.querySelectorAll("*")) {
            const text = Array.from(element.childNodes).filter((n) => n.nodeType === 3)
                .map((n) => n.textContent).join("").trim();
            if (!text || !visible(element) || element.closest("[aria-hidden=true]"))
                continue;
            const range = document.createRange();
            range.selectNodeContents(element);
            let ink = range.getBoundingClientRect();
            // What a box that clips its text cuts off is not painted, nor measured.
            const block = getComputedStyle(element).display === "inline"
                ? element.parentElement : element;
            if (getComputedStyle(block).overflow !== "visible") {
                const box = block.getBoundingClientRect();
                const left = Math.max(ink.left, box.left);
                const top = Math.max(ink.top, box.top);
                ink = { left, top, width: Math.min(ink.right, box.right) - left,
                    height: Math.min(ink.bottom, box.bottom) - top };
            }
            if (ink.width < 1 || ink.height < 1)
                continue;
            const x = Math.min(Math.max(ink.left + ink.width / 2, 0), innerWidth - 1);
            const y = Math.min(Math.max(ink.top + ink.height / 2, 0), innerHeight - 1);
            let background = [255, 255, 255, 1];
            const stack = [];
            for (const layer of layers(element, x, y)) {
                const colour = rgba(getComputedStyle(layer).backgroundColor);
                if (colour[3] > 0)
                    stack.push(colour);
                if (colour[3] >= 1)
                    break;
            }
            for (const colour of stack.reverse())
                background = over(colour, background);
            const style = getComputedStyle(element);
            const colour = over(rgba(style.color), background);
            const lighter = Math.max(luminance(colour), luminance(background));
            const darker = Math.min(luminance(colour), luminance(background));
            const ratio = (lighter + 0.05) / (darker + 0.05);
            const px = parseFloat(style.fontSize);
            const large = px >= 24 || (Number(style.fontWeight) >= 700 && px >= 18.66);
            const needed = large ? 3 : 4.5;
            checked++;
            if (ratio < needed)
                found.push({ id: element.id || element.className || element.tagName,
                    text: text.slice(0, 40), colour: style.color,
                    background: "rgb(" + background.slice(0, 3).map(Math.round).join(", ") + ")",
                    ratio: Math.round(ratio * 100) / 100, needed, fontPx: px });
        }
        return { checked, failing: found };
    });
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

module.exports = { base, problems, reply, setSize, newPage, loaded, painted, contrast, serve };
