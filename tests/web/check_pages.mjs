// Loads the listing's HTML pages into the machine's Chromium and checks what
// a reader sees there:
//   - the text of the <pre> (innerText) is the UTF-8 listing of the same run,
//     line for line, with the "|" and backtick codes taken out, SGR
//     sequences taken out, each cursor-forward turned into its spaces, every
//     other escape sequence taken out and an ESC that starts none shown as
//     its glyph;
//   - the texts named below are drawn in their colours (computed style):
//     "|", backtick and ANSI colours, reverse video, and the header's own
//     palette;
//   - every colour class, and every pair of them, is drawn with a contrast
//     of at least 4.5:1 outside the header and footer;
//   - the page has its language, its title as <title> and <h1>, and its
//     landmarks; the index stands above the screen; every link and every
//     reference by id leads to an element, and no id is given twice; every
//     link of the index leads to its area's title line, and lands with the
//     top of the box in sight; an area that could not be read is in the
//     index with its message;
//   - axe-core finds no serious or critical violation (on a page whose
//     header is art in its own colours, outside that art);
//   - at 320, 390, 768 and 1280 pixels the page is no wider than the window
//     and the screen's 80 columns fit in it (its text made smaller where
//     the window is narrow, 16 pixels where it is wide), and every link is
//     at least 24 pixels high;
//   - printed, the page is black on white and the screen's lines fit the
//     paper.
// Screenshots of each page go into the output directory.
//
//   node check_pages.mjs CHROMIUM OUTDIR NAME PAGE.HTML LISTING.TXT [NAME PAGE.HTML LISTING.TXT ...]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import process from "node:process";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";
import { screenText } from "./screen_text.mjs";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Texts that a page must draw in a colour: the text of an element, the
// colour it must have and, where named, its background.
const colours = {
  demo: [{ text: "The Byte Baron", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" }],
  pictures: [
    { text: "WELCOME TO THE PICTURE BOARD", colour: "rgb(255, 85, 85)", why: "the ESC[1;31m header line is bright red" },
    { text: "Dark blue art keeps its colour", colour: "rgb(0, 0, 170)", why: "the header's ESC[34m keeps the palette's blue" },
    { text: "Happy Sysop", colour: "rgb(255, 255, 85)", why: "the |14 uploader is yellow" },
    { text: "Backtick Bob", colour: "rgb(255, 255, 85)", background: "rgb(0, 0, 170)",
      why: "the `1E uploader is yellow on blue" },
    { text: "white on red", colour: "rgb(255, 255, 255)", background: "rgb(170, 0, 0)",
      why: "the `4F description (/K) is white on red" },
    { text: "reversed", colour: "rgb(0, 0, 0)", background: "rgb(170, 170, 170)",
      why: "ESC[7m draws grey on black as black on grey" },
    { text: "bright", colour: "rgb(242, 242, 242)", background: "rgb(85, 85, 255)",
      why: "ESC[1;34;47;7m draws bright blue as the background, its grey text lightened" },
    { text: "dark blue lightened", colour: "rgb(108, 108, 206)", why: "the |01 blue is lightened to be read on black" },
    { text: " white on blue ", colour: "rgb(255, 255, 255)", background: "rgb(0, 0, 170)",
      why: "ESC[44m with |15 is white on blue" },
  ],
};

// The page's own title, when the run names one (--title).
const titles = { demo: "File areas", pictures: "Tom & Jerry's <BBS> Caf\u00e9" };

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
      spans.filter((s) => s.textContent === text).map((s) => {
        const style = getComputedStyle(s);
        return { colour: style.color, background: style.backgroundColor };
      }), want.text);
    if (found.length === 0) fail(name, `no element holds ${JSON.stringify(want.text)}`);
    for (const f of found) {
      if (f.colour !== want.colour || (want.background && f.background !== want.background)) {
        fail(name, `${want.why}: drawn in ${f.colour} on ${f.background}, not ${want.colour}` +
          (want.background ? ` on ${want.background}` : ""));
      }
    }
  }
}

