// Serves the sites that --site writes on the loopback address, loads them
// into the machine's Chromium and checks what a reader gets there:
//   - the layout: the marker, a gzip copy beside every .html and .json file,
//     one page (and its JSON) for every area and every thousand entries of
//     it, named after the base name, and no two files whose names differ in
//     case only;
//   - every page: its language, the board's title as <title> and <h1>, the
//     skip link as the first thing to focus, its landmarks, the links to the
//     index and to the new files, "Back to top"; no id given twice; every
//     link and every reference by id leads to a file of the site and an
//     element there; Previous and Next walk the pages in order; nothing the
//     page asks for is missing and no script fails;
//   - at 1280 pixels, the text of each area's <pre class="listing">, page
//     after page, is the area's part of the UTF-8 listing of the same run
//     (codes taken out), each entry one <span class="f"> holding its lines,
//     its description marked, and its id the file name encoded;
//   - the index: its areas in the listing's order with their files and
//     bytes, the unreadable ones with their message, the grand totals, the
//     top downloads leading to their entries, the header drawn as a picture
//     named by its text, the footer, when it was made; the new files' pages
//     lead to the entries of the listing of new files (/N), in order;
//   - codes drawn in their colours (computed style);
//   - the search box finds files by the start of their names and of their
//     description's words, ignoring case, and nothing else; "More results"
//     adds results; a result leads to its entry, shown in the window;
//   - from 400 to 800 pixels the listing's 80 columns fit at 12 pixels or
//     more, or the entries are reflowed;
//   - at 320, 390, 768 and 1280 pixels no page is wider than the window,
//     nothing is cut off or scrolls sideways, no word of up to 12
//     characters (a file name, a number) is broken over two lines (the
//     listing's descriptions may wrap), every entry is inside the
//     window, the listing's text is 12 pixels or more, and on the phones the
//     entries are reflowed (name, size and date on a line, then the
//     description and the other lines below) with the rules hidden;
//   - axe-core finds no serious or critical violation on the index, an area
//     page and the new files' page at 320 and 1280 pixels (on a board whose
//     header is art in its own colours, outside that art).
// Screenshots of each page at each width go into the output directory as
// site-BOARD-PAGE-WIDTH.png.
//
//   node check_site.mjs [--keep-going] CHROMIUM OUTDIR NAME DIR [NAME DIR ...]
//
// DIR holds site/ (the run's site), listing.txt (the UTF-8 listing of the
// same switches), new.txt (the same with /N) and site.stderr (what the
// site's run said). It stops at the first failure, or with --keep-going
// reports every failure and fails at the end.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import process from "node:process";
import zlib from "node:zlib";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";
import { screenText } from "./screen_text.mjs";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const widths = [320, 390, 768, 1280];
// Widths on which 80 columns of 12-pixel text do not fit: the entries are
// reflowed there.
const reflowed = new Set([320, 390]);
const entriesPerPage = 1000;
// Tabs reading a board's pages at once.
const readers = Math.max(2, Math.min(4, os.availableParallelism()));

