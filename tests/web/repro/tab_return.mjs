// Puts a page's tab behind another for a pause and brings it back, TRIES
// times, pauses taken in turn from PAUSES (ms). After each return: the
// screenshot as soon as data-frames grows, and again 1.5 s later, each
// compared with REFERENCE (raw RGB of the page's right picture, 800 x 800);
// for the repro page also the stripes its frame found missing in its task.
//   node tab_return.mjs chromium|firefox URL REFERENCE.rgb|- TRIES PAUSES [PREFS_JSON]
import { readFileSync, writeFileSync } from 'node:fs';
import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';

const [name, url, referencePath, triesText, pausesText, prefsText] = process.argv.slice(2);
const tries = Number(triesText);
const pauses = pausesText.split(',').map(Number);
const launch = name === 'chromium'
  ? { executablePath: '/usr/bin/chromium', headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])] }
  : { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false,
    extraPrefsFirefox: prefsText ? JSON.parse(prefsText) : {} };
const browser = await puppeteer.launch(launch);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const frames = (page) => page.evaluate(() => Number(document.documentElement.dataset.frames || 0));
// A screenshot as raw RGB, rows from the top.
const shoot = async (page) => {
  const { data } = pngjs.PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
  return { rgb: Buffer.from(data.filter((_, i) => i % 4 !== 3)) };
};
let reference = referencePath === '-' ? null : readFileSync(referencePath);
const off = (shot) => {
  let n = 0;
  for (let i = 0; i < shot.rgb.length; i += 3) {
    if (shot.rgb[i] !== reference[i] || shot.rgb[i + 1] !== reference[i + 1] || shot.rgb[i + 2] !== reference[i + 2]) n += 1;
  }
  return n;
};
let failed = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
  await page.goto(url);
  await page.waitForFunction(() => Number(document.documentElement.dataset.frames || 0) > 0, { timeout: 120_000, polling: 50 });
  await sleep(1500);
  const first = await shoot(page);
  if (!reference) {
    reference = first.rgb;
    writeFileSync(`/tmp/tab-return-${name}-reference.rgb`, reference);
  }
  console.log(`${name}: first frame settled: ${off(first)} px off`);
  for (let t = 0; t < tries; t++) {
    const pause = pauses[t % pauses.length];
    const seen = await frames(page);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 30_000 });
    await sleep(pause);
    await page.bringToFront();
    await other.close();
    await page.waitForFunction((n) => Number(document.documentElement.dataset.frames || 0) > n,
      { timeout: 120_000, polling: 10 }, seen);
    const soon = off(await shoot(page));
    const missing = await page.evaluate(() => document.documentElement.dataset.missing ?? '');
    const longest = await page.evaluate(() => document.documentElement.dataset.longest ?? '');
    await sleep(1500);
    const later = off(await shoot(page));
    const bad = soon > 0 || later > 0 || missing !== '';
    failed += bad ? 1 : 0;
    console.log(`${name} try ${t} pause ${pause}: ${soon} px off at once, ${later} px 1.5 s later` +
      `${missing !== '' ? `, runs missing in the frame's task: ${missing}` : ''}${longest ? ` (longest ${longest})` : ''}${bad ? ' BAD' : ''}`);
    if (bad) writeFileSync(`/tmp/tab-return-${name}-bad-${t}.txt`, `${soon} ${later} ${missing}`);
  }
} finally {
  await browser.close();
}
console.log(`${name} ${url}: ${failed} of ${tries} returns wrong`);
