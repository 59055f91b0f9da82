// The page in real browsers, driven by puppeteer-core: Debian's Chromium,
// headless, whose WebGL is SwiftShader, and Firefox ESR on the X display in
// $DISPLAY, whose WebGL is Mesa's llvmpipe (headless Firefox has none here).
// Each picture must equal the model's for that browser's WebGL, 0 pixels
// off; a picture that differs is kept as a PNG beside the model's in
// RESULTS. Every failure the page can meet must be said on the page, and the
// page may load nothing from outside its own folder.
//   node browser_test.mjs chromium|firefox PAGE_DIR WEB_PICTURE RESULTS
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';

const { PNG } = pngjs;

const [browserName, pageDir, webPicture, results] = process.argv.slice(2);
const browsers = {
  chromium: {
    rule: 'SwiftShader',
    launch: {
      executablePath: '/usr/bin/chromium',
      headless: true,
      // SwiftShader by name, not by fallback, which Chromium is retiring;
      // no sandbox for root, which Chromium's sandbox refuses.
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
    },
  },
  firefox: {
    // Mesa 22's llvmpipe: ties away from zero.
    rule: 'llvmpipe, offscreen',
    launch: { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false },
  },
};
const browserSetup = browsers[browserName];
if (!browserSetup || !pageDir || !webPicture || !results) {
  console.error('usage: node browser_test.mjs chromium|firefox PAGE_DIR WEB_PICTURE RESULTS');
  process.exit(2);
}
mkdirSync(results, { recursive: true });

// The first frame computes the picture: a few seconds on a loaded machine.
const frameTimeout = 120_000;
// The window tests' sizes, and a phone's viewport.
const sizes = [[800, 800], [1001, 1001], [1002, 1002], [1920, 1080], [3001, 300], [300, 3001],
  [5001, 200], [3840, 2160], [390, 844]];