// What each board is checked for, beyond what holds for every board:
//   pages     the first page of each listed area, in the listing's order (a
//             regular expression of the page name without .html)
//   totals    the run lists the area totals (no /A)
//   top       the run lists the top downloads (/T)
//   header, footer  a text of the header and of the footer file
//   art       the header is art in colours of its own, left out of axe-core
//   colours   texts drawn in a colour: on the index or on the area pages
//   searches  q typed into the search box; find: [file name, area] that it
//             must find; none: it finds nothing; every=false where the board
//             has too many matches to page through them all; more: there
//             are more than one batch of results
//   sample    the pages given the widths' and the links' checks (all pages
//             when not named)
//   axe       the pages axe-core goes through (the index, the first area's
//             page and new.html when not named)
const boards = {
  demo: {
    title: "File areas",
    pages: ["UTILS", "GAMES", "ARTS", "CDROM", "NEWUP"],
    totals: true,
    top: true,
    header: "THE DIGITAL DUNGEON BBS",
    footer: "Thanks for calling The Digital Dungeon!",
    colours: [{ on: "areas", text: "The Byte Baron", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" }],
    searches: [
      { q: "pkz2", find: [["PKZ204G.EXE", "DOS Utilities"]] },
      { q: "ARCHIV", find: [["PKZ204G.EXE", "DOS Utilities"], ["ARJ241A.EXE", "DOS Utilities"]] },
      // A word that stands behind a backtick code in the stored description.
      { q: "sharew", find: [["WOLF3D14.ZIP", "Games Hot Stuff"], ["DOOM19S.ZIP", "Games Hot Stuff"]] },
      { q: "zqxj", none: true },
    ],
  },
  "demo-bare": {
    title: "File areas",
    pages: ["UTILS", "GAMES", "ARTS", "CDROM", "NEWUP", "SYSOP"],
    totals: false,
    top: false,
    header: "THE DIGITAL DUNGEON BBS",
    searches: [{ q: "4dos", find: [["4DOS602.ZIP", "DOS Utilities"]] }],
  },
  pictures: {
    title: "Tom & Jerry's <BBS> Caf\u00e9",
    pages: ["PICS", "EMPTY", "PICS2", "TICK~26TOK", "games(-2)?"],
    totals: true,
    top: true,
    header: "WELCOME TO THE PICTURE BOARD",
    footer: "Thanks for calling!",
    art: true,
    colours: [
      { on: "index", text: "WELCOME TO THE PICTURE BOARD", colour: "rgb(255, 85, 85)", why: "the ESC[1;31m header line is bright red" },
      { on: "index", text: "Dark blue art keeps its colour", colour: "rgb(0, 0, 170)", why: "the header's ESC[34m keeps the palette's blue" },
      { on: "areas", text: "Happy Sysop", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" },
      { on: "areas", text: "Backtick Bob", colour: "rgb(255, 255, 85)", background: "rgb(0, 0, 170)",
        why: "the `1E uploader is yellow on blue" },
      { on: "areas", text: "white on red", colour: "rgb(255, 255, 255)", background: "rgb(170, 0, 0)",
        why: "the `4F description (/K) is white on red" },
      { on: "areas", text: "reversed", colour: "rgb(0, 0, 0)", background: "rgb(170, 170, 170)",
        why: "ESC[7m draws grey on black as black on grey" },
      { on: "areas", text: "bright", colour: "rgb(242, 242, 242)", background: "rgb(85, 85, 255)",
        why: "ESC[1;34;47;7m draws bright blue as the background, its grey text lightened" },
      { on: "areas", text: "dark blue lightened", colour: "rgb(108, 108, 206)", why: "the |01 blue is lightened to be read on black" },
      { on: "areas", text: " white on blue ", colour: "rgb(255, 255, 255)", background: "rgb(0, 0, 170)",
        why: "ESC[44m with |15 is white on blue" },
    ],
    searches: [
      { q: "cards", find: [["CARDS\u2660.ARJ", "Picture Files \u263c"]] },
      // Words of descriptions stored with "|" and backtick codes (/K).
      { q: "Hearts", find: [["SMILE.ZIP", "Picture Files \u263c"]] },
      { q: "white", find: [["TICKS.ZIP", "Backtick Corner"]] },
    ],
  },
  names: {
    title: "File areas",
    // The base name NAMES-2 is the page name of the second "names", OVER-P2
    // that of the second page of OVER: each needs a name of its own,
    // whichever that is.
    pages: ["NAMES", "names-2", ".+", "area-[0-9]+", "A~26B", ".+", "THOUSAND", "OVER"],
    totals: true,
    top: true,
    searches: [
      // A word written with colour codes inside it, of an offline file.
      { q: "zephyr", find: [["GONE.ZIP", "Names to encode"]] },
      { q: "a#b", find: [["A#B%C.ZIP", "Names to encode"]] },
      { q: "caf\u00e9", find: [["CAF\u00e9.TXT", "Names to encode"]] },
      { q: "~t", find: [["~TILDE.TXT", "Names to encode"]] },
      { q: "readme", find: [["README.TXT", "Names to encode"], ["README.TXT", "Names again, in lower case"]] },
      // The one file of the second page of an area.
      { q: "F0001001", find: [["F0001001.ZIP", "1001 files"]] },
    ],
  },
  big: {
    title: "File areas",
    pages: Array.from({ length: 40 }, (_, i) => `A${String(i + 1).padStart(4, "0")}`),
    totals: true,
    top: true,
    colours: [{ on: "areas", text: "The Byte Baron", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" }],
    searches: [
      // A file far down the last area, on its last page, by its whole name.
      { entryOf: { area: 39, entry: 4321 }, find: "it", every: true },
      { q: "modem", find: [], every: false, more: true },
    ],
    sample: ["index.html", "new.html", "areas/A0001.html", "areas/A0040.html", "areas/A0020-p2.html", "areas/A0040-p5.html"],
    // Its area pages are those of the small boards 1,000 entries over,
    // which axe-core takes a minute to go through.
    axe: ["index.html", "new.html"],
  },
};

// Code page 437 as the UTF-8 listing draws it: bytes 1 to 31, 127 and 128 to
// 255 (a file name's byte is written in an anchor as "~" and its hex digits).
const cp437High =
  "\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5" +
  "\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192" +
  "\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb" +
  "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510" +
  "\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567" +
  "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580" +
  "\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229" +
  "\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0";
const cp437Low =
  "\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" +
  "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc";
const byteOfGlyph = new Map();
for (let b = 0; b < 128; b++) byteOfGlyph.set(cp437High[b], 0x80 + b);
for (let b = 1; b < 32; b++) byteOfGlyph.set(cp437Low[b], b);
byteOfGlyph.set("\u2302", 0x7f);

// A name as a page name (letters, digits, "-" and "_" kept) or, with the
// point kept as well, as an entry's anchor; every other byte "~" and two
// hex digits.
function encodeName(text, keep) {
  let out = "";
  for (const c of text) {
    if (keep.test(c)) {
      out += c;
      continue;
    }
    const byte = c.charCodeAt(0) < 0x80 ? c.charCodeAt(0) : byteOfGlyph.get(c);
    if (byte === undefined) return null;
    out += "~" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}
const anchorOf = (name) => encodeName(name, /^[A-Za-z0-9._-]$/);

// --- Failures ------------------------------------------------------------

let keepGoing = false;
const failures = [];
// Failures counted but not written out: the same fault in every entry of a
// page is told for its first few entries.
let muted = null;
function problem(where, message) {
  const text = `${where}: ${message}`;
  if (!keepGoing) throw new Error(text);
  if (muted) {
    muted.count++;
    return;
  }
  failures.push(text);
  console.log(`FAIL ${text}`);
}
function expect(condition, where, message) {
  if (!condition) problem(where, typeof message === "function" ? message() : message);
  return condition;
}

// --- The listing ---------------------------------------------------------

const boxTop = "\u250c" + "\u2500".repeat(77) + "\u2510";
const boxBottom = "\u2514" + "\u2500".repeat(77) + "\u2518";
const columnHeader = "Filename.Ext      Bytes Date      Description";
const rule = "\u2500".repeat(79);
const indent = " ".repeat(34);
const entryLine = /^(.*?) +([0-9,]+|Offline) ([0-9]{2}\/[0-9]{2}\/[0-9]{2})  (.*)$/;

// The areas of a UTF-8 listing, each found by its box: its name, the lines
// above its entries (the box, the empty line, the column header), its
// entries (each the lines of one file, as shown and as written) and the
// lines after them (the empty line and the area's total line, when there
// is one). Also the grand total and the top downloads' rows.
function readListing(file) {
  const listing = fs.readFileSync(file, "utf8");
  if (!listing.endsWith("\r\n")) problem(file, "the UTF-8 listing does not end with CR LF");
  const written = listing.slice(0, -2).split("\r\n");
  const lines = written.map(screenText);
  const areas = [];
  for (let i = 0; i + 2 < lines.length; i++) {
    if (lines[i] !== boxTop || !lines[i + 1].startsWith("\u2502 ") || lines[i + 2] !== boxBottom) continue;
    const area = { name: lines[i + 1].slice(2, -1).trimEnd(), head: lines.slice(i, i + 4), entries: [], tail: [] };
    let j = i + 4;
    if (lines[j] === columnHeader) {
      area.head.push(lines[j], lines[j + 1]);
      for (j += 2; j < lines.length && lines[j] !== "" && !lines[j].startsWith("No new files"); j++) {
        if (!lines[j].startsWith(indent) || area.entries.length === 0) area.entries.push({ lines: [], written: [] });
        area.entries.at(-1).lines.push(lines[j]);
        area.entries.at(-1).written.push(written[j]);
      }
    } else if (lines[j]?.startsWith("No ")) {
      area.head.push(lines[j++]);
    }
    if (lines[j]?.startsWith("No new files")) j++;
    if (lines[j] === "") {
      area.tail.push(lines[j++]);
      const total = /^Total Online Files: ([0-9]+) files? \/ ([0-9,]+) bytes$/.exec(lines[j] ?? "");
      if (total) {
        area.tail.push(lines[j]);
        area.listedTotal = { files: Number(total[1]), bytes: Number(total[2].replaceAll(",", "")) };
      }
    }
    for (const entry of area.entries) describeEntry(entry, file);
    area.files = area.entries.filter((e) => e.size !== "Offline").length;
    area.bytes = area.entries.reduce((sum, e) => sum + (e.size === "Offline" ? 0 : Number(e.size.replaceAll(",", ""))), 0);
    areas.push(area);
    i = j - 1;
  }
  let grand = null;
  const top = [];
  for (let i = 1; i < lines.length; i++) {
    const total = /^Total Online Files: ([0-9]+) files \/ ([0-9,]+) bytes$/.exec(lines[i]);
    if (total && lines[i - 1] === rule) grand = { files: Number(total[1]), bytes: Number(total[2].replaceAll(",", "")) };
    if (/^Top [0-9]+ Downloaded Files:$/.test(lines[i]) && lines[i - 1] === rule) {
      for (let k = i + 3; k < lines.length && /^ {0,3}[0-9]+  /.test(lines[k]); k++) {
        const name = lines[k].slice(6, 18).trim();
        const rest = lines[k].slice(20);
        const count = /([0-9]+)$/.exec(rest)[1];
        if (name !== "") top.push({ name, area: rest.slice(0, rest.length - count.length).trimEnd(), downloads: Number(count) });
      }
    }
  }
  return { areas, grand, top };
}

// The parts of one entry as the listing shows them.
function describeEntry(entry, file) {
  const first = entryLine.exec(entry.lines[0]);
  const stored = entryLine.exec(entry.written[0]);
  if (!first || !stored) {
    problem(file, `an entry line that does not read as one: ${JSON.stringify(entry.lines[0])}`);
    return;
  }
  entry.name = first[1];
  entry.storedName = stored[1];
  entry.size = first[2];
  entry.date = first[3];
  entry.description = first[4];
  entry.extended = [];
  entry.uploader = null;
  entry.downloads = null;
  for (const line of entry.lines.slice(1)) {
    if (line.startsWith(indent + " \u2219 Uploaded by ")) entry.uploader = line.slice(34);
    else if (line.startsWith(indent + " \u2219 Downloaded ")) entry.downloads = line.slice(34);
    else entry.extended.push(line.slice(34));
  }
}

// --- The site on disk ----------------------------------------------------

function walk(dir, base = "") {
  const files = [];
  for (const item of fs.readdirSync(path.join(dir, base), { withFileTypes: true })) {
    const name = base === "" ? item.name : `${base}/${item.name}`;
    if (item.isDirectory()) files.push(...walk(dir, name));
    else files.push(name);
  }
  return files;
}

function checkFiles(name, site) {
  const files = walk(site);
  expect(files.includes(".veskarin-site"), name, "the site has no .veskarin-site marker");
  expect(files.includes("index.json"), name, "the site has no index.json");
  const byCase = new Map();
  for (const file of files) {
    const folded = file.toLowerCase();
    expect(!byCase.has(folded), name, () => `${byCase.get(folded)} and ${file} differ in case only (one file where case is not told apart)`);
    byCase.set(folded, file);
    if (!/\.(html|json)$/.test(file)) continue;
    if (!expect(files.includes(file + ".gz"), name, `${file} has no ${file}.gz beside it`)) continue;
    let unpacked = null;
    try {
      unpacked = zlib.gunzipSync(fs.readFileSync(path.join(site, file + ".gz")));
    } catch (error) {
      problem(name, `${file}.gz does not unpack: ${error.message}`);
      continue;
    }
    expect(unpacked.equals(fs.readFileSync(path.join(site, file))), name, `${file}.gz does not hold ${file}`);
  }
  for (const file of files) {
    if (file.endsWith(".gz")) expect(files.includes(file.slice(0, -3)), name, `${file} is the copy of no page`);
  }
  return files;
}

// The pages of one kind, page.html, page-p2.html ... in order, as files.
function numberedPages(files, stem) {
  const found = files.map((f) => new RegExp(`^${stem}(?:-p([0-9]+))?\\.html$`).exec(f)).filter(Boolean);
  return found.map((m) => ({ file: m[0], number: m[1] ? Number(m[1]) : 1 })).sort((a, b) => a.number - b.number);
}

// --- Serving -------------------------------------------------------------

const types = {
  ".html": "text/html; charset=utf-8",
  ".json": "application/json",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".gz": "application/gzip",
  ".txt": "text/plain; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
};

// Serves each board's site under /NAME/ on 127.0.0.1, as a web server
// would: a file as it is, anything else 404.
function serve(roots) {
  const server = http.createServer((request, response) => {
    let parts;
    try {
      parts = decodeURIComponent(new URL(request.url, "http://localhost").pathname).split("/");
    } catch {
      parts = [];
    }
    const root = roots.get(parts[1]);
    const file = root && !parts.includes("..") ? path.join(root, ...parts.slice(2)) : null;
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[path.extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// --- Pages in the browser --------------------------------------------------

// A tab that notes what its pages ask for and do not get, what leaves the
// site, and the errors of their scripts; report() turns what it noted into
// failures of the page named.
async function openTab(browser, origin) {
  const page = await browser.newPage();
  const noted = [];
  page.on("response", (response) => {
    // Chromium asks for a site's icon of its own accord; the search asks
    // for the part of its index that a text would be in, and finds none
    // where no file has such a name or word (what it finds is checked).
    const asked = response.request().resourceType();
    const probe = response.status() === 404 && ["fetch", "xhr"].includes(asked);
    if (response.status() >= 400 && !probe && !response.url().endsWith("/favicon.ico")) {
      noted.push(`${response.url()} was asked for and is missing (${response.status()})`);
    }
  });
  page.on("requestfailed", (request) => {
    if (!request.url().startsWith("data:")) noted.push(`${request.url()} could not be loaded (${request.failure()?.errorText})`);
  });
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith("data:") && !url.startsWith("about:")) noted.push(`the page asks for ${url}, outside the site`);
  });
  page.on("pageerror", (error) => noted.push(`a script fails: ${error.message}`));
  const report = (where) => {
    for (const message of noted.splice(0)) problem(where, message);
  };
  return { page, report };
}

async function setWidth(page, width) {
  const phone = width < 700;
  await page.setViewport({ width, height: phone ? 800 : 900, isMobile: phone, hasTouch: phone, deviceScaleFactor: 1 });
}

// What one page holds, read at the width it is shown at.
async function readPage(page, colourTexts) {
  return page.evaluate((colourTexts) => {
    const all = (selector, root = document) => [...root.querySelectorAll(selector)];
    const text = (e) => e.textContent;
    const pre = document.querySelector("pre.listing");
    const focusable = all("a[href], button, input, select, textarea, [tabindex]").filter(
      (e) => e.getAttribute("tabindex") !== "-1" && !e.disabled);
    const top = document.getElementById("top");
    const colours = {};
    for (const want of colourTexts) {
      colours[want] = all("body *")
        .filter((e) => e.textContent === want && ![...e.children].some((c) => c.textContent === want))
        .map((e) => ({ colour: getComputedStyle(e).color, background: getComputedStyle(e).backgroundColor }));
    }
    const references = [];
    for (const attribute of ["aria-labelledby", "aria-describedby", "aria-controls", "for"]) {
      for (const e of all(`[${attribute}]`)) {
        for (const id of e.getAttribute(attribute).split(/\s+/).filter(Boolean)) references.push({ attribute, id });
      }
    }
    return {
      url: location.href,
      lang: document.documentElement.lang,
      title: document.title,
      h1: all("h1").map(text),
      h2: all("main h2").map((h) => h.textContent.trim()),
      main: all("main").map((m) => m.id),
      nav: all("nav").length,
      firstFocus: focusable[0] ? { tag: focusable[0].tagName, href: focusable[0].getAttribute("href") } : null,
      top: top ? top.tagName : null,
      ids: all("[id]").map((e) => e.id),
      references,
      links: all("a[href]").map((a) => ({
        href: a.getAttribute("href"),
        url: a.href,
        text: a.textContent.trim(),
        nav: a.closest("nav") !== null,
      })),
      tables: all("table").map((t) =>
        all("tr", t).filter((tr) => tr.querySelector("td")).map((tr) => ({
          text: tr.innerText,
          links: all("a[href]", tr).map((a) => ({ url: a.href, text: a.textContent.trim() })),
        }))),
      listings: all("pre.listing").length,
      listing: pre ? pre.innerText : null,
      entries: all(".f").map((f) => ({
        id: f.id,
        inListing: pre !== null && pre.contains(f),
        text: f.innerText,
        t: all(".t", f).map(text),
        // What the entry holds besides its text: the description and the
        // colours of codes, no more (a browser lays out each element).
        others: all("*", f).filter((e) => !e.matches(".t, .t *") && !/^([fb]\d+ ?)+$/.test(e.className)).length,
      })),
      rules: all(".r, .h").length,
      art: all("[role=img]").map((a) => ({
        label: a.getAttribute("aria-label"),
        description: document.getElementById(a.getAttribute("aria-describedby") ?? "")?.textContent ?? null,
        text: a.innerText,
      })),
      text: document.body.innerText,
      search: {
        form: all("form[role=search]").length,
        input: document.querySelector("form[role=search] input#q[type=search]") !== null,
        button: document.querySelector("form[role=search] button, form[role=search] input[type=submit]") !== null,
        results: document.getElementById("results")?.tagName ?? null,
      },
      colours,
    };
  }, colourTexts);
}

// Where a link leads: the site's file (its path under the board) and the id.
function target(url, origin, name) {
  const parsed = new URL(url);
  const prefix = `/${name}/`;
  if (parsed.origin !== origin || !decodeURIComponent(parsed.pathname).startsWith(prefix)) return null;
  return {
    file: decodeURIComponent(parsed.pathname).slice(prefix.length),
    id: parsed.hash ? decodeURIComponent(parsed.hash.slice(1)) : null,
  };
}

// --- One board -------------------------------------------------------------

async function checkBoard(browser, origin, name, dir, outdir) {
  const board = boards[name];
  if (!board) throw new Error(`no board named ${name}`);
  const started = Date.now();
  const failed = failures.length;
  const site = path.join(dir, "site");
  const listing = readListing(path.join(dir, "listing.txt"));
  const fresh = readListing(path.join(dir, "new.txt"));
  const files = checkFiles(name, site);
  const base = `${origin}/${name}/`;
  // Tabs that read the pages side by side (a large board has many); the
  // first one does everything else.
  const tabs = await Promise.all(Array.from({ length: readers }, () => openTab(browser, origin)));
  const { page, report } = tabs[0];
  let at = name;
  const colourTexts = (board.colours ?? []).map((c) => c.text);
  const pages = new Map();  // file -> what it holds, read at 1280 pixels
  const load = async (file, tab = tabs[0]) => {
    const where = `${name} ${file} at 1280`;
    await setWidth(tab.page, 1280);
    await tab.page.goto(base + file, { waitUntil: "load" });
    const info = await readPage(tab.page, colourTexts);
    tab.report(where);
    info.file = file;
    pages.set(file, info);
    return info;
  };

  // The index and its table of areas.
  const indexPages = numberedPages(files, "index");
  expect(indexPages.length > 0 && indexPages[0].number === 1, name, "the site has no index.html");
  expect(indexPages.every((p, k) => p.number === k + 1), name, "the index's pages are not numbered 1, 2, 3 ...");
  const rows = [];
  for (const { file } of indexPages) {
    const info = await load(file);
    const areaTable = info.tables.find((t) => t.some((r) => r.links.some((l) => /\/areas\/[^#]*$/.test(l.url))));
    rows.push(...(areaTable ?? []));
  }
  const index = pages.get("index.html");
  const linkedRows = rows.filter((r) => r.links.length > 0);
  const unreadableRows = rows.filter((r) => r.links.length === 0);
  expect(linkedRows.length === listing.areas.length, name,
    `the index links ${linkedRows.length} areas, the listing holds ${listing.areas.length}`);
  const stderr = fs.readFileSync(path.join(dir, "site.stderr"), "utf8");
  const missing = [...stderr.matchAll(/\/([^/\n]+)\.FB: /g)].map((m) => m[1]);
  expect(unreadableRows.length === missing.length, name,
    `${unreadableRows.length} areas of the index have no link, ${missing.length} could not be read (${missing.join(", ")})`);
  for (const row of unreadableRows) {
    expect(/Error accessing .*\.FB - skipping area\./.test(row.text), name,
      `an area of the index without a link shows ${JSON.stringify(row.text)}, not its message`);
  }

  // Each area's pages: its first from the index, the next ones numbered.
  const areaPages = [];  // every area page in order: { file, area, number, last }
  const taken = new Map();  // page names, ignoring case
  for (let a = 0; a < Math.min(linkedRows.length, listing.areas.length); a++) {
    const area = listing.areas[a];
    const row = linkedRows[a];
    const where = `${name} index, area ${a + 1} (${area.name})`;
    expect(row.links.length === 1, where, `the row has ${row.links.length} links`);
    const first = target(row.links[0].url, origin, name);
    const stem = first && /^areas\/(.+)\.html$/.exec(first.file)?.[1];
    if (!expect(stem && first.id === null, where, `the row links to ${row.links[0].url}, not to an area's page`)) continue;
    expect(new RegExp(`^(${board.pages[a]})$`).test(stem), where, `the area's page is ${stem}.html, not ${board.pages[a]}.html`);
    expect(/^([A-Za-z0-9_-]|~[0-9A-F]{2})+$/.test(stem), where, `the page name ${stem} keeps more than letters, digits, - and _`);
    expect(!taken.has(stem.toLowerCase()), where, () => `the page name ${stem} is that of area ${taken.get(stem.toLowerCase())} as well`);
    taken.set(stem.toLowerCase(), a + 1);
    const rowNumbers = row.text.replaceAll(",", "");
    expect(new RegExp(`\\b${area.files}\\b`).test(rowNumbers) && new RegExp(`\\b${area.bytes}\\b`).test(rowNumbers), where,
      `the row ${JSON.stringify(row.text)} does not show ${area.files} files and ${area.bytes} bytes`);
    if (board.totals && area.head.includes(columnHeader)) {
      expect(area.listedTotal?.files === area.files && area.listedTotal?.bytes === area.bytes, where,
        "the listing's total of the area is not that of its entries");
    }
    const count = Math.max(1, Math.ceil(area.entries.length / entriesPerPage));
    for (let k = 1; k <= count; k++) {
      const file = k === 1 ? `areas/${stem}.html` : `areas/${stem}-p${k}.html`;
      areaPages.push({ file, area, number: k, last: k === count });
      expect(files.includes(file.replace(/\.html$/, ".json")), where, `${file} has no JSON beside it`);
    }
    expect(!files.includes(`areas/${stem}-p${count + 1}.html`), where,
      `the area has ${area.entries.length} entries, yet there is a page ${stem}-p${count + 1}.html`);
  }
  const expectedAreaFiles = new Set(areaPages.map((p) => p.file));
  for (const file of files.filter((f) => /^areas\/.*\.html$/.test(f))) {
    expect(expectedAreaFiles.has(file), name, `${file} is the page of no area the index lists`);
  }

  // Every area page at 1280 pixels: the area's name, its part of the
  // listing, and its entries one by one.
  let entryCount = 0;
  const checkAreaPage = async (areaPage, tab) => {
    const where = `${name} ${areaPage.file}`;
    if (!expect(files.includes(areaPage.file), where, "the page is missing")) return;
    const info = await load(areaPage.file, tab);
    const { area } = areaPage;
    info.area = area.name;
    // The area's name, on a later page with the page's number after it.
    const heading = info.h2[0] ?? "";
    expect(heading === area.name || (areaPage.number > 1 && heading.startsWith(area.name + " ") &&
      new RegExp(`\\b${areaPage.number}\\b`).test(heading.slice(area.name.length))), where,
    `the first heading h2 is ${JSON.stringify(info.h2[0])}, not the area's name ${JSON.stringify(area.name)}`);
    expect(info.listings === 1, where, `${info.listings} <pre class="listing"> on the page`);
    const start = (areaPage.number - 1) * entriesPerPage;
    const mine = area.entries.slice(start, start + info.entries.length);
    expect(info.entries.length <= entriesPerPage, where, `${info.entries.length} entries on one page`);
    if (!areaPage.last) {
      expect(info.entries.length === entriesPerPage, where, `${info.entries.length} entries on a page that is not the area's last`);
    } else {
      expect(start + info.entries.length === area.entries.length, where,
        `the area's pages hold ${start + info.entries.length} entries, the listing ${area.entries.length}`);
    }
    // The area's box and column header stand on its first page, its total
    // on its last: the pages one after the other hold the area's part.
    const expected = [...(areaPage.number === 1 ? area.head : []), ...mine.flatMap((e) => e.lines), ...(areaPage.last ? area.tail : [])];
    checkLines(where, info.listing, expected);
    info.entryById = new Map();
    let failing = 0;
    for (let k = 0; k < Math.min(mine.length, info.entries.length); k++) {
      const before = failures.length + (muted?.count ?? 0);
      checkEntry(`${where}, entry ${start + k + 1}`, info.entries[k], mine[k], area);
      if (failures.length + (muted?.count ?? 0) > before && ++failing === 3) muted = { count: 0 };
      info.entryById.set(info.entries[k].id, mine[k]);
    }
    if (muted) {
      const { count } = muted;
      muted = null;
      if (count > 0) problem(where, `${count} more failures of the page's entries like those above`);
    }
    entryCount += info.entries.length;
    // What is checked now need not be kept (a large board's pages are many).
    info.listing = null;
    info.entries = null;
    info.text = null;
  };
  // Each tab takes the next area and reads its pages in order (an entry's
  // anchor depends on the names before it in the area).
  const byArea = [...new Set(areaPages.map((p) => p.area))].map((area) => areaPages.filter((p) => p.area === area));
  let next = 0;
  await Promise.all(tabs.map(async (tab) => {
    while (next < byArea.length) {
      for (const areaPage of byArea[next++]) await checkAreaPage(areaPage, tab);
    }
  }));
  for (const tab of tabs.slice(1)) await tab.page.close();

  // The new files' pages.
  const newPages = numberedPages(files, "new");
  expect(newPages.length > 0 && newPages[0].number === 1, name, "the site has no new.html");
  expect(newPages.every((p, k) => p.number === k + 1), name, "the new files' pages are not numbered 1, 2, 3 ...");
  for (const { file } of newPages) await load(file);

  // Every page read: its make-up, and where its links lead.
  const sample = new Set(board.sample ?? [...pages.keys()]);
  for (const info of pages.values()) checkStructure(`${name} ${info.file}`, info, board, origin, name);
  for (const info of pages.values()) {
    if (sample.has(info.file)) checkLinks(`${name} ${info.file}`, info, pages, files, origin, name);
  }
  checkSequence(name, areaPages.map((p) => p.file), (file) => areaPages.find((p) => p.file === file).area, pages, origin);
  checkSequence(name, newPages.map((p) => p.file), null, pages, origin);
  checkSequence(name, indexPages.map((p) => p.file), null, pages, origin);

  // The index: the top downloads, the totals, the header and footer, the
  // time it was made, the search box.
  const entryAt = (url) => {
    const to = target(url, origin, name);
    const info = to && pages.get(to.file);
    return info && to.id !== null ? { area: info.area, entry: info.entryById?.get(to.id) } : null;
  };
  const topLinks = index.tables.flatMap((t) => t.flatMap((r) => r.links)).filter((l) => /\/areas\/[^#]+#./.test(l.url));
  if (board.top) {
    expect(topLinks.length === listing.top.length, `${name} index.html`,
      `the top downloads link ${topLinks.length} files, the listing ranks ${listing.top.length}`);
    listing.top.forEach((row, k) => {
      const link = topLinks[k];
      if (!link) return;
      const found = entryAt(link.url);
      expect(found?.entry && found.entry.storedName.trim() === row.name && found.area === row.area &&
        found.entry.downloads === ` \u2219 Downloaded ${row.downloads} time${row.downloads === 1 ? "" : "s"}.`,
      `${name} index.html`, () => `top download ${k + 1} (${row.name} of ${row.area}, ${row.downloads}) links to ${link.url}: ` +
        (found?.entry ? `${found.entry.name} of ${found.area}, ${found.entry.downloads}` : "no entry"));
    });
  } else {
    expect(topLinks.length === 0, `${name} index.html`, `the run lists no top downloads, yet the index links ${topLinks.length} entries`);
  }
  const indexText = index.text.replaceAll(",", "");
  if (board.totals && listing.grand) {
    expect(new RegExp(`\\b${listing.grand.files}\\b`).test(indexText) && new RegExp(`\\b${listing.grand.bytes}\\b`).test(indexText),
      `${name} index.html`, `the grand totals (${listing.grand.files} files, ${listing.grand.bytes} bytes) are not shown`);
  }
  expect(/Made on [^\n]*[0-9]{1,2}:[0-9]{2}[^\n]*(UTC|GMT|[+-][0-9]{2}:?[0-9]{2})/.test(index.text), `${name} index.html`,
    "the index does not say when it was made (Made on, the local time and its offset from UTC)");
  if (board.header) {
    const art = index.art.find((a) => a.text.includes(board.header));
    const flat = (s) => (s ?? "").replace(/\s+/g, " ").trim();
    if (expect(art, `${name} index.html`, "the header is not drawn as a picture (role=img)")) {
      // Its name, and its text as its description (or as its name).
      expect(flat(art.label) !== "" && (flat(art.description) === flat(art.text) || flat(art.label) === flat(art.text)),
        `${name} index.html`, `the header picture is named ${JSON.stringify(art.label)} and described by ` +
        `${JSON.stringify(art.description)}, not by its text ${JSON.stringify(flat(art.text))}`);
    }
  }
  if (board.footer) expect(index.text.includes(board.footer), `${name} index.html`, "the footer is not on the index");
  expect(index.search.form === 1 && index.search.input && index.search.button && index.search.results === "DIV",
    `${name} index.html`, `the search box is not a form role=search with input#q, a button and div#results: ${JSON.stringify(index.search)}`);
  expect(index.links.some((l) => target(l.url, origin, name)?.file === "new.html"), `${name} index.html`, "the index does not link to new.html");

  // The new files, in the order of the listing of new files.
  const newLinks = newPages.flatMap(({ file }) =>
    pages.get(file).links.filter((l) => !l.nav && /\/areas\/[^#]+#./.test(l.url)));
  const newEntries = fresh.areas.flatMap((a) => a.entries.map((e) => ({ area: a.name, entry: e })));
  expect(newLinks.length === newEntries.length, `${name} new.html`,
    `the new files' pages link ${newLinks.length} entries, the listing of new files holds ${newEntries.length}`);
  for (let k = 0; k < Math.min(newLinks.length, newEntries.length); k++) {
    const found = entryAt(newLinks[k].url);
    const want = newEntries[k];
    if (!expect(found?.entry && found.area === want.area && found.entry.lines[0] === want.entry.lines[0], `${name} new.html`,
      () => `new file ${k + 1} (${want.entry.name} of ${want.area}) links to ${newLinks[k].url}: ` +
        (found?.entry ? `${found.entry.name} of ${found.area}` : "no entry"))) break;
  }

  // Colours.
  for (const want of board.colours ?? []) {
    const found = [...pages.values()]
      .filter((p) => (want.on === "index" ? p.file.startsWith("index") : p.file.startsWith("areas/")))
      .flatMap((p) => p.colours[want.text] ?? []);
    expect(found.length > 0, name, `no element holds ${JSON.stringify(want.text)}`);
    for (const f of found) {
      expect(f.colour === want.colour && (!want.background || f.background === want.background), name,
        `${want.why}: drawn in ${f.colour} on ${f.background}, not ${want.colour}${want.background ? ` on ${want.background}` : ""}`);
    }
  }
  const read = Date.now();

  // The search box, on a wide screen and on a phone.
  for (const width of [1280, 320]) {
    for (const search of board.searches ?? []) {
      await checkSearch(page, name, base, origin, width, search, listing, pages, (w) => (at = w));
      report(at);
    }
  }
  const searched = Date.now();

  // Widths, then axe-core.
  for (const file of [...pages.keys()].filter((f) => sample.has(f))) {
    for (const width of widths) {
      at = `${name} ${file} at ${width}`;
      await setWidth(page, width);
      await page.goto(base + file, { waitUntil: "load" });
      await checkLayout(page, at, width, file.startsWith("areas/"), !/-p[0-9]+\.html$/.test(file));
      report(at);
      await page.screenshot({ path: path.join(outdir, `site-${name}-${file.replace(/\.html$/, "").replace(/\//g, "_")}-${width}.png`) });
    }
  }
  if (areaPages.length > 0 && !board.sample) {
    at = `${name} ${areaPages[0].file} from 400 to 800 pixels`;
    await checkBreakpoint(page, at, base + areaPages[0].file);
    report(at);
  }
  const laidOut = Date.now();
  for (const file of board.axe ?? ["index.html", areaPages[0]?.file, "new.html"].filter(Boolean)) {
    for (const width of [320, 1280]) {
      at = `${name} ${file} at ${width}`;
      await setWidth(page, width);
      await page.goto(base + file, { waitUntil: "load" });
      await checkAxe(page, at, board.art);
      report(at);
    }
  }
  await page.close();
  const seconds = (from, to) => ((to - from) / 1000).toFixed(1);
  const verdict = failures.length > failed ? `FAIL ${name} (${failures.length - failed} failures)` : `PASS ${name}`;
  console.log(`${verdict}: ${listing.areas.length} areas, ${areaPages.length} area pages, ${entryCount} entries as the listing, ` +
    `${newLinks.length} new files, ${(board.searches ?? []).length} searches, ${sample.size} pages at ${widths.join(", ")} pixels ` +
    `(${seconds(started, Date.now())} s: read ${seconds(started, read)}, search ${seconds(read, searched)}, ` +
    `widths ${seconds(searched, laidOut)}, axe ${seconds(laidOut, Date.now())})`);
}

// The listing's text on the page, line for line.
function checkLines(where, shown, expected) {
  if (!expect(shown !== null, where, "the page has no <pre class=\"listing\">")) return;
  const trimEnd = (lines) => {
    while (lines.length > 0 && lines.at(-1) === "") lines.pop();
    return lines;
  };
  const got = trimEnd(shown.split("\n"));
  const want = trimEnd([...expected]);
  for (let i = 0; i < Math.max(got.length, want.length); i++) {
    if (got[i] !== want[i]) {
      problem(where, `line ${i + 1} of the listing differs:\n  shown:    ${JSON.stringify(got[i])}\n` +
        `  expected: ${JSON.stringify(want[i])}`);
      return;
    }
  }
}

// One entry: its lines, its marked description and its anchor.
function checkEntry(where, shown, entry, area) {
  expect(shown.inListing, where, "the entry is not inside the listing");
  const lines = shown.text.replace(/\n$/, "").split("\n");
  expect(lines.length === entry.lines.length && lines.every((l, k) => l === entry.lines[k]), where,
    () => `the entry holds ${JSON.stringify(lines)}, not the file's lines ${JSON.stringify(entry.lines)}`);
  expect(shown.t.length === 1 && shown.t[0].trim() === entry.description.trim(), where,
    () => `.t is ${JSON.stringify(shown.t)}, not ${JSON.stringify(entry.description.trim())}`);
  expect(shown.others === 0, where, () => `the entry holds ${shown.others} elements besides its description and colours`);
  // The anchor: the name encoded, "-2", "-3" ... for a name met again in the
  // area; a name that is an anchor already taken gets one of its own.
  const seen = (area.seen ??= new Map());
  const times = (seen.get(entry.storedName) ?? 0) + 1;
  seen.set(entry.storedName, times);
  const ids = (area.ids ??= new Set());
  const encoded = anchorOf(entry.storedName);
  const naive = encoded === null ? null : times === 1 ? encoded : `${encoded}-${times}`;
  if (naive !== null && !ids.has(naive)) {
    expect(shown.id === naive, where, `the entry's id is ${JSON.stringify(shown.id)}, not ${JSON.stringify(naive)}`);
  } else {
    expect(/^([A-Za-z0-9._-]|~[0-9A-F]{2})+$/.test(shown.id), where, `the entry's id ${JSON.stringify(shown.id)} is not an encoded name`);
  }
  expect(!ids.has(shown.id), where, `the id ${shown.id} is given to another entry of the area`);
  ids.add(shown.id);
}

function checkStructure(where, info, board, origin, name) {
  expect(info.lang === "en", where, `the page's language is ${JSON.stringify(info.lang)}`);
  expect(info.title.includes(board.title), where, `the title ${JSON.stringify(info.title)} is not the board's ${JSON.stringify(board.title)}`);
  expect(info.h1.length === 1 && info.h1[0].trim() === board.title, where, `the headings h1 are ${JSON.stringify(info.h1)}`);
  expect(info.main.length === 1 && info.main[0] === "main", where, `the page's main elements are ${JSON.stringify(info.main)}, not one main id="main"`);
  expect(info.firstFocus?.tag === "A" && info.firstFocus.href === "#main", where,
    `the first thing to focus is ${JSON.stringify(info.firstFocus)}, not the skip link to #main`);
  expect(info.nav > 0, where, "the page has no nav");
  const navTo = (text) => info.links.filter((l) => l.nav && l.text === text).map((l) => target(l.url, origin, name)?.file);
  expect(navTo("Index").includes("index.html"), where, "no link Index to index.html in a nav");
  expect(navTo("New files").includes("new.html"), where, "no link New files to new.html in a nav");
  expect(info.links.some((l) => l.text === "Back to top" && l.href === "#top") && ["BODY", "HEADER"].includes(info.top), where,
    `no Back to top link to #top on the body or the header (#top is ${info.top})`);
  const counts = new Map();
  for (const id of info.ids) counts.set(id, (counts.get(id) ?? 0) + 1);
  for (const [id, count] of counts) expect(count === 1, where, `the id ${id} is given ${count} times`);
  for (const { attribute, id } of info.references) expect(counts.has(id), where, `${attribute}="${id}" names no element`);
}

// Every link leads to a file of the site and, with a fragment, to an
// element of that page; links to entries lead to entries.
function checkLinks(where, info, pages, files, origin, name) {
  for (const link of info.links) {
    const to = target(link.url, origin, name);
    if (!expect(to !== null, where, `the link ${link.href} leads off the site`)) continue;
    if (!expect(files.includes(to.file), where, `the link ${link.href} leads to ${to.file}, which is not there`)) continue;
    if (to.id === null) continue;
    const there = pages.get(to.file);
    if (!expect(there, where, `the link ${link.href} leads into ${to.file}, which is no page`)) continue;
    expect(there.ids.includes(to.id), where, `the link ${link.href} leads to no element of ${to.file}`);
  }
}

// Previous and Next: every page but the first leads back to the one before
// it (or to the first page of that one's area), every page but the last on
// to the one after it; none leads the wrong way.
function checkSequence(name, order, areaOf, pages, origin) {
  for (let k = 0; k < order.length; k++) {
    const info = pages.get(order[k]);
    if (!info) continue;
    const where = `${name} ${order[k]}`;
    const to = (word) => info.links.filter((l) => l.nav && new RegExp(`^${word}\\b`).test(l.text))
      .map((l) => target(l.url, origin, name)?.file).filter((f) => order.includes(f));
    const next = to("Next");
    const previous = to("Previous");
    expect(next.every((f) => order.indexOf(f) > k), where, `a Next link leads back: ${next.join(", ")}`);
    expect(previous.every((f) => order.indexOf(f) < k), where, `a Previous link leads on: ${previous.join(", ")}`);
    if (k + 1 < order.length) expect(next.includes(order[k + 1]), where, `no Next link to ${order[k + 1]}`);
    else expect(next.length === 0, where, `the last page has a Next link to ${next.join(", ")}`);
    if (k > 0) {
      const firstOfArea = areaOf ? order.find((f) => areaOf(f) === areaOf(order[k - 1])) : order[k - 1];
      expect(previous.includes(order[k - 1]) || previous.includes(firstOfArea), where, `no Previous link to ${order[k - 1]}`);
    } else {
      expect(previous.length === 0, where, `the first page has a Previous link to ${previous.join(", ")}`);
    }
  }
}

// The words of a text, for the search: split at spaces, and at anything
// but letters and digits.
const words = (text) => [...text.split(/\s+/), ...text.split(/[^\p{L}\p{N}]+/u)].filter(Boolean);

async function checkSearch(page, name, base, origin, width, search, listing, pages, setAt) {
  let q = search.q;
  let find = search.find;
  if (search.entryOf) {
    const entry = listing.areas[search.entryOf.area].entries[search.entryOf.entry];
    q = entry.name;
    find = [[entry.name, listing.areas[search.entryOf.area].name]];
  }
  const where = `${name} index.html at ${width}, search ${JSON.stringify(q)}`;
  setAt(where);
  const lower = q.toLocaleLowerCase();
  const matches = (entry) => entry.name.toLocaleLowerCase().startsWith(lower) ||
    [entry.description, ...entry.extended].some((t) => words(t).some((w) => w.toLocaleLowerCase().startsWith(lower)));
  // What it must find: every file whose name starts with the text, and every
  // file with a word of its description (as the listing shows it) that does.
  const must = search.every === false ? [] : listing.areas.flatMap((a) => a.entries.filter((e) =>
    e.name.toLocaleLowerCase().startsWith(lower) ||
    e.description.split(/\s+/).some((w) => w.toLocaleLowerCase().startsWith(lower))));
  await setWidth(page, width);
  await page.goto(base + "index.html", { waitUntil: "load" });
  if (!expect(await page.$("#q"), where, "there is no #q")) return;
  await page.click("#q");
  await page.type("#q", q);
  await page.keyboard.press("Enter");
  const waitMore = async (than, ms) => {
    try {
      await page.waitForFunction((than) => document.querySelectorAll("#results a").length > than, { timeout: ms }, than);
      return true;
    } catch {
      return false;
    }
  };
  if (search.none) {
    // Nothing to find: no result may come within a few seconds.
    expect(!(await waitMore(0, 3000)), where, "results come for a text that no file holds");
    return;
  }
  if (!expect(await waitMore(0, 10000), where, "no result comes (no link in #results)")) return;
  // As one JSON text: a search can show thousands of results at once.
  const read = async () => JSON.parse(await page.evaluate(() => JSON.stringify([...document.querySelectorAll("#results a")]
    .map((a) => ({ href: a.getAttribute("href"), url: a.href, text: a.textContent.trim() })))));
  let results = await read();
  const entryOf = (url) => {
    const to = target(url, origin, name);
    const info = to && pages.get(to.file);
    return info && to.id !== null ? { area: info.area, entry: info.entryById?.get(to.id) } : null;
  };
  const found = (name, area) => results.some((r) => {
    const e = entryOf(r.url);
    return e?.entry?.name === name && e.area === area;
  });
  const allFound = () => find.every(([n, a]) => found(n, a)) && must.every((m) => results.some((r) => entryOf(r.url)?.entry === m));
  // "More results" until everything wanted is there, or a hundred times.
  let more = 0;
  const moreShown = () => page.evaluate(() => document.getElementById("more")?.checkVisibility() ?? false);
  while (!allFound() && more < 100 && (await moreShown())) {
    const before = results.length;
    await page.$eval("#more", (button) => button.click());
    if (!expect(await waitMore(before, 5000), where, `"More results" adds no result to the ${before}`)) break;
    results = await read();
    more++;
  }
  // "More results" stands where there are more, and gives them.
  if (await moreShown()) {
    const before = results.length;
    await page.$eval("#more", (button) => button.click());
    if (expect(await waitMore(before, 5000), where, `"More results" adds no result to the ${before}`)) results = await read();
  } else {
    expect(!search.more, where, `${results.length} results of many, and no "More results" (#more)`);
  }
  for (const [n, a] of find) expect(found(n, a), where, `${n} of ${a} is not among the ${results.length} results`);
  for (const m of must) {
    if (!expect(results.some((r) => entryOf(r.url)?.entry === m), where, `${m.name} (${m.description.trim()}) is not among the results`)) break;
  }
  const hrefs = new Set();
  for (const r of results) {
    expect(!hrefs.has(r.href), where, `${r.href} is given twice among the results`);
    hrefs.add(r.href);
    const e = entryOf(r.url);
    if (!expect(e?.entry, where, `the result ${r.href} leads to no entry`)) continue;
    expect(r.text === e.entry.name.trim(), where, `the result ${r.href} is named ${JSON.stringify(r.text)}, not ${JSON.stringify(e.entry.name)}`);
    expect(matches(e.entry), where, `the result ${r.text} (${e.entry.description.trim()}) does not match`);
  }
  // The first file wanted (or the first result), followed from its result.
  const [n, a] = find[0] ?? (must[0] ? [must[0].name, null] : [null, null]);
  const index = n === null ? 0 : results.findIndex((r) => {
    const e = entryOf(r.url);
    return e?.entry?.name === n && (a === null || e.area === a);
  });
  if (index < 0 || results.length === 0) return;
  const link = await page.evaluateHandle((index) => document.querySelectorAll("#results a")[index], index);
  await link.evaluate((a) => a.scrollIntoView({ block: "center" }));
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), link.click()]);
  const landed = await page.evaluate(() => {
    const id = decodeURIComponent(location.hash.slice(1));
    const entry = document.getElementById(id);
    if (!entry) return { id, found: false };
    // The file's name, at the start of the entry.
    const name = document.createRange();
    name.setStart(entry.firstChild, 0);
    name.setEnd(entry.firstChild, Math.max(1, entry.firstChild.data.search(/ |$/)));
    const r = name.getBoundingClientRect();
    const atPoint = document.elementFromPoint(Math.min(r.left + r.width / 2, innerWidth - 1), r.top + r.height / 2);
    return {
      id,
      found: true,
      entry: entry.classList.contains("f"),
      inWindow: r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth,
      shown: atPoint !== null && entry.contains(atPoint),
      top: r.top,
      bottom: r.bottom,
    };
  });
  const wantedId = decodeURIComponent(new URL(results[index].url).hash.slice(1));
  expect(landed.found && landed.entry && landed.id === wantedId, where,
    `following ${results[index].href} lands on ${page.url()}, ${landed.found ? "not on the entry" : "an id that is not there"}`);
  expect(!landed.found || (landed.inWindow && landed.shown), where,
    `following ${results[index].href}, the entry is not in sight (its name ${landed.top}-${landed.bottom} px, covered: ${!landed.shown})`);
}

// No page wider than the window, nothing cut, scrolled sideways or broken
// over two lines, every entry inside the window; on the phones the entries
// reflowed.
async function checkLayout(page, where, width, isArea, boxed) {
  const found = await page.evaluate((reflow) => {
    const found = { window: innerWidth, document: document.documentElement.scrollWidth, body: document.body.scrollWidth };
    const describe = (e) => `${e.tagName.toLowerCase()}${e.id ? "#" + e.id : ""}${e.className ? "." + String(e.className).split(/\s+/).join(".") : ""}`;
    found.cut = [];
    found.scrolls = [];
    for (const e of document.querySelectorAll("body, body *")) {
      const style = getComputedStyle(e);
      if (e.scrollWidth <= e.clientWidth + 1) continue;
      // Text kept for screen readers only, in a box of a pixel.
      if (e.clientWidth <= 1 && e.clientHeight <= 1) continue;
      const item = `${describe(e)} (${e.scrollWidth} in ${e.clientWidth} px)`;
      if (["hidden", "clip"].includes(style.overflowX)) found.cut.push(item);
      if (["auto", "scroll"].includes(style.overflowX) && e !== document.body) found.scrolls.push(item);
    }
    // A word of up to 12 characters (a file name, a number, a heading)
    // broken over two lines: outside the sysop's art and, in the listing,
    // in the file's name, size and date.
    found.broken = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node; (node = walker.nextNode()) && found.broken.length < 5;) {
      const parent = node.parentElement;
      if (!parent || parent.closest("[role=img], script, style") || !parent.checkVisibility()) continue;
      if (parent.closest("pre.listing") && !(parent.classList.contains("f") && node === parent.firstChild)) continue;
      // (A line may end after a hyphen.)
      for (const word of node.data.matchAll(/[^\s-]+/g)) {
        if (word[0].length < 2 || word[0].length > 12) continue;
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (tops.size > 1) found.broken.push(`${JSON.stringify(word[0])} in ${describe(parent)}`);
      }
    }
    const pre = document.querySelector("pre.listing");
    found.font = pre ? parseFloat(getComputedStyle(pre).fontSize) : null;
    found.outside = [];
    found.order = [];
    const entries = [...document.querySelectorAll(".f")];
    for (const f of entries) {
      const r = f.getBoundingClientRect();
      if (r.left < -0.5 || r.right > innerWidth + 0.5) found.outside.push(`${f.id} (${Math.round(r.left)} to ${Math.round(r.right)} px)`);
    }
    const visible = (e) => e.checkVisibility({ visibilityProperty: true, checkVisibilityCSS: true, opacityProperty: true });
    const rules = [...document.querySelectorAll(".r, .h")];
    found.rulesShown = rules.filter(visible).length;
    found.rules = rules.length;
    if (reflow) {
      // Where a stretch of an entry's text is drawn: from the top of its
      // first line to the bottom of its last.
      const span = (node, from, to) => {
        range.setStart(node, from);
        range.setEnd(node, to);
        const rects = [...range.getClientRects()].filter((r) => r.width > 0);
        return rects.length ? { top: rects[0].top, bottom: rects.at(-1).bottom, height: rects[0].height } : null;
      };
      for (const f of entries) {
        // The first text of the entry: its name, size and date.
        const first = f.firstChild;
        const parts = first?.nodeType === Node.TEXT_NODE ? /^(.*?) +(Offline|[\d,]+) (\d\d\/\d\d\/\d\d) *$/.exec(first.data) : null;
        if (!parts) {
          found.order.push(`${f.id}: no name, size and date at its start`);
          continue;
        }
        const at = (k) => first.data.indexOf(parts[k], k === 1 ? 0 : parts[1].length);
        const [n, z, d] = [1, 2, 3].map((k) => span(first, at(k), at(k) + parts[k].length));
        if (!n || !z || !d) {
          found.order.push(`${f.id}: name, size or date not shown`);
          continue;
        }
        const half = n.height / 2;
        if (Math.abs(z.top - n.top) > half || Math.abs(d.top - n.top) > half) {
          found.order.push(`${f.id}: name, size and date not on one line (tops ${n.top}, ${z.top}, ${d.top})`);
          continue;
        }
        // The description, then each further line, below the one before.
        const lines = [];
        const walker = document.createTreeWalker(f, NodeFilter.SHOW_TEXT);
        walker.nextNode();
        let line = 0;
        for (let node; (node = walker.nextNode());) {
          let from = 0;
          for (const piece of node.data.split("\n")) {
            const r = piece.trim() === "" ? null : span(node, from, from + piece.length);
            if (r) {
              const l = (lines[line] ??= { top: r.top, bottom: r.bottom });
              l.top = Math.min(l.top, r.top);
              l.bottom = Math.max(l.bottom, r.bottom);
            }
            from += piece.length + 1;
            ++line;
          }
          --line;
        }
        let above = d;
        for (const [k, l] of lines.entries()) {
          if (!l) continue;
          if (l.top < above.bottom - 1) {
            found.order.push(`${f.id}: line ${k + 1} (top ${l.top}) not below the line before it (bottom ${above.bottom})`);
            break;
          }
          above = l;
        }
        if (found.order.length >= 5) break;
      }
    }
    return found;
  }, reflowed.has(width));
  // (A phone lays out a page wider than its window zoomed out, in a wider
  // window.)
  expect(found.document <= width && found.body <= width && found.window === width, where,
    `the page is ${Math.max(found.document, found.body, found.window)} pixels wide in a window of ${width}`);
  expect(found.cut.length === 0, where, `cut off: ${found.cut.slice(0, 5).join(", ")}`);
  expect(found.scrolls.length === 0, where, `scrolls sideways: ${found.scrolls.slice(0, 5).join(", ")}`);
  expect(found.broken.length === 0, where, `words broken over two lines: ${found.broken.join(", ")}`);
  expect(found.outside.length === 0, where, `${found.outside.length} entries reach out of the window: ${found.outside.slice(0, 5).join(", ")}`);
  if (isArea) {
    expect(found.font >= 12, where, `the listing's text is ${found.font} pixels high`);
    if (reflowed.has(width)) {
      expect(found.rulesShown === 0, where, `${found.rulesShown} rules or column headers (.r, .h) shown on a phone`);
      expect(found.order.length === 0, where, `entries not reflowed: ${found.order.join("; ")}`);
    } else {
      expect((found.rules > 0 || !boxed) && found.rulesShown === found.rules, where,
        `${found.rulesShown} of ${found.rules} rules and column headers (.r, .h) shown on a wide screen`);
    }
  }
}

// Between the phones and the wide screens: at every width the listing's 80
// columns either fit at 12 pixels or more, or the entries are reflowed.
async function checkBreakpoint(page, where, url) {
  await setWidth(page, 800);
  await page.goto(url, { waitUntil: "load" });
  const wrong = [];
  for (let width = 400; width <= 800 && wrong.length < 3; width += 4) {
    await page.setViewport({ width, height: 900, isMobile: false, hasTouch: false, deviceScaleFactor: 1 });
    const found = await page.evaluate(() => {
      const pre = document.querySelector("pre.listing");
      const rules = [...document.querySelectorAll(".r, .h")];
      return {
        reflowed: rules.length > 0 && rules.every((r) => !r.checkVisibility()),
        font: parseFloat(getComputedStyle(pre).fontSize),
        scrolls: pre.scrollWidth > pre.clientWidth + 1,
        wide: document.documentElement.scrollWidth > innerWidth,
      };
    });
    if (!found.reflowed && (found.font < 12 || found.scrolls || found.wide)) {
      wrong.push(`at ${width} pixels the listing is not reflowed and its text is ${found.font.toFixed(2)} pixels high` +
        (found.scrolls ? ", scrolling sideways" : "") + (found.wide ? ", the page wider than the window" : ""));
    }
  }
  expect(wrong.length === 0, where, wrong.join("; "));
}

async function checkAxe(page, where, leaveArt) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async (leaveArt) => {
    const context = leaveArt ? { include: [["html"]], exclude: [["[role=img]"]] } : document;
    const results = await window.axe.run(context);
    return results.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id} (${v.impact}): ${v.help}: ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`);
  }, leaveArt ?? false);
  expect(result.length === 0, where, () => `axe-core finds:\n  ${result.join("\n  ")}`);
}

async function main() {
  let args = process.argv.slice(2);
  if (args[0] === "--keep-going") {
    keepGoing = true;
    args = args.slice(1);
  }
  const [chromium, outdir, ...rest] = args;
  if (!chromium || !outdir || rest.length === 0 || rest.length % 2 !== 0) {
    throw new Error("usage: check_site.mjs [--keep-going] CHROMIUM OUTDIR NAME DIR [NAME DIR ...]");
  }
  fs.mkdirSync(outdir, { recursive: true });
  const roots = new Map();
  for (let k = 0; k < rest.length; k += 2) roots.set(rest[k], path.join(rest[k + 1], "site"));
  const server = await serve(roots);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "veskarin-chromium-"));
  const flags = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run"];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args: flags,
    timeout: 60000, protocolTimeout: 600000 });
  try {
    for (let k = 0; k < rest.length; k += 2) {
      try {
        await checkBoard(browser, origin, rest[k], rest[k + 1], outdir);
      } catch (error) {
        if (!keepGoing) throw error;
        problem(rest[k], `the check stopped: ${error.stack}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (failures.length > 0) throw new Error(`${failures.length} failures`);
}

main().catch((error) => {
  console.error(`FAIL ${error.message}`);
  process.exit(1);
});