// Every colour class and every pair of them, drawn in the screen as host
// text is (outside the header and footer), reaches 4.5:1.
async function checkContrast(page, name) {
  const low = await page.evaluate(() => {
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((v) => {
        const c = Number(v) / 255;
        return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const pre = document.querySelector("pre");
    const probe = document.createElement("span");
    pre.appendChild(probe);
    const low = [];
    for (let f = -1; f < 16; f++) {
      for (let b = -1; b < 16; b++) {
        probe.className = [f >= 0 ? `f${f}` : "", b >= 0 ? `b${b}` : ""].join(" ").trim();
        probe.textContent = "x";
        const style = getComputedStyle(probe);
        const background = b >= 0 ? style.backgroundColor : getComputedStyle(pre).backgroundColor;
        const [l1, l2] = [luminance(style.color), luminance(background)].sort((x, y) => y - x);
        const ratio = (l1 + 0.05) / (l2 + 0.05);
        if (ratio < 4.5) low.push(`${probe.className || "grey"}: ${style.color} on ${background} is ${ratio.toFixed(2)}:1`);
      }
    }
    probe.remove();
    return low;
  });
  if (low.length > 0) fail(name, `colours below 4.5:1 contrast:\n  ${low.join("\n  ")}`);
}

async function checkStructure(page, name) {
  const found = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    h1: [...document.querySelectorAll("h1")].map((h) => h.textContent),
    main: document.querySelectorAll("main").length,
    preInMain: document.querySelector("main pre") !== null,
    nav: document.querySelectorAll("nav").length,
    firstLink: document.querySelector("a")?.getAttribute("href"),
    art: [...document.querySelectorAll("pre [role=img]")].map((a) => ({
      label: a.getAttribute("aria-label"),
      description: document.getElementById(a.getAttribute("aria-describedby") ?? "")?.textContent ?? null,
    })),
  }));
  if (found.lang !== "en") fail(name, `the page's language is ${JSON.stringify(found.lang)}`);
  if (found.title !== titles[name]) fail(name, `the title is ${JSON.stringify(found.title)}, not ${JSON.stringify(titles[name])}`);
  if (found.h1.length !== 1 || found.h1[0] !== titles[name]) fail(name, `the headings h1 are ${JSON.stringify(found.h1)}`);
  if (found.main !== 1 || !found.preInMain || found.nav !== 1) fail(name, "the page has not one main (holding the screen) and one nav");
  if (found.firstLink !== "#" + (await page.$eval("main", (m) => m.id))) fail(name, "the page does not start with a skip link to the listing");
  // The demo and the pictures board both have a header and a footer file.
  if (found.art.length !== 2) fail(name, `${found.art.length} parts of the screen are marked as the sysop's pictures, not 2`);
  for (const art of found.art) {
    if (!art.label || !art.description || art.description.trim() === "") {
      fail(name, `a header or footer picture has no name or description: ${JSON.stringify(art)}`);
    }
  }
}

async function checkLinks(page, name) {
  const problems = await page.evaluate(() => {
    const problems = [];
    const seen = new Map();
    for (const e of document.querySelectorAll("[id]")) seen.set(e.id, (seen.get(e.id) ?? 0) + 1);
    for (const [id, count] of seen) if (count > 1) problems.push(`id ${id} is given ${count} times`);
    for (const a of document.querySelectorAll("a")) {
      const href = a.getAttribute("href") ?? "";
      if (!href.startsWith("#")) problems.push(`the link ${href} leads off the page`);
      else if (!document.getElementById(decodeURIComponent(href.slice(1)))) problems.push(`the link ${href} leads nowhere`);
    }
    for (const attribute of ["aria-labelledby", "aria-describedby"]) {
      for (const e of document.querySelectorAll(`[${attribute}]`)) {
        for (const id of e.getAttribute(attribute).split(/\s+/)) {
          if (!document.getElementById(id)) problems.push(`${attribute} ${id} names no element`);
        }
      }
    }
    return problems;
  });
  if (problems.length > 0) fail(name, problems.join("; "));
}

