// The web page's benchmark: the time from navigation start to the picture on
// screen, and from a resize to the picture drawn again, in Chromium and
// Firefox, against the desktop viewer's time from process start to its
// picture on screen and its redraw after the same resize, measured in the
// same run, interleaved, and reported as medians and ratios. Both sides watch
// a pixel of the picture's blue field until it is blue on screen (the
// browsers' screenshots of it, the window's pixel on the desktop). The
// browsers are started once; each run is a new tab. Where the page's time
// goes comes from its own marks (page.js). A screenshot takes tens of
// milliseconds where the desktop's read of its pixel takes less than one, so
// the time one screenshot of the settled page takes is given beside the
// browsers' times: it is how late a picture may be seen.
//   node bench.mjs PAGE_DIR FIRST_PICTURE VIEWER [RUNS]
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';

const [pageDir, firstPicture, viewer, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
if (!pageDir || !firstPicture || !viewer || !(runs > 0)) {
  console.error('usage: node bench.mjs PAGE_DIR FIRST_PICTURE VIEWER [RUNS]');
  process.exit(2);
}
const url = pathToFileURL(path.join(path.resolve(pageDir), 'index.html')).href;
const browsers = {
  chromium: await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  }),
  firefox: await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false }),
};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const isBlue = async (page, x, y) => {
  const { data } = pngjs.PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png', clip: { x, y, width: 1, height: 1 } })));
  return data[0] === 0 && data[1] === 0 && data[2] === 255;
};

// Polls the screen's pixel at (x, y) until it is blue, as the desktop side
// polls its window: the time it was seen, in ms since the epoch.
async function whenBlue(page, x, y) {
  const deadline = Date.now() + 120_000;
  while (Date.now() < deadline) {
    if (await isBlue(page, x, y)) {
      return Date.now();
    }
  }
  throw new Error(`no blue at ${x}, ${y} within two minutes`);
}

// One load of the page at 800 x 800, then a resize to 1000 x 800, the
// picture's blue field watched on screen at its top right: times in ms from
// navigation start, and of the redraw from the resize.
async function pageRun(browser) {
  const page = await browser.newPage();
  try {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    const shownAt = await whenBlue(page, 790, 10);
    const origin = await page.evaluate(() => performance.timeOrigin);
    const resizedAt = Date.now();
    await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
    const redrawnAt = await whenBlue(page, 990, 10);
    const marks = Object.fromEntries(await page.evaluate(
      () => performance.getEntriesByType('mark').map((mark) => [mark.name, mark.startTime])));
    const memory = await page.evaluate(() => window.Module.HEAP8.buffer.byteLength);
    const shotStarted = Date.now();
    await isBlue(page, 990, 10);
    return {
      shot: Date.now() - shotStarted,
      script: marks['julia-page-script'],
      started: marks['julia-program-started'],
      drawn: marks['julia-frame-drawn-1'],
      shown: shownAt - origin,
      redraw: redrawnAt - resizedAt,
      memory,
    };
  } finally {
    await page.close();
  }
}

const desktop = { first: [], redraw: [] };
const pages = { chromium: [], firefox: [] };
try {
  for (let run = 0; run < runs; ++run) {
    const [, first, , redraw] = execFileSync(firstPicture, [viewer, '1'], { encoding: 'utf8' }).trim().split(' ');
    desktop.first.push(Number(first));
    desktop.redraw.push(Number(redraw));
    for (const name of Object.keys(browsers)) {
      pages[name].push(await pageRun(browsers[name]));
    }
  }
} finally {
  await Promise.all(Object.values(browsers).map((browser) => browser.close()));
}

const ms = (value) => `${Math.round(value)} ms`;
const desktopFirst = median(desktop.first);
const desktopRedraw = median(desktop.redraw);
console.log(`medians of ${runs} runs, interleaved`);
console.log(`desktop: process start to picture on screen ${ms(desktopFirst)}; redraw after a resize ${ms(desktopRedraw)}`);
const limits = { chromium: 3, firefox: 2 };
for (const [name, results] of Object.entries(pages)) {
  const of = (key) => median(results.map((result) => result[key]));
  const shown = of('shown');
  const redraw = of('redraw');
  console.log(`${name}: navigation start to picture on screen ${ms(shown)}, ${(shown / desktopFirst).toFixed(2)} x the desktop's`
    + ` (at most ${limits[name]} x asked); redraw after a resize ${ms(redraw)}, ${(redraw / desktopRedraw).toFixed(2)} x`
    + ' the desktop\'s (at most 2 x asked)');
  console.log(`  where the time goes: page script running at ${ms(of('script'))}; program started (WebAssembly`
    + ` compiled, main run) at ${ms(of('started'))}; first frame computed and drawn at ${ms(of('drawn'))};`
    + ` shown at ${ms(shown)}; WebAssembly memory ${Math.round(of('memory') / 2 ** 20)} MiB; one screenshot of the`
    + ` settled page takes ${ms(of('shot'))}`);
}
