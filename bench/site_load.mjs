// How long the machine's Chromium takes to load a site's pages, to their
// load event: index.html and the first area page of each of two sites,
// alternately, five times each; prints the fastest of each in milliseconds,
// one line a page: "SITE PAGE MS".
//
//   node site_load.mjs CHROMIUM SITE-DIR SITE-DIR
import fs from "node:fs";
import path from "node:path";
import process from "node:process";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const [chromium, ...sites] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ["--no-sandbox"] });
const pages = [];
for (const site of sites) {
  const index = JSON.parse(fs.readFileSync(path.join(site, "index.json"), "utf8"));
  const area = index.areas.find((a) => a.pages);
  pages.push([site, "index.html"], [site, area.pages[0].replace(/\.json$/, ".html")]);
}
const fastest = new Map();
for (let round = 0; round < 5; ++round) {
  for (const [site, page] of pages) {
    const tab = await browser.newPage();
    const start = performance.now();
    await tab.goto(pathToFileURL(path.join(site, page)).href, { waitUntil: "load" });
    const ms = performance.now() - start;
    await tab.close();
    const key = `${site} ${page}`;
    fastest.set(key, Math.min(fastest.get(key) ?? Infinity, ms));
  }
}
await browser.close();
for (const [key, ms] of fastest) console.log(`${key} ${ms.toFixed(1)}`);