async function checkIndex(page, name, listingFile) {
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
  // An area that could not be read stands in the index with the message the
  // listing's run gave on standard error (its .FB named there as well).
  const unreadable = await page.$$eval("nav li:not(:has(a))", (items) =>
    items.map((li) => ({ id: li.id, message: li.querySelector("small")?.textContent ?? "" })));
  const stderr = fs.readFileSync(listingFile.replace(/\.txt$/, ".stderr"), "utf8");
  const missing = [...stderr.matchAll(/\/([^/\n]+)\.FB: /g)].map((m) => m[1]);
  if (unreadable.length !== missing.length) {
    fail(name, `${unreadable.length} unreadable areas in the index, ${missing.length} on standard error`);
  }
  for (const area of unreadable) {
    if (!/^Error accessing .*\.FB - skipping area\.$/.test(area.message)) {
      fail(name, `the unreadable area ${area.id} shows ${JSON.stringify(area.message)}`);
    }
  }
  // The index stands above the screen although it follows it in the page.
  const above = await page.evaluate(() =>
    document.querySelector("nav").getBoundingClientRect().bottom <= document.querySelector("pre").getBoundingClientRect().top);
  if (!above) fail(name, "the index is not above the screen");
  // A link lands with the top line of the area's box in sight.
  for (const link of links) {
    const landed = await page.evaluate(async (href) => {
      window.scrollTo(0, 0);
      document.querySelector(`nav a[href="${href}"]`).click();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const target = document.getElementById(decodeURIComponent(href.slice(1)));
      const line = parseFloat(getComputedStyle(document.querySelector("pre")).lineHeight);
      const top = target.getBoundingClientRect().top;
      const atBottom = window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1;
      return { top, line, atBottom, scrolled: window.scrollY };
    }, link.href);
    if (landed.top < landed.line && !(landed.scrolled === 0)) {
      fail(name, `the link ${link.href} lands with its box's top cut (title line ${landed.top}px from the top)`);
    }
    if (landed.top > landed.line * 3 && !landed.atBottom) {
      fail(name, `the link ${link.href} does not land on its box (${landed.top}px from the top)`);
    }
  }
  await page.evaluate(() => window.scrollTo(0, 0));
  return links.length;
}

// The pages whose header and footer are the sysop's art in colours of their
// own: axe-core checks the rest of them (the art is marked as a picture,
// which its contrast rule does not know to leave alone). The demo's page is
// checked whole.
const artInColour = new Set(["pictures"]);

