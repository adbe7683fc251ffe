// Loads the listing's HTML pages into the machine's Chromium and checks what
// a reader sees there:
//   - the text of the <pre> (innerText) is the UTF-8 listing of the same run,
//     line for line, with the "|" codes taken out, SGR sequences taken out,
//     each cursor-forward turned into its spaces, every other escape
//     sequence taken out and an ESC that starts none shown as its glyph;
//   - the texts named below are drawn in their colours (computed style);
//   - every link of the index leads to an anchor on an area's title line;
//   - in a 412 x 915 phone window the page is no wider than the window.
// A screenshot of each page goes into the output directory.
//
//   node check_pages.mjs CHROMIUM OUTDIR NAME PAGE.HTML LISTING.TXT [NAME PAGE.HTML LISTING.TXT ...]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import process from "node:process";
import puppeteer from "puppeteer-core";

// Texts that a page must draw in a colour: the text of an element and the
// colour it must have.
const colours = {
  demo: [{ text: "The Byte Baron", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" }],
  pictures: [
    { text: "WELCOME TO THE PICTURE BOARD", colour: "rgb(255, 85, 85)", why: "the ESC[1;31m header line is bright red" },
    { text: "Happy Sysop", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" },
  ],
};

// The screen's text as a browser shows it, worked out from the UTF-8 listing
// on its own: "|" and the two characters after it go, as on the console;
// escape sequences go, a cursor-forward leaving its spaces (at most the
// screen's 80); an ESC that starts no whole sequence stays as its glyph.
function screenText(line) {
  let shown = "";
  for (let i = 0; i < line.length; ) {
    const c = line[i];
    if (c === "|") {
      i += 3;
      continue;
    }
    if (c === "\x1b") {
      const sequence = readEscape(line, i);
      if (sequence) {
        if (sequence.cursorForward !== undefined) shown += " ".repeat(sequence.cursorForward);
        i = sequence.end;
        continue;
      }
      shown += "\u2190";
      i += 1;
      continue;
    }
    shown += c;
    i += 1;
  }
  return shown;
}

function readEscape(line, at) {
  const code = (i) => (i < line.length ? line.charCodeAt(i) : -1);
  const kind = line[at + 1];
  if (kind === undefined) return null;
  if (kind === "[") {
    let i = at + 2;
    while (code(i) >= 0x30 && code(i) <= 0x3f) i++;
    const parameters = line.slice(at + 2, i);
    const intermediates = i;
    while (code(i) >= 0x20 && code(i) <= 0x2f) i++;
    if (!(code(i) >= 0x40 && code(i) <= 0x7e)) return null;
    const sequence = { end: i + 1 };
    if (line[i] === "C" && i === intermediates && /^[0-9]*$/.test(parameters)) {
      sequence.cursorForward = Math.min(Math.max(Number(parameters || "0"), 1), 80);
    }
    return sequence;
  }
  if ("]PX^_".includes(kind)) {
    for (let i = at + 2; i < line.length; i++) {
      if (line[i] === "\x1b" && line[i + 1] === "\\") return { end: i + 2 };
    }
    return null;
  }
  let i = at + 1;
  while (code(i) >= 0x20 && code(i) <= 0x2f) i++;
  return code(i) >= 0x30 && code(i) <= 0x7e ? { end: i + 1 } : null;
}

function fail(page, message) {
  throw new Error(`${page}: ${message}`);
}

async function checkText(page, name, listingFile) {
  const listing = fs.readFileSync(listingFile, "utf8");
  if (!listing.endsWith("\r\n")) fail(name, "the UTF-8 listing does not end with CR LF");
  const expected = listing.slice(0, -2).split("\r\n").map(screenText);
  const shown = (await page.$eval("pre", (pre) => pre.innerText)).replace(/\n$/, "").split("\n");
  for (let i = 0; i < Math.max(shown.length, expected.length); i++) {
    if (shown[i] !== expected[i]) {
      fail(name, `line ${i + 1} of the screen differs:\n  shown:    ${JSON.stringify(shown[i])}\n` +
        `  expected: ${JSON.stringify(expected[i])}`);
    }
  }
  return expected.length;
}

async function checkColours(page, name) {
  for (const want of colours[name] ?? []) {
    const found = await page.$$eval("pre span", (spans, text) =>
      spans.filter((s) => s.textContent === text).map((s) => getComputedStyle(s).color), want.text);
    if (found.length === 0) fail(name, `no element holds ${JSON.stringify(want.text)}`);
    if (!found.every((c) => c === want.colour)) fail(name, `${want.why}: drawn in ${found.join(", ")}, not ${want.colour}`);
  }
}

async function checkIndex(page, name) {
  const links = await page.$$eval("nav a", (as) =>
    as.map((a) => {
      const id = a.getAttribute("href").replace(/^#/, "");
      const target = document.getElementById(id);
      const name = a.cloneNode(true);
      name.querySelector("small")?.remove();
      return {
        href: a.getAttribute("href"),
        name: name.textContent.trimEnd(),
        found: target !== null,
        inScreen: target !== null && target.closest("pre") !== null,
        line: target?.textContent ?? "",
      };
    }));
  if (links.length === 0) fail(name, "the index has no links");
  const ids = new Set();
  for (const link of links) {
    if (!link.found || !link.inScreen) fail(name, `the index link ${link.href} leads to no anchor on the screen`);
    if (ids.has(link.href)) fail(name, `two index links lead to ${link.href}`);
    ids.add(link.href);
    if (!link.line.startsWith(`\u2502 ${link.name}`)) {
      fail(name, `the index link ${link.href} (${link.name}) leads to ${JSON.stringify(link.line)}`);
    }
  }
  // The index stands above the screen although it follows it in the page.
  const above = await page.evaluate(() =>
    document.querySelector("nav").getBoundingClientRect().bottom <= document.querySelector("pre").getBoundingClientRect().top);
  if (!above) fail(name, "the index is not above the screen");
  return links.length;
}

async function checkPhone(page, name, outdir) {
  await page.setViewport({ width: 412, height: 915, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  await page.reload({ waitUntil: "load" });
  const fit = await page.evaluate(() => ({
    window: window.innerWidth,
    document: document.documentElement.scrollWidth,
    body: document.body.scrollWidth,
    font: parseFloat(getComputedStyle(document.querySelector("pre")).fontSize),
  }));
  // A page without a viewport, or one wider than the phone, makes the
  // phone lay it out in a wider window.
  if (fit.window !== 412) fail(name, `the phone lays the page out ${fit.window} pixels wide, not 412`);
  if (fit.document > fit.window || fit.body > fit.window) {
    fail(name, `at 412 x 915 the page is ${Math.max(fit.document, fit.body)} pixels wide`);
  }
  if (fit.font < 12) fail(name, `at 412 x 915 the screen's text is ${fit.font} pixels high`);
  await page.screenshot({ path: path.join(outdir, `${name}-phone.png`) });
}

async function main() {
  const [chromium, outdir, ...rest] = process.argv.slice(2);
  if (!chromium || !outdir || rest.length === 0 || rest.length % 3 !== 0) {
    throw new Error("usage: check_pages.mjs CHROMIUM OUTDIR NAME PAGE.HTML LISTING.TXT ...");
  }
  fs.mkdirSync(outdir, { recursive: true });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "veskarin-chromium-"));
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run"];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args,
    timeout: 60000 });
  try {
    for (let k = 0; k < rest.length; k += 3) {
      const [name, html, listing] = rest.slice(k, k + 3);
      const page = await browser.newPage();
      await page.setViewport({ width: 1000, height: 800 });
      await page.goto("file://" + path.resolve(html), { waitUntil: "load" });
      const lines = await checkText(page, name, listing);
      await checkColours(page, name);
      const links = await checkIndex(page, name);
      await page.screenshot({ path: path.join(outdir, `${name}.png`) });
      await checkPhone(page, name, outdir);
      await page.close();
      console.log(`PASS ${name}: ${lines} lines as the listing, ${links} index links, no wider than a phone`);
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`FAIL ${error.message}`);
  process.exit(1);
});
