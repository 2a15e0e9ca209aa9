// Debian's chromium, headless, on the pages of a web view: how /results and /standings sit
// on a screen, measured from the page itself. One command per line on stdin (JSON), one
// answer per line on stdout.
"use strict";

const { base, problems, setSize, newPage, loaded, painted, serve } = require("./driver");

let page = null;

async function open(command) {
    if (page)
        await page.close();
    page = await newPage(await command.browser, command.url, command.width, command.height);
    await page.goto(base + command.url, { waitUntil: "load" });
    // Every row in, with its team names: a bounded wait on what the page shows.
    await page.waitForFunction((selector, rows) =>
        document.querySelectorAll(selector).length >= rows,
    { timeout: 20000, polling: 100 }, command.ready, command.rows);
    await loaded(page);
    await painted(page);
}

// What the page is on its screen: its width against the screen's; each cell's text cut
// (an element showing less than its content) while the table's columns have width to
// spare; and for each row, where its pieces of text stand from left to right.
function measure(pieces) {
    return page.evaluate((pieces) => {
        // The width a cell's content takes on one line (its lines as they are where the
        // text says so), measured on a copy beside it in the same font.
        function natural(cell) {
            const copy = document.createElement("span");
            copy.style.cssText = "position:absolute;visibility:hidden;white-space:pre;" +
                "left:0;top:0;display:inline-block";
            for (const child of cell.childNodes)
                copy.appendChild(child.cloneNode(true));
            for (const inner of copy.querySelectorAll("*"))
                inner.style.display = "inline";
            cell.appendChild(copy);
            const width = copy.getBoundingClientRect().width;
            copy.remove();
            return width;
        }
        function inner(cell) {
            const style = getComputedStyle(cell);
            return cell.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        }
        const table = document.querySelector("table");
        const rows = Array.from(table.querySelectorAll("tr"));
        const columns = Math.max(...rows.map((row) => row.children.length));
        // A column's width to spare is what its fullest cell leaves.
        const spare = new Array(columns).fill(Infinity);
        for (const row of rows)
            Array.from(row.children).forEach((cell, column) => {
                spare[column] = Math.min(spare[column], Math.max(0, inner(cell) - natural(cell)));
            });
        const cut = [];
        const wrapped = [];
        for (const row of rows)
            for (const cell of row.children) {
                if (getComputedStyle(cell).display === "none")
                    continue;
                for (const element of [cell, ...cell.querySelectorAll("*")])
                    if (element.scrollWidth > element.clientWidth + 1 && element.clientWidth > 0)
                        cut.push(cell.textContent);
                if (natural(cell) > inner(cell) + 1)
                    wrapped.push(cell.textContent);
            }
        // Where each piece asked for stands, by the x of its first and last letters.
        function extent(cell, text) {
            const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                const at = node.data.indexOf(text);
                if (at < 0)
                    continue;
                const range = document.createRange();
                range.setStart(node, at);
                range.setEnd(node, at + text.length);
                const boxes = Array.from(range.getClientRects());
                if (!boxes.length)
                    return null;
                // Its first line's box and its last's: a piece may wrap.
                const first = boxes[0];
                const last = boxes[boxes.length - 1];
                return { first: { left: first.left, right: first.right, top: first.top,
                    bottom: first.bottom },
                last: { left: last.left, right: last.right, top: last.top, bottom: last.bottom } };
            }
            return null;
        }
        // Each cell holding every piece of a wanted list, in that order as text.
        function inOrder(text, wanted) {
            let from = 0;
            for (const piece of wanted) {
                const at = text.indexOf(piece, from);
                if (at < 0)
                    return false;
                from = at + piece.length;
            }
            return true;
        }
        const orders = [];
        for (const cell of table.querySelectorAll("td"))
            for (const wanted of pieces)
                if (inOrder(cell.textContent, wanted))
                    orders.push({ text: cell.textContent,
                        at: wanted.map((piece) => ({ piece, box: extent(cell, piece) })) });
        return {
            screen: window.innerWidth,
            page: document.documentElement.scrollWidth,
            table: table.getBoundingClientRect().width,
            spare: spare.reduce((a, b) => a + b, 0),
            spareByColumn: spare,
            cut,
            wrapped,
            orders,
            rows: table.querySelectorAll("tbody tr").length,
        };
    }, pieces);
}

async function screenshot(command) {
    await page.bringToFront();
    await loaded(page);
    await painted(page);
    await page.screenshot({ path: command.path });
}

let browserOf = null;

async function run(browser, command) {
    browserOf = browser;
    if (command.cmd === "open")
        return open({ ...command, browser: browserOf });
    if (command.cmd === "measure")
        return measure(command.pieces);
    if (command.cmd === "screenshot")
        return screenshot(command);
    if (command.cmd === "size")
        return setSize(page, command.width, command.height).then(() => painted(page));
    return undefined;
}

serve({
    run,
    answer: async (value) => ({ value, problems }),
});