async function checkAxe(page, name) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async (leaveArt) => {
    const context = leaveArt ? { include: [["html"]], exclude: [["pre [role=img]"]] } : document;
    const results = await window.axe.run(context);
    return results.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id} (${v.impact}): ${v.help}: ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`);
  }, artInColour.has(name));
  if (result.length > 0) fail(name, `axe-core finds:\n  ${result.join("\n  ")}`);
}

async function checkWidths(page, name, outdir) {
  for (const width of [320, 390, 768, 1280]) {
    const phone = width < 700;
    await page.setViewport({ width, height: phone ? 800 : 900, isMobile: phone, hasTouch: phone, deviceScaleFactor: 1 });
    await page.reload({ waitUntil: "load" });
    const fit = await page.evaluate(() => {
      const pre = document.querySelector("pre");
      // The screen's 80 columns, as wide as a line of 80 of its characters.
      const probe = document.createElement("span");
      probe.textContent = "x".repeat(80);
      pre.appendChild(probe);
      const columns = probe.getBoundingClientRect().width;
      probe.remove();
      const inner = pre.clientWidth - parseFloat(getComputedStyle(pre).paddingLeft) - parseFloat(getComputedStyle(pre).paddingRight);
      const small = [...document.querySelectorAll("a")]
        .filter((a) => getComputedStyle(a).display !== "none")
        .map((a) => ({ href: a.getAttribute("href"), height: a.getBoundingClientRect().height }))
        .filter((a) => a.height < 24 && !a.href.startsWith("#file-listing"));
      return {
        window: window.innerWidth,
        document: document.documentElement.scrollWidth,
        body: document.body.scrollWidth,
        font: parseFloat(getComputedStyle(pre).fontSize),
        columns,
        inner,
        small,
      };
    });
    if (fit.window !== width) fail(name, `the window lays the page out ${fit.window} pixels wide, not ${width}`);
    if (fit.document > fit.window || fit.body > fit.window) {
      fail(name, `at ${width} pixels the page is ${Math.max(fit.document, fit.body)} pixels wide`);
    }
    if (fit.columns > fit.inner + 0.5) fail(name, `at ${width} pixels 80 columns take ${fit.columns} of the screen's ${fit.inner} pixels`);
    if (width >= 1280 && fit.font !== 16) fail(name, `at ${width} pixels the screen's text is ${fit.font} pixels high, not 16`);
    if (fit.small.length > 0) fail(name, `at ${width} pixels links are lower than 24 pixels: ${JSON.stringify(fit.small)}`);
    await page.screenshot({ path: path.join(outdir, `${name}-${width}.png`) });
  }
  // The skip link shows where it has the focus, as high as a tap needs: the
  // page loaded afresh, so that the focus starts at its top whatever the
  // checks before left it on. The address loses the fragment that the index
  // links left in it: loaded with one, the page moves the focus's starting
  // point to that area once it has scrolled there, and that may come before
  // or after the Tab.
  await page.goto(page.url().split("#")[0], { waitUntil: "load" });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.keyboard.press("Tab");
  const skip = await page.evaluate(() => {
    const r = document.activeElement.getBoundingClientRect();
    return { href: document.activeElement.getAttribute("href"), top: r.top, height: r.height };
  });
  if (skip.href !== "#file-listing" || skip.top < 0 || skip.height < 24) {
    fail(name, `the skip link with the focus is ${JSON.stringify(skip)}`);
  }
}

async function checkPrint(page, name, outdir) {
  // About the width of A4 paper inside its margins.
  await page.setViewport({ width: 700, height: 1000 });
  await page.emulateMediaType("print");
  const found = await page.evaluate(() => {
    const pre = document.querySelector("pre");
    const coloured = [...document.querySelectorAll("body *")]
      .filter((e) => e.checkVisibility())
      .map((e) => ({ colour: getComputedStyle(e).color, background: getComputedStyle(e).backgroundColor }))
      .filter((c) => c.colour !== "rgb(0, 0, 0)" || !["rgba(0, 0, 0, 0)", "rgb(255, 255, 255)"].includes(c.background));
    return {
      page: getComputedStyle(document.documentElement).backgroundColor,
      pre: getComputedStyle(pre).backgroundColor,
      text: getComputedStyle(pre).color,
      coloured: coloured.length,
      cut: pre.scrollWidth > pre.clientWidth,
    };
  });
  await page.screenshot({ path: path.join(outdir, `${name}-print.png`) });
  await page.emulateMediaType(null);
  // The screen shows the page's white through it.
  const clear = ["rgba(0, 0, 0, 0)", "rgb(255, 255, 255)"];
  if (found.page !== "rgb(255, 255, 255)" || !clear.includes(found.pre) || found.text !== "rgb(0, 0, 0)") {
    fail(name, `printed, the page is ${found.text} on ${found.pre} (page ${found.page})`);
  }
  if (found.coloured > 0) fail(name, `printed, ${found.coloured} texts are not black on white`);
  if (found.cut) fail(name, "printed, the screen's lines are wider than the paper");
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
      await checkContrast(page, name);
      await checkStructure(page, name);
      await checkLinks(page, name);
      const links = await checkIndex(page, name, listing);
      await page.screenshot({ path: path.join(outdir, `${name}.png`) });
      await checkAxe(page, name);
      await checkPrint(page, name, outdir);
      await checkWidths(page, name, outdir);
      await page.close();
      console.log(`PASS ${name}: ${lines} lines as the listing, ${links} index links, legible, ` +
        "no wider than the window from 320 pixels up");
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