// A PNG as raw RGB, rows from the top, and raw RGB as PNG.
function decodePng(file) {
  const { width, height, data } = PNG.sync.read(file);
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    data.copy(rgb, i, j, j + 3);
  }
  return { width, height, rgb };
}
function encodePng({ width, height, rgb }) {
  const png = new PNG({ width, height });
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    rgb.copy(png.data, j, i, i + 3);
    png.data[j + 3] = 255;
  }
  return PNG.sync.write(png);
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${browserName}: ${what}`);
  if (!ok) {
    failures += 1;
  }
}

// A static server for the page's folder, on a port of its own.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
const root = path.resolve(pageDir);
const server = createServer((request, response) => {
  const wanted = path.join(root, path.normalize(decodeURIComponent(new URL(request.url, 'http://page').pathname)));
  const file = wanted.endsWith(path.sep) ? path.join(wanted, 'index.html') : wanted;
  try {
    if (!file.startsWith(root + path.sep)) {
      throw new Error('outside the page');
    }
    const body = readFileSync(file);
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const frames = (page) => page.evaluate(() => Number(document.documentElement.dataset.frames || 0));

// Waits for a frame after the `seen` one drawn at the viewport's size in
// device pixels (a browser may resize in steps, each drawn), or for the page
// to fail.
async function nextFrame(page, seen) {
  const viewport = page.viewport();
  const size = `${Math.round(viewport.width * viewport.deviceScaleFactor)}x${Math.round(viewport.height * viewport.deviceScaleFactor)}`;
  await page.waitForFunction(
    (n, wanted) => {
      const root = document.documentElement;
      return (Number(root.dataset.frames || 0) > n && root.dataset.drawn === wanted) || root.dataset.state === 'failed';
    },
    { timeout: frameTimeout, polling: 50 }, seen, size);
  const failed = await page.evaluate(() => document.documentElement.dataset.state === 'failed'
    ? document.getElementById('message').textContent : '');
  if (failed) {
    throw new Error(`the page failed: ${failed}`);
  }
  return frames(page);
}

// The settled screenshot against the model.
async function comparePicture(page, name) {
  // The frame is done when WebGL has finished it: Firefox draws in a process
  // of its own, which can still be at the frame's last points when the page
  // has been told of it, and its screenshot then shows them missing.
  const framesBefore = await page.evaluate(() => {
    document.getElementById('drawing-area').getContext('webgl').finish();
    return document.documentElement.dataset.frames;
  });
  const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
  const framesAfter = await frames(page);
  check(String(framesAfter) === framesBefore, `${name}: no frame drawn during the screenshot (frames ${framesBefore}, then ${framesAfter})`);
  await judge(page, shot, name);
}

// A screenshot against the model; a difference keeps both pictures.
async function judge(page, shot, name) {
  const drawingArea = await page.evaluate(() => {
    const canvas = document.getElementById('drawing-area');
    return [canvas.width, canvas.height];
  });
  const label = `${name}: ${shot.width} x ${shot.height}`;
  check(drawingArea[0] === shot.width && drawingArea[1] === shot.height,
    `${label}: the drawing area is the viewport in device pixels (${drawingArea.join(' x ')})`);
  const stem = path.join(results, `${browserName}-${name}-${shot.width}x${shot.height}`);
  writeFileSync(`${stem}.rgb`, shot.rgb);
  let said = '';
  let matched = true;
  try {
    said = execFileSync(webPicture, [browserSetup.rule, String(shot.width), String(shot.height), `${stem}.rgb`,
      `${stem}-model.rgb`], { encoding: 'utf8' });
  } catch (error) {
    said = `${error.stdout || ''}${error.stderr || ''}`;
    matched = false;
  }
  if (!matched) {
    writeFileSync(`${stem}.png`, encodePng(shot));
    const model = readFileSync(`${stem}-model.rgb`, { flag: 'a+' });
    if (model.length === shot.rgb.length) {
      writeFileSync(`${stem}-model.png`, encodePng({ width: shot.width, height: shot.height, rgb: model }));
    }
  }
  check(matched, `${label}: ${said.trim().split('\n').join('; ')}${matched ? '' : ` (kept: ${stem}.png)`}`);
}

// Runs one scenario in a page of its own; an exception fails that scenario
// only.
async function scenario(name, body) {
  const page = await browser.newPage();
  try {
    await body(page);
  } catch (error) {
    check(false, `${name}: ${error.message}`);
  } finally {
    await page.close();
  }
}

const browser = await puppeteer.launch(browserSetup.launch);
try {
  // The picture at every size: the first frame computes it, each resize
  // replays the kept list.
  await scenario('every size', async (page) => {
    const outside = [];
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(base) && !url.startsWith('data:')) {
        outside.push(url);
      }
    });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.setViewport({ width: sizes[0][0], height: sizes[0][1], deviceScaleFactor: 1 });
    await page.goto(base);
    let seen = await nextFrame(page, 0);
    check(await page.title() === 'Julia', `the page's title is "Julia" ("${await page.title()}")`);
    for (const [index, [width, height]] of sizes.entries()) {
      if (index > 0) {
        await page.setViewport({ width, height, deviceScaleFactor: 1 });
        seen = await nextFrame(page, seen);
      }
      await comparePicture(page, 'viewport');
    }
    const memory = await page.evaluate(() => window.Module.HEAP8.buffer.byteLength);
    console.log(`${browserName}: WebAssembly memory after ${seen} frames: ${(memory / 2 ** 20).toFixed(0)} MiB`);
    check(outside.length === 0, `nothing loaded from outside the page's folder${outside.length ? `: ${outside.join(', ')}` : ''}`);
    check(errors.length === 0, `no error in the page${errors.length ? `: ${errors.join('; ')}` : ''}`);
  });

  // A dragged window edge: 50 sizes one after another, as fast as the
  // driver takes them, no frame waited for. Chromium's takes each without
  // waiting for the one before (50 in about 0.3 s); Firefox's, which never
  // answered such a burst, one after another (about 7 s). The last,
  // 800 x 800, which none of the others is, must end on the right picture,
  // with no error.
  await scenario('storm of sizes', async (page) => {
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    const seen = await nextFrame(page, 0);
    const started = Date.now();
    const storm = Array.from({ length: 49 },
      (_, step) => ({ width: 400 + ((step * 37) % 900), height: 300 + ((step * 53) % 700), deviceScaleFactor: 1 }));
    storm.push({ width: 800, height: 800, deviceScaleFactor: 1 });
    if (browserName === 'chromium') {
      await Promise.all(storm.map((viewport) => page.setViewport(viewport)));
    } else {
      for (const viewport of storm) {
        await page.setViewport(viewport);
      }
    }
    check(page.viewport().width === 800 && page.viewport().height === 800,
      `the storm's last size is the one in force (${page.viewport().width} x ${page.viewport().height})`);
    const sent = Date.now() - started;
    const drawn = await nextFrame(page, seen);
    console.log(`${browserName}: 50 sizes sent in ${sent} ms; ${drawn - seen} frames drawn until the last size's`);
    await comparePicture(page, 'storm-last');
    check(errors.length === 0, `no error in the page in the storm of sizes${errors.length ? `: ${errors.join('; ')}` : ''}`);
  });

  // A high-density display, then another devicePixelRatio at the same CSS
  // size: the drawing area follows the device pixels, and the picture is
  // drawn again.
  await scenario('devicePixelRatio', async (page) => {
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3 });
    await page.goto(base);
    const seen = await nextFrame(page, 0);
    await comparePicture(page, 'ratio-3');
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
    // Headless Chromium tells the page of the new ratio with the next frame
    // it renders, which nothing asks for here but a screenshot.
    await page.screenshot();
    await nextFrame(page, seen);
    await comparePicture(page, 'ratio-2');
  });

  // Another tab in front, then this one again: drawn once more, the same.
  await scenario('tab shown again', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    const seen = await nextFrame(page, 0);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: frameTimeout });
    await page.bringToFront();
    await other.close();
    await nextFrame(page, seen);
    await comparePicture(page, 'shown-again');
  });

  // A person switching tabs: this one behind another for a while, then
  // back, after pauses of several lengths. Firefox may paint the tab in the
  // middle of the frame drawn as it comes back; the picture on screen must be
  // whole as soon as the frame is drawn, and still a while later, when no
  // frame is asked for any more.
  const pauses = [150, 250, 350, 450, 550];
  const rounds = Number(process.env.JULIA_WEB_TAB_ROUNDS || 10);
  await scenario('tab returns', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    let seen = await nextFrame(page, 0);
    const shot = async () => decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    for (let round = 0; round < rounds; round += 1) {
      for (const pause of pauses) {
        const other = await browser.newPage();
        await other.bringToFront();
        await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: frameTimeout });
        await new Promise((resolve) => setTimeout(resolve, pause));
        await page.bringToFront();
        await other.close();
        seen = await nextFrame(page, seen);
        await judge(page, await shot(), `back-after-${pause}ms-${round + 1}-at-once`);
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await judge(page, await shot(), `back-after-${pause}ms-${round + 1}-later`);
      }
    }
  });

  await scenario('opened from disk', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(pathToFileURL(path.join(root, 'index.html')).href);
    await nextFrame(page, 0);
    await comparePicture(page, 'file');
  });

  // What keeps the page from drawing, said on the page.
  const refusals = [
    ['WebGL off', () => { HTMLCanvasElement.prototype.getContext = () => null; }, /WebGL/],
    ['no WebAssembly', () => { delete globalThis.WebAssembly; }, /WebAssembly/],
    ['memory refused', () => {
      WebAssembly.Memory.prototype.grow = () => { throw new RangeError('WebAssembly.Memory.grow(): refused'); };
    }, /memory/],
  ];
  for (const [name, refuse, sentence] of refusals) {
    await scenario(name, async (page) => {
      await page.evaluateOnNewDocument(refuse);
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(base);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'failed', { timeout: frameTimeout });
      const shown = await page.evaluate(() => document.body.innerText.trim());
      check(sentence.test(shown) && await frames(page) === 0, `${name}: the page says "${shown}"`);
    });
  }
  // WebGL taken away after the first frame: said on the page.
  await scenario('WebGL lost', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    await nextFrame(page, 0);
    await page.evaluate(() => document.getElementById('drawing-area').getContext('webgl')
      .getExtension('WEBGL_lose_context').loseContext());
    await page.waitForFunction(() => document.documentElement.dataset.state === 'failed', { timeout: frameTimeout });
    const shown = await page.evaluate(() => document.body.innerText.trim());
    check(/WebGL away/.test(shown), `WebGL lost after the first frame: the page says "${shown}"`);
  });
  if (browserName === 'chromium') {
    await scenario('JavaScript off', async (page) => {
      await page.setJavaScriptEnabled(false);
      await page.goto(base);
      const shown = await page.evaluate(() => document.body.innerText.trim());
      check(/JavaScript/.test(shown), `JavaScript off: the page says "${shown}"`);
    });
  }
} finally {
  await browser.close();
}

// Firefox's WebDriver BiDi cannot turn scripts off for one page: a browser
// of its own with JavaScript off.
if (browserName === 'firefox') {
  const noScript = await puppeteer.launch({
    ...browserSetup.launch, extraPrefsFirefox: { 'javascript.enabled': false },
  });
  try {
    const page = await noScript.newPage();
    await page.goto(base);
    const shown = await page.evaluate(() => document.body.innerText.trim());
    check(/JavaScript/.test(shown), `JavaScript off: the page says "${shown}"`);
  } catch (error) {
    check(false, `JavaScript off: ${error.message}`);
  } finally {
    await noScript.close();
  }
}
server.close();
console.log(`${browserName}: ${failures ? `${failures} checks FAILED` : 'every check passed'}`);
process.exit(failures ? 1 : 0);
