// The page in real browsers: Debian's Chromium, headless, whose WebGL is
// SwiftShader, and Firefox ESR on the X display in $DISPLAY, whose WebGL is
// Mesa's llvmpipe (headless Firefox has none here), both driven by
// puppeteer-core; and WebKit, WebKitGTK's MiniBrowser on that display, whose
// WebGL is llvmpipe too, driven over WebDriver (webkit.mjs).
// Each picture must equal the model's for that browser's WebGL, 0 pixels
// off; a picture that differs is kept as a PNG beside the model's in
// RESULTS. Every failure the page can meet must be said on the page, and the
// page may load nothing from outside its own folder. Served over HTTP, the
// page is installable, opens again without a network, and a new release
// replaces it whole; axe-core finds no violation on it.
//   node browser_test.mjs chromium|firefox|webkit PAGE_DIR WEB_PICTURE RESULTS
//   node browser_test.mjs chromium|firefox|webkit --list
// The checks come in parts (the split below), each run in a browser of its
// own: JULIA_WEB_PART=K/N runs part K of the browser's N, all of them
// without it. --list prints each scenario with its part ("K<tab>NAME"), and
// each scenario run says so ("ran: BROWSER: part K of N: NAME in S s").
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';
import { launchOptions } from './browsers.mjs';
import * as webkit from './webkit.mjs';

const { PNG } = pngjs;
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const [browserName, pageDir, webPicture, results] = process.argv.slice(2);

// Every scenario of each browser in one part of its split, the parts about
// equal in the times measured (docs/web.md; each part says its own), and
// the 50 tab returns in shares of rounds, one share to a part. Share K of S
// takes rounds floor((K - 1) R / S) + 1 to floor(K R / S) of the R.
const refusalNames = ['WebGL off', 'no WebAssembly', 'memory refused'];
const readerNames = ['de-DE, en', 'ar', 'en-GB, de', 'tlh, x-none', 'zh-TW, fr-CA'].map((told) => `reader of ${told}`);
const firstFrameNames = ['at its clear', 'at its 8th run of points']
  .map((when) => `WebGL lost in the first frame, ${when}`);
const splits = {
  chromium: [
    ['every size', 'storm of sizes', 'devicePixelRatio', 'printed', 'a drawing area above the GPU\'s limit',
      'tab shown again', 'tab returns, share 1 of 2', 'offline', 'a new release', 'opened from disk'],
    [...refusalNames, ...readerNames, 'tab returns, share 2 of 2', 'WebGL lost and given back', 'GPU process crashed',
      ...firstFrameNames, 'WebGL never given back', 'JavaScript off'],
  ],
  firefox: [
    ['every size', 'storm of sizes', 'devicePixelRatio', 'printed', 'tab shown again', 'tab returns, share 1 of 2',
      'offline', 'a new release', 'opened from disk'],
    [...refusalNames, ...readerNames, 'tab returns, share 2 of 2', 'WebGL lost and given back', ...firstFrameNames,
      'WebGL never given back', 'JavaScript off'],
  ],
  webkit: [
    ['every size', 'storm of sizes', 'devicePixelRatio 3', 'devicePixelRatio 2', 'printed', 'tab shown again',
      'tab returns, share 1 of 3'],
    ['tab returns, share 2 of 3', 'offline', 'a new release', 'opened from disk', ...refusalNames, ...readerNames,
      'WebGL never given back'],
    ['tab returns, share 3 of 3', 'WebGL lost and given back', ...firstFrameNames, 'JavaScript off'],
  ],
};
const split = splits[browserName];
if (split && pageDir === '--list') {
  for (const [index, names] of split.entries()) {
    for (const name of names) {
      console.log(`${index + 1}\t${name}`);
    }
  }
  process.exit(0);
}
const partOf = new Map(split ? split.flatMap((names, index) => names.map((name) => [name, index + 1])) : []);
const runStarted = Date.now();
if (split && partOf.size !== split.flat().length) {
  console.error(`${browserName}: a scenario named twice in its split`);
  process.exit(2);
}
const partSaid = process.env.JULIA_WEB_PART;
const [part, parts] = partSaid ? (partSaid.match(/^(\d+)\/(\d+)$/) || [0, -1, -1]).slice(1).map(Number)
  : [0, split?.length];
if (split && partSaid && !(parts === split.length && part >= 1 && part <= parts)) {
  console.error(`JULIA_WEB_PART: K/N, N being the ${split.length} parts of ${browserName}'s split, not '${partSaid}'`);
  process.exit(2);
}
// Each browser's rule in the picture model.
const browsers = {
  chromium: { rule: 'SwiftShader', launch: launchOptions.chromium },
  // Mesa 22's llvmpipe: ties away from zero.
  firefox: { rule: 'llvmpipe, offscreen', launch: launchOptions.firefox },
  webkit: {
    // Its web process draws with Mesa's swrast_dri, llvmpipe, through EGL,
    // into a buffer of WebKit's own, as Firefox's does.
    rule: 'llvmpipe, offscreen',
  },
};
const browserSetup = browsers[browserName];
if (!browserSetup || !pageDir || !webPicture || !results) {
  console.error('usage: node browser_test.mjs chromium|firefox|webkit PAGE_DIR WEB_PICTURE RESULTS | --list');
  process.exit(2);
}
mkdirSync(results, { recursive: true });

// The first frame computes the picture: a few seconds on a loaded machine.
const frameTimeout = 120_000;
// WebGL given back, the kept picture is drawn again, as after a resize: at
// most 386 ms seen, the three browsers at once on 2 processors.
const restoreBound = 5_000;
// How long the page waits for WebGL while shown (page.js), and how late it
// may say that it has waited in vain.
const lostFor = 10_000;
const failBound = 2_000;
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

// Whether the scenario `name` is of the part run; one that the split lacks
// is run in no part, and fails in each.
function inPart(name) {
  if (!partOf.has(name)) {
    check(false, `${name}: a scenario in no part of ${browserName}'s split`);
    return false;
  }
  return !part || partOf.get(name) === part;
}
let scenariosRun = 0;

// A static server for a page's folder, on a port, so an origin, of its own;
// folder() says which folder at each request, as a site replaced by a new
// release. close() takes the network away.
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
async function serve(folder) {
  const server = createServer((request, response) => {
    const root = folder();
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
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      server.close();
      server.closeAllConnections();
    },
  };
}
const root = path.resolve(pageDir);
const site = await serve(() => root);
const { base } = site;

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
  return judge(page, shot, name);
}

