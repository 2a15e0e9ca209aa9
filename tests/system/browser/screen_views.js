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
        const columns = Math.max(...rows.map((row) =>
            Array.from(row.children).reduce((sum, cell) => sum + cell.colSpan, 0)));
        // A column's width to spare is what its fullest cell leaves.
        const spare = new Array(columns).fill(Infinity);
        for (const row of rows) {
            let column = 0;
            for (const cell of row.children) {
                // A cell across columns tells nothing of either.
                if (cell.colSpan === 1)
                    spare[column] = Math.min(spare[column],
                        Math.max(0, inner(cell) - natural(cell)));
                column += cell.colSpan;
            }
        }
        // The width the columns beside a cell leave free on its line of the row: a cell
        // drawn on a line of its own (a name under its figures) has none beside it.
        function spareBeside(row, cut) {
            const own = cut.getBoundingClientRect();
            let column = 0;
            let free = 0;
        let freeBeside = null;
            for (const cell of row.children) {
                const box = cell.getBoundingClientRect();
                if (cell !== cut && cell.colSpan === 1 && box.top < own.bottom - 1 &&
                    box.bottom > own.top + 1)
                    free += spare[column];
                column += cell.colSpan;
            }
            return free;
        }
        const cut = [];
        const wrapped = [];
        let free = 0;
        let freeBeside = null;
        for (const row of rows)
            for (const cell of row.children) {
                if (getComputedStyle(cell).display === "none")
                    continue;
                let isCut = false;
                for (const element of [cell, ...cell.querySelectorAll("*")])
                    if (element.scrollWidth > element.clientWidth + 1 && element.clientWidth > 0)
                        isCut = true;
                const isWrapped = natural(cell) > inner(cell) + 1;
                if (isCut)
                    cut.push(cell.textContent);
                if (isWrapped)
                    wrapped.push(cell.textContent);
                if ((isCut || isWrapped) && spareBeside(row, cell) > free) {
                    free = spareBeside(row, cell);
                    freeBeside = cell.textContent;
                }
            }
        // Where each piece of a wanted list stands, found one after the other in the row's
        // text: its first line's box and its last's (a piece may wrap).
        function extents(row, wanted) {
            const nodes = [];
            const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode())
                nodes.push(node);
            let index = 0;
            let offset = 0;
            const found = [];
            for (const piece of wanted) {
                let box = null;
                for (; index < nodes.length && !box; ++index, offset = 0) {
                    const at = nodes[index].data.indexOf(piece, offset);
                    if (at < 0)
                        continue;
                    const range = document.createRange();
                    range.setStart(nodes[index], at);
                    range.setEnd(nodes[index], at + piece.length);
                    const boxes = Array.from(range.getClientRects());
                    const first = boxes[0];
                    const last = boxes[boxes.length - 1];
                    box = first ? {
                        first: { left: first.left, right: first.right, top: first.top,
                            bottom: first.bottom },
                        last: { left: last.left, right: last.right, top: last.top,
                            bottom: last.bottom },
                    } : null;
                    offset = at + piece.length;
                    if (box)
                        break;
                }
                if (!box)
                    return null;
                found.push({ piece, box });
            }
            return found;
        }
        const orders = [];
        for (const row of table.querySelectorAll("tbody tr"))
            for (const wanted of pieces) {
                const at = extents(row, wanted);
                if (at)
                    orders.push({ text: row.textContent, at });
            }
        return {
            screen: window.innerWidth,
            page: document.documentElement.scrollWidth,
            table: table.getBoundingClientRect().width,
            spare: free,
            spareBeside: freeBeside,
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