// A screenshot against the model; a difference keeps both pictures.
async function judge(page, shot, name) {
  const drawingArea = await page.evaluate(() => {
    const canvas = document.getElementById('drawing-area');
    return [canvas.width, canvas.height];
  });
  check(drawingArea[0] === shot.width && drawingArea[1] === shot.height,
    `${name}: ${shot.width} x ${shot.height}: the drawing area is the viewport in device pixels (${drawingArea.join(' x ')})`);
  return compare(shot, name);
}
// The picture check (web_picture), one process for the run: it makes the
// model's picture once for each size, where a process for each picture
// made it again each time. ask() sends one request and gives its answer,
// the lines before "status N", and N.
const pictureCheck = (() => {
  let child = null;
  let buffered = '';
  let waiting = null;
  let queue = Promise.resolve();
  const start = () => {
    const own = spawn(webPicture, [browserSetup.rule], { stdio: ['pipe', 'pipe', 'inherit'] });
    child = own;
    own.stdout.setEncoding('utf8');
    own.stdout.on('data', (text) => {
      buffered += text;
      const end = buffered.match(/^status (\d+)\n/m);
      if (end && waiting) {
        const said = buffered.slice(0, end.index);
        buffered = buffered.slice(end.index + end[0].length);
        const answered = waiting;
        waiting = null;
        answered({ said, status: Number(end[1]) });
      }
    });
    // A process that ended, or could not start, fails the request it had.
    const ended = (why) => {
      if (child !== own) {
        return;
      }
      child = null;
      if (waiting) {
        const answered = waiting;
        waiting = null;
        answered({ said: `${buffered}${webPicture} ${why} before its answer`, status: 2 });
      }
      buffered = '';
    };
    own.on('exit', (code, signal) => ended(`ended (${signal || code})`));
    own.on('error', (error) => ended(`failed (${error.message})`));
    own.stdin.on('error', () => {});
  };
  return {
    ask(fields) {
      const asked = queue.then(() => new Promise((resolve) => {
        if (!child) {
          start();
        }
        waiting = resolve;
        child.stdin.write(`${fields.join('\t')}\n`);
      }));
      queue = asked;
      return asked;
    },
  };
})();

// A picture against the model's at its size, and the model's picture
// returned: the picture itself when it matched; when it did not, the model
// as web_picture left it in RESULTS, STEM-model.rgb, both kept as PNGs.
// Neither raw copy stays once it matched: a run's passing pictures filled
// 1.7 GB, their models 1 GB.
async function compare(shot, name) {
  const label = `${name}: ${shot.width} x ${shot.height}`;
  const stem = path.join(results, `${browserName}-${name}-${shot.width}x${shot.height}`);
  writeFileSync(`${stem}.rgb`, shot.rgb);
  const { said, status } = await pictureCheck.ask([shot.width, shot.height, `${stem}.rgb`, `${stem}-model.rgb`]);
  const matched = status === 0;
  let model = shot.rgb;
  if (matched) {
    rmSync(`${stem}.rgb`);
  } else {
    writeFileSync(`${stem}.png`, encodePng(shot));
    model = readFileSync(`${stem}-model.rgb`, { flag: 'a+' });
    if (model.length === shot.rgb.length) {
      writeFileSync(`${stem}-model.png`, encodePng({ width: shot.width, height: shot.height, rgb: model }));
    }
  }
  check(matched, `${label}: ${said.trim().split('\n').join('; ')}${matched ? '' : ` (kept: ${stem}.png)`}`);
  return { width: shot.width, height: shot.height, rgb: model };
}

// A canvas of the page read as Save image as, Copy image and a share read
// it (toBlob), once the frame on screen has been handed to the compositor
// (two animation frames later): a drawing buffer not kept reads black then.
// Null for a canvas that is not there or has no size.
async function readCanvas(page, id) {
  const png = await page.evaluate(async (which) => {
    const canvas = document.getElementById(which);
    if (!canvas || !canvas.width || !canvas.height) {
      return null;
    }
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    }
    return btoa(text);
  }, id);
  return png && decodePng(Buffer.from(png, 'base64'));
}

// Where a page's picture lies on a page rendered from PDF: the box of its
// pixels that are not white, or null for a white page.
function pictureBox({ width, height, rgb }) {
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = 3 * (y * width + x);
      if (rgb[at] < 240 || rgb[at + 1] < 240 || rgb[at + 2] < 240) {
        [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x), Math.max(bottom, y)];
      }
    }
  }
  return right < 0 ? null : { left, top, width: right - left + 1, height: bottom - top + 1 };
}

// Whether the pixel of `image` at `at` lies, in some channel, more than
// `slack` outside the colours of `source`'s pixels in columns [left, right)
// and rows [top, bottom): a scaled picture, whatever the filter, lies within
// the pixels it was scaled from.
function outside(image, at, source, [left, right], [top, bottom], slack) {
  for (let c = 0; c < 3; c += 1) {
    let [low, high] = [255, 0];
    for (let y = top; y < bottom; y += 1) {
      for (let x = left; x < right; x += 1) {
        const value = source.rgb[3 * (y * source.width + x) + c];
        [low, high] = [Math.min(low, value), Math.max(high, value)];
      }
    }
    if (image.rgb[at + c] < low - slack || image.rgb[at + c] > high + slack) {
      return true;
    }
  }
  return false;
}

// The source pixels the pixel at `at` of `size` covers when `sourceSize`
// is scaled to `size`, and one more on each side.
const covered = (at, size, sourceSize) => [Math.max(0, Math.floor((at * sourceSize) / size) - 1),
  Math.min(sourceSize, Math.ceil(((at + 1) * sourceSize) / size) + 1)];

// The pixels of `box` in `page` that are not `model` scaled into it, in a
// printer's colours (a slack of 24); the box's outermost ring, blended with
// the paper, is left out.
function offModel(page, box, model) {
  let off = 0;
  for (let y = 1; y < box.height - 1; y += 1) {
    for (let x = 1; x < box.width - 1; x += 1) {
      const at = 3 * ((box.top + y) * page.width + box.left + x);
      off += outside(page, at, model, covered(x, box.width, model.width), covered(y, box.height, model.height), 24);
    }
  }
  return off;
}

// The pixels of a screenshot that are not the drawing buffer read back
// (`source`) stretched over the whole of it.
function offStretched(shot, source) {
  let off = 0;
  for (let y = 0; y < shot.height; y += 1) {
    for (let x = 0; x < shot.width; x += 1) {
      off += outside(shot, 3 * (y * shot.width + x), source, covered(x, shot.width, source.width),
        covered(y, shot.height, source.height), 2);
    }
  }
  return off;
}

// axe-core's rules on the page as it is; and the page's message as a screen
// reader meets it: a live region, in the accessibility tree before anything
// is said in it (null otherwise), so that the sentence is announced when it
// appears.
async function accessible(page, name) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await globalThis.axe.run(document)).violations
    .map((violation) => `${violation.id} (${violation.nodes.map((node) => node.target.join(' ')).join(', ')})`));
  check(violations.length === 0, `${name}: axe-core finds no violation${violations.length ? `: ${violations.join('; ')}` : ''}`);
}
// A failed page's picture out of the accessibility tree, with its text
// alternative, which would tell of a picture that is not there.
const pictureGone = (page) => page.evaluate(
  () => getComputedStyle(document.getElementById('drawing-area')).display === 'none');
const liveMessage = (page) => page.evaluate(() => {
  const message = document.getElementById('message');
  const live = message.closest('[role=alert], [role=status], [aria-live=assertive], [aria-live=polite]');
  return live && !message.closest('[hidden]') && getComputedStyle(message).display !== 'none'
    ? message.textContent : null;
});

// Polls `probe` in the page until it returns something, through reloads
// (a probe that meets a page being replaced is tried again).
async function poll(page, probe, what) {
  const deadline = Date.now() + frameTimeout;
  while (Date.now() < deadline) {
    const seen = await page.evaluate(probe).catch(() => null);
    if (seen) {
      return seen;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${what}: not within ${frameTimeout / 1000} s`);
}
// Waits until the page is one that a service worker controls.
const controlled = (page) => poll(page, () => Boolean(navigator.serviceWorker.controller), 'a service worker in control');

// A browser of the kind checked, with options of its own: puppeteer's
// launch options, or WebKit's display scale and MiniBrowser's settings.
const launchBrowser = (options = {}) => (browserName === 'webkit'
  ? webkit.launch({ timeout: frameTimeout, ...options })
  : puppeteer.launch({ ...browserSetup.launch, ...options }));

// Runs one scenario in a page of its own, in `among` (the browser of the
// whole run unless another is given); an exception fails that scenario only.
async function scenario(name, body, among = browser) {
  if (!inPart(name)) {
    return;
  }
  const started = Date.now();
  let page = null;
  try {
    page = await among.newPage();
    await body(page);
  } catch (error) {
    check(false, `${name}: ${error.message}`);
  } finally {
    await page?.close();
  }
  scenariosRun += 1;
  const took = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`ran: ${browserName}: part ${partOf.get(name)} of ${parts}: ${name} in ${took} s`);
}
// The same in a browser launched for it alone.
async function scenarioIn(options, name, body) {
  if (!inPart(name)) {
    return;
  }
  let own = null;
  try {
    own = await launchBrowser(options);
    await scenario(name, body, own);
  } catch (error) {
    check(false, `${name}: ${error.message}`);
  } finally {
    await own?.close();
  }
}

// What the page loads from outside its folder, and the errors thrown in it:
// told as they come by puppeteer; in WebKit, read from the page's own
// record of what it loaded, and from its failure, into which it turns every
// error it does not catch.
function watch(page) {
  const elsewhere = (url) => !url.startsWith(base) && !url.startsWith('data:');
  const outside = [];
  const errors = [];
  if (page.on) {
    page.on('request', (request) => elsewhere(request.url()) && outside.push(request.url()));
    page.on('pageerror', (error) => errors.push(String(error)));
  }
  // A record that lacks the page's own program would show nothing.
  const recorded = async () => {
    const requested = await page.requested();
    return requested.some((url) => url.endsWith('/julia-viewer.js')) ? requested.filter(elsewhere)
      : [`(none known: the page's record of what it loaded lacks its program: ${requested.join(', ')})`];
  };
  return {
    outside: async () => (page.requested ? recorded() : outside),
    errors: async () => (page.on ? errors : page.evaluate(() => (document.documentElement.dataset.state === 'failed'
      ? [document.getElementById('message').textContent] : []))),
  };
}

// The page out of sight and back: another tab in front of it, then the page
// in front again; in WebKit, where WebDriver has no tabs, its window
// minimized, then restored. Returns what brings it back.
async function putBehind(page) {
  if (page.hide) {
    await page.hide();
    return () => page.show();
  }
  const other = await browser.newPage();
  await other.bringToFront();
  return async () => {
    await page.bringToFront();
    await other.close();
  };
}

// A scenario whose page runs `script` before its own scripts. WebDriver
// cannot run a script before the page's own, so WebKit is given it as a
// script of a copy of the page, loaded first, on a server of its own; body
// gets the page and the address to open.
async function withScriptFirst(script, name, body) {
  if (!inPart(name)) {
    return;
  }
  if (browserName !== 'webkit') {
    await scenario(name, async (page) => {
      await page.evaluateOnNewDocument(script);
      await body(page, base);
    });
    return;
  }
  const copy = mkdtempSync(path.join(tmpdir(), 'julia-first-'));
  cpSync(root, copy, { recursive: true });
  writeFileSync(path.join(copy, 'first.js'), `${script}\n`);
  const index = path.join(copy, 'index.html');
  writeFileSync(index, readFileSync(index, 'utf8').replace('<script src="page.js"', '<script src="first.js"></script>\n$&'));
  const own = await serve(() => copy);
  try {
    await scenario(name, (page) => body(page, own.base));
  } finally {
    own.close();
    rmSync(copy, { recursive: true, force: true });
  }
}

// With JavaScript off the page cannot tell its reader's language: the
// sentence is there in English and in every language of the page, each
// marked with its own (Arabic right to left).
const noScriptSentences = () => Array.from(document.querySelectorAll('.message'))
  .filter((element) => element.id !== 'message')
  .map((element) => ({ lang: element.lang, dir: element.dir, text: element.innerText.trim() }));
function checkNoScript(sentences) {
  const text = (lang) => sentences.find((sentence) => sentence.lang === lang)?.text || '';
  const said = sentences.map((sentence) => `${sentence.lang || 'en'}: ${sentence.text}`).join('; ');
  check(/^This page draws its picture with JavaScript/.test(sentences[0]?.text || '') && !sentences[0].lang,
    `JavaScript off: the page says, first, "${sentences[0]?.text}"`);
  check(/mit JavaScript/.test(text('de')) && /JavaScript/.test(text('ar'))
    && sentences.find((sentence) => sentence.lang === 'ar')?.dir === 'rtl',
  `JavaScript off: the sentence in German and, right to left, in Arabic too (${said})`);
}

const browser = await launchBrowser();
try {
  // The picture at every size: the first frame computes it, each resize
  // replays the kept list.
  await scenario('every size', async (page) => {
    const seenInPage = watch(page);
    await page.setViewport({ width: sizes[0][0], height: sizes[0][1], deviceScaleFactor: 1 });
    await page.goto(base);
    let seen = await nextFrame(page, 0);
    check(await page.title() === 'Julia', `the page's title is "Julia" ("${await page.title()}")`);
    await accessible(page, 'the picture');
    const alternative = await page.evaluate(() => {
      const canvas = document.getElementById('drawing-area');
      return canvas.getAttribute('role') === 'img' ? canvas.getAttribute('aria-label') : '';
    });
    check(/escape-time picture/.test(alternative) && /blue/.test(alternative) && /black/.test(alternative),
      `the picture's text alternative says what it shows: "${alternative}"`);
    check(await liveMessage(page) === '', 'the page\'s message is an empty live region while the picture is shown');
    for (const [index, [width, height]] of sizes.entries()) {
      if (index > 0) {
        await page.setViewport({ width, height, deviceScaleFactor: 1 });
        seen = await nextFrame(page, seen);
      }
      await comparePicture(page, 'viewport');
      await judge(page, await readCanvas(page, 'drawing-area'), 'read-back');
    }
    const memory = await page.evaluate(() => window.Module.HEAP8.buffer.byteLength);
    console.log(`${browserName}: WebAssembly memory after ${seen} frames: ${(memory / 2 ** 20).toFixed(0)} MiB`);
    const outside = await seenInPage.outside();
    check(outside.length === 0, `nothing loaded from outside the page's folder${outside.length ? `: ${outside.join(', ')}` : ''}`);
    const errors = await seenInPage.errors();
    check(errors.length === 0, `no error in the page${errors.length ? `: ${errors.join('; ')}` : ''}`);
  });

  // A dragged window edge: 50 sizes one after another, as fast as the
  // driver takes them, no frame waited for. Chromium's takes each without
  // waiting for the one before (50 in about 0.3 s); Firefox's, which never
  // answered such a burst, and WebKit's one after another. The last,
  // 800 x 800, which none of the others is, must end on the right picture,
  // with no error.
  await scenario('storm of sizes', async (page) => {
    const seenInPage = watch(page);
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
        await (page.sendSize ? page.sendSize(viewport) : page.setViewport(viewport));
      }
    }
    const sent = Date.now() - started;
    // A burst that the browser takes whole before it renders again ends at
    // the size the page already had: the page is then told of no change and
    // rightly draws nothing more. So the page first gets a few rendering
    // steps, each of which tells it of a new size and, in the next, draws it;
    // then the last frame drawn must be at the last size.
    await page.evaluate(() => new Promise((resolve) => {
      let steps = 5;
      const step = () => (--steps > 0 ? requestAnimationFrame(step) : resolve());
      requestAnimationFrame(step);
    }));
    await page.waitForFunction(() => document.documentElement.dataset.drawn === '800x800'
      || document.documentElement.dataset.state === 'failed', { timeout: frameTimeout, polling: 50 });
    const lastSize = await page.evaluate(() => `${window.innerWidth} x ${window.innerHeight}`);
    check(lastSize === '800 x 800', `the storm's last size is the one in force (${lastSize})`);
    console.log(`${browserName}: 50 sizes sent in ${sent} ms; ${(await frames(page)) - seen} frames drawn after them`);
    await comparePicture(page, 'storm-last');
    const errors = await seenInPage.errors();
    check(errors.length === 0, `no error in the page in the storm of sizes${errors.length ? `: ${errors.join('; ')}` : ''}`);
  });

  // A high-density display, then another devicePixelRatio at the same CSS
  // size: the drawing area follows the device pixels, and the picture is
  // drawn again. WebKit's ratio is its display's scale, one browser each.
  if (browserName === 'webkit') {
    for (const scale of [3, 2]) {
      await scenarioIn({ scale }, `devicePixelRatio ${scale}`, async (page) => {
        await page.setViewport({ width: 390, height: 844, deviceScaleFactor: scale });
        await page.goto(base);
        await nextFrame(page, 0);
        await comparePicture(page, `ratio-${scale}`);
      });
    }
  } else {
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
  }

  // Printed: the picture square, whole, as large as the page area allows,
  // centred, on white, on one page, whatever the screen's shape (1920 x
  // 1080 here), for A4 and Letter, portrait and landscape, with and without
  // background graphics; a label and a strip, sizes the page does not
  // foresee, give one page with the whole picture or a white one. Each PDF
  // is turned into a picture by poppler's pdftoppm, at about 600 pixels on
  // its longer side, and held against the model's at 1000 x 1000. Laid out
  // for paper, the drawing area is out of the layout, of no size: the page
  // draws nothing for it, and the screen is the same after printing.
  // WebDriver has no print command for WebKit: there, and in the others,
  // the printed picture itself is checked, drawn by the page's beforeprint.
  const margin = 0.4;
  const printSetups = [
    ['A4 portrait, no background', { format: 'A4' }],
    ['A4 landscape, with background', { format: 'A4', landscape: true, printBackground: true }],
    ['Letter portrait, with background', { format: 'Letter', printBackground: true }],
    ['Letter landscape, no background', { format: 'Letter', landscape: true }],
    ['a 2 x 1 inch label', { width: '2in', height: '1in' }, 0.1],
    ['a 3 x 11 inch strip', { width: '3in', height: '11in', printBackground: true }, 0],
  ];
  await scenario('printed', async (page) => {
    const seenInPage = watch(page);
    await page.setViewport({ width: 1000, height: 1000, deviceScaleFactor: 1 });
    await page.goto(base);
    let seen = await nextFrame(page, 0);
    const model = await comparePicture(page, 'before-printing');
    await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
    seen = await nextFrame(page, seen);
    // As a person prints a page shown for a while: the page draws its
    // printed picture once the screen has been still for 3 s.
    const ready = await page.waitForFunction(() => document.documentElement.dataset.printed, { timeout: 15_000 })
      .then(() => true, () => false);
    check(ready, 'the printed picture drawn within 15 s of the last frame on screen');
    const drawingAreas = () => page.evaluate(() => performance.getEntriesByType('mark')
      .filter((mark) => mark.name.startsWith('julia-drawing-area-')).map((mark) => `${mark.name} at ${mark.startTime.toFixed(0)} ms`));
    const sized = await drawingAreas();
    const pdfs = mkdtempSync(path.join(tmpdir(), 'julia-printed-'));
    try {
      for (const [index, [name, options, inches = margin]] of (page.pdf ? printSetups : []).entries()) {
        const pdf = path.join(pdfs, 'page.pdf');
        const m = `${inches}in`;
        writeFileSync(pdf, await page.pdf({ ...options, margin: { top: m, right: m, bottom: m, left: m } }));
        const pages = Number(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)?.[1]);
        const points = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }).match(/^Page size:\s+([\d.]+) x ([\d.]+)/m);
        const dpi = Math.round((600 * 72) / Math.max(Number(points[1]), Number(points[2])));
        execFileSync('pdftoppm', ['-r', String(dpi), '-png', '-singlefile', pdf, path.join(pdfs, 'page')]);
        const paper = decodePng(readFileSync(path.join(pdfs, 'page.png')));
        const kept = path.join(results, `${browserName}-printed-${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
        const box = pictureBox(paper);
        const side = Math.min(paper.width, paper.height) - 2 * inches * dpi;
        const foreseen = index < 4;
        let said = 'a white page';
        let ok = !foreseen && !box;
        if (box) {
          const off = offModel(paper, box, model);
          const centred = Math.max(Math.abs(2 * box.left + box.width - paper.width), Math.abs(2 * box.top + box.height - paper.height));
          said = `the picture ${box.width} x ${box.height} of a page area's ${side.toFixed(0)}, ${centred / 2} pixels off centre, ${off} pixels of ${box.width * box.height} off the model's`;
          ok = Math.abs(box.width - box.height) <= 2 && Math.abs(box.width - side) <= 3 && centred <= 4
            && off <= 0.01 * box.width * box.height;
        }
        if (!ok || pages !== 1) {
          writeFileSync(kept, encodePng(paper));
        }
        check(ok && pages === 1, `printed, ${name}, ${inches} inch margins: ${pages} page(s) of ${paper.width} x ${paper.height} at ${dpi} dpi: ${said}${ok && pages === 1 ? '' : ` (kept: ${kept})`}`);
      }
    } finally {
      rmSync(pdfs, { recursive: true, force: true });
    }
    // The printed picture as the page draws it when told of a print.
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    const printed = await readCanvas(page, 'printed');
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    check(printed && printed.width === printed.height,
      `the printed picture is square: ${printed ? `${printed.width} x ${printed.height}` : 'none'}`);
    if (printed) {
      await compare(printed, 'printed');
    }
    check(await frames(page) === seen, `after printing, no frame drawn on screen (frames ${seen}, then ${await frames(page)})`);
    const resized = (await drawingAreas()).slice(sized.length);
    check(resized.length === 0, `printing resized no drawing area${resized.length ? `: ${resized.join(', ')}` : ''}`);
    await comparePicture(page, 'after-printing');
    await judge(page, await readCanvas(page, 'drawing-area'), 'read-back-after-printing');
    const errors = await seenInPage.errors();
    check(errors.length === 0, `no error in the page through printing${errors.length ? `: ${errors.join('; ')}` : ''}`);
  });

  // A drawing area larger than the GPU allows: 9000 x 300 device pixels,
  // where software WebGL's largest is 8192. The browser gives a smaller
  // drawing buffer; the whole picture must be drawn into it and, on screen,
  // stretched over the whole canvas. Chromium composites in software here,
  // or its screen would end at 8192 pixels too. Firefox's limit on llvmpipe
  // is 16384, past the display.
  if (browserName === 'chromium') {
    await scenarioIn({ args: [...browserSetup.launch.args, '--disable-gpu-compositing'] },
      'a drawing area above the GPU\'s limit', async (page) => {
        await page.setViewport({ width: 3000, height: 100, deviceScaleFactor: 3 });
        await page.goto(base);
        await nextFrame(page, 0);
        const given = await page.evaluate(() => {
          const canvas = document.getElementById('drawing-area');
          const gl = canvas.getContext('webgl');
          return { canvas: [canvas.width, canvas.height], buffer: [gl.drawingBufferWidth, gl.drawingBufferHeight] };
        });
        check(given.buffer[0] < given.canvas[0],
          `above the GPU's limit: a drawing buffer of ${given.buffer.join(' x ')} for a canvas of ${given.canvas.join(' x ')}`);
        const drawn = await readCanvas(page, 'drawing-area');
        await compare(drawn, 'above-the-limit-drawn');
        const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
        const off = offStretched(shot, drawn);
        check(shot.width === given.canvas[0] && off === 0,
          `above the GPU's limit: the screen, ${shot.width} x ${shot.height}, is the drawn picture stretched over it, ${off} pixels off`);
        if (off) {
          writeFileSync(path.join(results, `${browserName}-above-the-limit-screen.png`), encodePng(shot));
        }
      });
  }

  // Another tab in front, then this one again: drawn once more, the same.
  await scenario('tab shown again', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    const seen = await nextFrame(page, 0);
    const back = await putBehind(page);
    await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: frameTimeout });
    await back();
    await nextFrame(page, seen);
    await comparePicture(page, 'shown-again');
  });

  // A person switching tabs: this one behind another for a while, then
  // back, after pauses of several lengths. Firefox may paint the tab in the
  // middle of the frame drawn as it comes back; the picture on screen must be
  // whole as soon as the frame is drawn, and still a while later, when no
  // frame is asked for any more. WebKit's is read off the X display, what a
  // person would see, whatever WebKit makes its own screenshot from. The
  // rounds in shares, each in a page of its own (in a part of its own).
  const pauses = [150, 250, 350, 450, 550];
  const rounds = Number(process.env.JULIA_WEB_TAB_ROUNDS || 10);
  const shares = split.flat().filter((name) => name.startsWith('tab returns, share ')).length;
  for (let share = 1; share <= shares; share += 1) {
    const [first, last] = [share - 1, share].map((k) => Math.floor((k * rounds) / shares));
    const name = `tab returns, share ${share} of ${shares}`;
    await scenario(name, async (page) => {
      check(last > first, `${name}: rounds ${first + 1} to ${last} of ${rounds}, at least one`);
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(base);
      let seen = await nextFrame(page, 0);
      const shot = async () => decodePng(page.screen ? await page.screen() : Buffer.from(await page.screenshot({ type: 'png' })));
      for (let round = first; round < last; round += 1) {
        for (const pause of pauses) {
          const back = await putBehind(page);
          await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: frameTimeout });
          await new Promise((resolve) => setTimeout(resolve, pause));
          await back();
          seen = await nextFrame(page, seen);
          await judge(page, await shot(), `back-after-${pause}ms-${round + 1}-at-once`);
          await new Promise((resolve) => setTimeout(resolve, 1500));
          await judge(page, await shot(), `back-after-${pause}ms-${round + 1}-later`);
        }
      }
    });
  }

  // Installed and opened again: after one visit, the page on a site of its
  // own comes back, picture and all, with the network gone. Chromium's own
  // check finds the page installable, with the icons its manifest names.
  await scenario('offline', async (page) => {
    const own = await serve(() => root);
    let again = null;
    try {
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(own.base);
      await nextFrame(page, 0);
      await controlled(page);
      if (browserName === 'chromium') {
        const session = await page.createCDPSession();
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        const said = installabilityErrors.map((error) => error.errorId).join(', ');
        check(installabilityErrors.length === 0, `installable: Chromium's check finds ${said || 'no error'}`);
      }
      const manifest = JSON.parse(readFileSync(path.join(root, 'manifest.webmanifest'), 'utf8'));
      for (const wanted of [192, 512]) {
        const icon = manifest.icons.find((entry) => entry.sizes === `${wanted}x${wanted}`);
        const png = icon && PNG.sync.read(readFileSync(path.join(root, icon.src)));
        check(png && png.width === wanted && png.height === wanted,
          `the manifest's ${wanted}-pixel icon is ${png ? `${png.width} x ${png.height}` : 'missing'}`);
      }
      own.close();
      again = await browser.newPage();
      await again.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await again.goto(own.base);
      await nextFrame(again, 0);
      await comparePicture(again, 'offline');
    } finally {
      own.close();
      await again?.close();
    }
  });

  // A new release on the same site: the next visit ends on it, whole (each
  // of its files marks the page), never on a page of files from both; the
  // old release's cache is gone, and the new one opens offline. The new
  // release is this one with a mark added to each file and its worker's
  // release changed, as a build of other files changes it.
  await scenario('a new release', async (page) => {
    const next = mkdtempSync(path.join(tmpdir(), 'julia-release-'));
    cpSync(root, next, { recursive: true });
    const edit = (file, change) => writeFileSync(path.join(next, file), change(readFileSync(path.join(next, file), 'utf8')));
    edit('index.html', (text) => text.replace('<title>', '<meta name="julia-release" content="next">\n<title>'));
    appendFileSync(path.join(next, 'page.css'), ':root { --julia-release: next; }\n');
    appendFileSync(path.join(next, 'page.js'), "document.documentElement.dataset.pageRelease = 'next';\n");
    appendFileSync(path.join(next, 'julia-viewer.js'), "document.documentElement.dataset.programRelease = 'next';\n");
    edit('service-worker.js', (text) => text.replace(/const release = '([0-9a-f]+)'/, "const release = '$1-next'"));
    let folder = root;
    const own = await serve(() => folder);
    try {
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(own.base);
      await nextFrame(page, 0);
      await controlled(page);
      folder = next;
      // Which release each of the page's parts came from, once it has drawn.
      const releases = () => {
        const root = document.documentElement;
        if (!(Number(root.dataset.frames || 0) > 0)) {
          return null;
        }
        return [document.querySelector('meta[name=julia-release]')?.content,
          getComputedStyle(root).getPropertyValue('--julia-release').trim() || undefined,
          root.dataset.pageRelease, root.dataset.programRelease].map((mark) => mark || 'first').join(' ');
      };
      await page.goto(own.base);
      const seen = new Set();
      const deadline = Date.now() + frameTimeout;
      for (let state = ''; state !== 'next next next next';) {
        if (Date.now() > deadline) {
          throw new Error(`the new release not drawn within ${frameTimeout / 1000} s (${[...seen].join(', ')})`);
        }
        state = await poll(page, releases, 'a page drawn');
        seen.add(state);
      }
      check([...seen].every((state) => /^(first first first first|next next next next)$/.test(state)),
        `the visit after a release: pages of one release each (${[...seen].join(', ')})`);
      const kept = await page.evaluate(async (files) => ({
        caches: await caches.keys(),
        digests: await Promise.all(files.map(async (file) => {
          const bytes = await (await fetch(file)).arrayBuffer();
          return [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
            .map((byte) => byte.toString(16).padStart(2, '0')).join('');
        })),
      }), ['index.html', 'page.js', 'page.css', 'julia-viewer.js']);
      const release = readFileSync(path.join(next, 'service-worker.js'), 'utf8').match(/const release = '([^']+)'/)[1];
      check(kept.caches.length === 1 && kept.caches[0] === `julia-viewer-${release}`,
        `the old release's cache removed: ${kept.caches.join(', ')}`);
      const digests = ['index.html', 'page.js', 'page.css', 'julia-viewer.js']
        .map((file) => createHash('sha256').update(readFileSync(path.join(next, file))).digest('hex'));
      check(kept.digests.every((digest, index) => digest === digests[index]), 'the files kept are the new release\'s');
      own.close();
      await page.reload();
      const offline = await poll(page, releases, 'the new release offline');
      check(offline === 'next next next next', `the new release opens offline (${offline})`);
      await comparePicture(page, 'new-release-offline');
    } finally {
      own.close();
      rmSync(next, { recursive: true, force: true });
    }
  });

  await scenario('opened from disk', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(pathToFileURL(path.join(root, 'index.html')).href);
    await nextFrame(page, 0);
    await comparePicture(page, 'file');
  });

  // What keeps the page from drawing, said on the page. WebDriver cannot
  // run a script before the page's own, so WebKit is given the refusal as
  // a script of a copy of the page, loaded first; WebGL off is MiniBrowser's
  // own setting there.
  const refusals = [
    ['WebGL off', () => { HTMLCanvasElement.prototype.getContext = () => null; }, /WebGL/, { 'enable-webgl': false }],
    ['no WebAssembly', () => { delete globalThis.WebAssembly; }, /WebAssembly/],
    ['memory refused', () => {
      WebAssembly.Memory.prototype.grow = () => { throw new RangeError('WebAssembly.Memory.grow(): refused'); };
    }, /memory/],
  ];
  for (const [name, refuse, sentence, setting] of refusals) {
    const refused = async (page, url) => {
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(url);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'failed', { timeout: frameTimeout });
      const shown = await page.evaluate(() => document.body.innerText.trim());
      check(sentence.test(shown) && await frames(page) === 0, `${name}: the page says "${shown}"`);
      check(sentence.test(await liveMessage(page)), `${name}: the sentence is said in the live region`);
      check(await pictureGone(page), `${name}: no picture, nor its text alternative, left on the page`);
      await accessible(page, name);
    };
    if (browserName === 'webkit' && setting) {
      await scenarioIn({ settings: setting }, name, (page) => refused(page, base));
    } else {
      await withScriptFirst(`(${refuse})();`, name, refused);
    }
  }
  // The reader's language, as the browser tells it (navigator.languages,
  // made to answer so before the page's scripts run; in WebKit by a script of
  // a copy of the page, loaded first): lang and dir on the root, the text
  // alternative, and a failure's sentence in that language; English for an
  // English reader and for one whose languages the project has none of.
  const readers = [
    { languages: ['de-DE', 'en'], lang: 'de', dir: 'ltr', words: /Fluchtzeitbild/, refused: /Diese Seite zeichnet ihr Bild mit WebGL/ },
    { languages: ['ar'], lang: 'ar', dir: 'rtl', words: /صورة زمن الإفلات/, refused: /ترسم هذه الصفحة صورتها باستخدام WebGL/ },
    { languages: ['en-GB', 'de'], lang: 'en', dir: 'ltr', words: /^An escape-time picture/, refused: /^This page draws its picture with WebGL/ },
    { languages: ['tlh', 'x-none'], lang: 'en', dir: 'ltr', words: /^An escape-time picture/, refused: /^This page draws its picture with WebGL/ },
    // Traditional Chinese is none of the project's: the next language is taken.
    { languages: ['zh-TW', 'fr-CA'], lang: 'fr', dir: 'ltr', words: /temps d’échappement/, refused: /Cette page dessine son image avec WebGL/ },
  ];
  for (const reader of readers) {
    const told = reader.languages.join(', ');
    const prepare = `(() => {
      const languages = ${JSON.stringify(reader.languages)};
      Object.defineProperty(Navigator.prototype, 'languages', { get: () => languages, configurable: true });
      Object.defineProperty(Navigator.prototype, 'language', { get: () => languages[0], configurable: true });
      if (location.hash === '#refuse-webgl') {
        HTMLCanvasElement.prototype.getContext = () => null;
      }
    })();`;
    if (!inPart(`reader of ${told}`)) {
      continue;
    }
    let url = base;
    let copy = null;
    let own = null;
    if (browserName === 'webkit') {
      copy = mkdtempSync(path.join(tmpdir(), 'julia-reader-'));
      cpSync(root, copy, { recursive: true });
      writeFileSync(path.join(copy, 'reader.js'), `${prepare}\n`);
      const index = path.join(copy, 'index.html');
      writeFileSync(index, readFileSync(index, 'utf8').replace('<script src="catalogue.js"', '<script src="reader.js"></script>\n$&'));
      own = await serve(() => copy);
      url = own.base;
    }
    await scenario(`reader of ${told}`, async (page) => {
      if (browserName !== 'webkit') {
        await page.evaluateOnNewDocument(prepare);
      }
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(url);
      await nextFrame(page, 0);
      const seen = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        alternative: document.getElementById('drawing-area').getAttribute('aria-label'),
        title: document.title,
      }));
      check(seen.lang === reader.lang && seen.dir === reader.dir,
        `reader of ${told}: the page's lang "${seen.lang}" and dir "${seen.dir}"`);
      check(reader.words.test(seen.alternative), `reader of ${told}: the text alternative "${seen.alternative}"`);
      check(seen.title === 'Julia', `reader of ${told}: the title stays "Julia" ("${seen.title}")`);
      await accessible(page, `reader of ${told}`);
      await page.goto(`${url}index.html#refuse-webgl`);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'failed', { timeout: frameTimeout });
      const said = await liveMessage(page);
      check(reader.refused.test(said || ''), `reader of ${told}, WebGL off: the live region says "${said}"`);
      await accessible(page, `reader of ${told}, WebGL off`);
    });
    own?.close();
    if (copy) {
      rmSync(copy, { recursive: true, force: true });
    }
  }

  // WebGL taken away and given back, as after a GPU reset: 5 times, the
  // pauses between 0.1 and 2 s, the viewport changed during two of them. The
  // page waits without failing and draws nothing meanwhile; each time the
  // kept picture is back at the size in force, equal to the model's, within
  // restoreBound of the restoration, with no error and no reload.
  const losses = [[100, null], [2000, null], [500, [1001, 1001]], [1000, null], [250, [800, 800]]];
  await scenario('WebGL lost and given back', async (page) => {
    const seenInPage = watch(page);
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    let seen = await nextFrame(page, 0);
    // The extension is had only while the context is there; a reload would
    // drop the mark.
    await page.evaluate(() => {
      window.juliaLoss = document.getElementById('drawing-area').getContext('webgl').getExtension('WEBGL_lose_context');
      window.juliaNotReloaded = true;
    });
    const times = [];
    for (const [index, [pause, size]] of losses.entries()) {
      const round = `loss ${index + 1} of ${losses.length}`;
      await page.evaluate(() => window.juliaLoss.loseContext());
      await page.waitForFunction(() => document.documentElement.dataset.state, { timeout: frameTimeout, polling: 50 });
      const state = await page.evaluate(() => document.documentElement.dataset.state);
      const said = await liveMessage(page);
      check(state === 'waiting' && /will be back/.test(said), `${round}: the page waits (${state}), saying "${said}" in the live region`);
      if (index === 0) {
        await accessible(page, 'waiting for WebGL');
      }
      if (size) {
        await page.setViewport({ width: size[0], height: size[1], deviceScaleFactor: 1 });
      }
      await new Promise((resolve) => setTimeout(resolve, pause));
      const framesBefore = seen;
      const framesWhileLost = await frames(page);
      const started = Date.now();
      await page.evaluate(() => window.juliaLoss.restoreContext());
      seen = await nextFrame(page, seen);
      const took = Date.now() - started;
      times.push(took);
      check(framesWhileLost === framesBefore && seen === framesBefore + 1 && took <= restoreBound,
        `${round}, after ${pause} ms${size ? ` and a resize to ${size.join(' x ')}` : ''}: the picture back ${took} ms after the restoration (at most ${restoreBound}), in frame ${seen}, the first since the loss (${framesWhileLost} before the restoration)`);
      check(await liveMessage(page) === '', `${round}: the live region empty again`);
      await comparePicture(page, `restored-${index + 1}`);
    }
    console.log(`${browserName}: the picture back after each restoration in ${times.join(', ')} ms`);
    const once = await page.evaluate(() => window.juliaNotReloaded === true
      && performance.getEntriesByName('julia-program-started').length === 1);
    check(once, 'no reload: the page and its program started once through all the losses');
    const errors = await seenInPage.errors();
    check(errors.length === 0, `no error in the page through the losses${errors.length ? `: ${errors.join('; ')}` : ''}`);
  });

  // WebGL lost for real: Chromium's GPU process crashed, in a browser of its
  // own (another crash soon after in the same browser is never restored:
  // Chromium then gives up, and the page says so). Chromium restores the
  // context 1 s after the crash; the picture must be back before the page
  // would give up.
  if (browserName === 'chromium') {
    await scenarioIn({}, 'GPU process crashed', async (page) => {
      const seenInPage = watch(page);
      await page.evaluateOnNewDocument(() => {
        window.juliaContextEvents = [];
        for (const name of ['webglcontextlost', 'webglcontextrestored']) {
          document.addEventListener(name, () => window.juliaContextEvents.push(name), true);
        }
      });
      await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
      await page.goto(base);
      const seen = await nextFrame(page, 0);
      const session = await page.browser().target().createCDPSession();
      const started = Date.now();
      await session.send('Browser.crashGpuProcess');
      await nextFrame(page, seen);
      const took = Date.now() - started;
      const events = await page.evaluate(() => window.juliaContextEvents.join(', '));
      check(events === 'webglcontextlost, webglcontextrestored' && took < lostFor,
        `GPU process crashed: the picture back ${took} ms after the crash (before the page's ${lostFor} ms), after ${events}`);
      await comparePicture(page, 'gpu-process-crashed');
      const errors = await seenInPage.errors();
      check(errors.length === 0, `GPU process crashed: no error in the page${errors.length ? `: ${errors.join('; ')}` : ''}`);
    });
  }

  // WebGL taken away during the first frame, as the picture is computed and
  // drawn, and given back 300 ms after the loss is told: the picture is drawn
  // whole. Lost at the frame's clear, before the picture is computed, and at
  // its 8th run of points, half drawn.
  const firstFrameLosses = [['at its clear', 'clear', 1], ['at its 8th run of points', 'drawArrays', 8]];
  for (const [when, call, nth] of firstFrameLosses) {
    const loseAt = (name, n) => {
      const prototype = WebGLRenderingContext.prototype;
      const original = prototype[name];
      let count = 0;
      prototype[name] = function (...args) {
        const result = original.apply(this, args);
        if ((name !== 'drawArrays' || args[0] === this.POINTS) && ++count === n) {
          const extension = this.getExtension('WEBGL_lose_context');
          this.canvas.addEventListener('webglcontextlost', () => setTimeout(() => extension.restoreContext(), 300), { once: true });
          extension.loseContext();
        }
        return result;
      };
    };
    await withScriptFirst(`(${loseAt})(${JSON.stringify(call)}, ${nth});`, `WebGL lost in the first frame, ${when}`,
      async (page, url) => {
        const seenInPage = watch(page);
        await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
        await page.goto(url);
        const seen = await nextFrame(page, 0);
        const lost = await page.evaluate(() => document.getElementById('drawing-area').getContext('webgl').isContextLost());
        check(seen === 1 && !lost, `WebGL lost in the first frame, ${when}: frame ${seen} drawn once it was given back`);
        await comparePicture(page, `lost-in-first-frame-${call}`);
        const errors = await seenInPage.errors();
        check(errors.length === 0, `WebGL lost in the first frame, ${when}: no error in the page${errors.length ? `: ${errors.join('; ')}` : ''}`);
      });
  }

  // WebGL taken away and never given back: the page says so once it has
  // waited lostFor while shown. Time out of sight does not count: put
  // behind another page for longer than that, it is still waiting when shown
  // again. Given back even after that, the picture is drawn again.
  await scenario('WebGL never given back', async (page) => {
    await page.setViewport({ width: 800, height: 800, deviceScaleFactor: 1 });
    await page.goto(base);
    const seen = await nextFrame(page, 0);
    // The times on the page's own clock: the loss, the page hidden, shown
    // again, and failed.
    await page.evaluate(() => {
      const times = {};
      window.juliaTimes = times;
      const canvas = document.getElementById('drawing-area');
      canvas.addEventListener('webglcontextlost', () => { times.lost = performance.now(); });
      document.addEventListener('visibilitychange', () => {
        times[document.visibilityState] = performance.now();
      });
      new MutationObserver(() => {
        if (document.documentElement.dataset.state === 'failed') {
          times.failed ??= performance.now();
        }
      }).observe(document.documentElement, { attributes: true });
      window.juliaLoss = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
      window.juliaLoss.loseContext();
    });
    await page.waitForFunction(() => document.documentElement.dataset.state === 'waiting', { timeout: frameTimeout });
    const back = await putBehind(page);
    await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: frameTimeout });
    await new Promise((resolve) => setTimeout(resolve, lostFor + 1000));
    await back();
    const state = await page.evaluate(() => document.documentElement.dataset.state);
    check(state === 'waiting', `WebGL lost, the page hidden for ${(lostFor + 1000) / 1000} s: still waiting when shown again (${state})`);
    await page.waitForFunction(() => document.documentElement.dataset.state === 'failed', { timeout: lostFor + 30_000, polling: 50 });
    const times = await page.evaluate(() => window.juliaTimes);
    const inSight = times.hidden - times.lost;
    const took = times.failed - times.visible;
    const due = lostFor - inSight;
    check(took >= due - 50 && took <= due + failBound,
      `WebGL never given back: the failure said ${took.toFixed(0)} ms after the page was shown again, ${lostFor} ms of waiting in sight less the ${inSight.toFixed(0)} ms before it was hidden (at most ${failBound} ms late)`);
    const shown = await page.evaluate(() => document.body.innerText.trim());
    check(/WebGL away/.test(shown), `WebGL never given back: the page says "${shown}"`);
    check(/WebGL away/.test(await liveMessage(page)), 'WebGL never given back: the sentence is said in the live region');
    check(await pictureGone(page), 'WebGL never given back: no picture, nor its text alternative, left on the page');
    await accessible(page, 'WebGL never given back');
    await page.evaluate(() => window.juliaLoss.restoreContext());
    await nextFrame(page, seen);
    check(await liveMessage(page) === '', 'WebGL given back after the failure: the sentence gone');
    await comparePicture(page, 'given-back-late');
  });
  if (browserName === 'chromium') {
    await scenario('JavaScript off', async (page) => {
      await page.setJavaScriptEnabled(false);
      await page.goto(base);
      checkNoScript(await page.evaluate(noScriptSentences));
    });
  }
} finally {
  await browser.close();
}

// Firefox's WebDriver BiDi and WebDriver cannot turn scripts off for one
// page: a browser of its own with JavaScript off.
if (browserName !== 'chromium') {
  await scenarioIn(browserName === 'firefox' ? { extraPrefsFirefox: { 'javascript.enabled': false } }
    : { settings: { 'enable-javascript': false } }, 'JavaScript off', async (page) => {
    await page.goto(base);
    checkNoScript(await page.evaluate(noScriptSentences));
  });
}
site.close();
check(scenariosRun > 0, `part ${part || 'all'} of ${parts}: ${scenariosRun} scenarios run, at least one`);
const runTook = ((Date.now() - runStarted) / 1000).toFixed(1);
console.log(`${browserName}: part ${part || 'all'} of ${parts}: ${scenariosRun} scenarios in ${runTook} s`);
console.log(`${browserName}: ${failures ? `${failures} checks FAILED` : 'every check passed'}`);
process.exit(failures ? 1 : 0);
