// The web page's benchmark: the time from navigation start to the picture on
// screen, and from a resize to the picture drawn again, in Chromium, Firefox
// and WebKit, against the desktop viewer's time from process start to its
// picture on screen and its redraw after the same resize; and the page's
// redraw against its floor in the same browser: a bare WebGL page
// (floor/index.html) drawing the same points from one buffer uploaded each
// frame. All measured in the same run, interleaved, and reported as medians
// and ratios. Every side watches a pixel of the picture's blue field until it
// is blue on screen (the browsers' screenshots of it, the window's pixel on
// the desktop). The browsers are started once; each run is a new tab (a new
// window in WebKit).
//
// The floor's points are the page's own: one untimed load of the page in
// Chromium, its WebGL calls watched, gives the bytes its drawing layer drew
// in the frame at 1000 x 800, and the point size of each frame. Where the
// page's time goes comes from its own marks (page.js), the page's own part of
// a frame from glClear to its last draw handed over. A screenshot takes tens
// of milliseconds where the desktop's read of its pixel takes less than one,
// so the time one screenshot of the settled page takes is given beside the
// browsers' times: it is how late a picture may be seen.
//   node bench.mjs PAGE_DIR FIRST_PICTURE VIEWER [RUNS]
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { browserNames, launch } from './browsers.mjs';

const [pageDir, firstPicture, viewer, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
if (!pageDir || !firstPicture || !viewer || !(runs > 0)) {
  console.error('usage: node bench.mjs PAGE_DIR FIRST_PICTURE VIEWER [RUNS]');
  process.exit(2);
}
const pageUrl = pathToFileURL(path.join(path.resolve(pageDir), 'index.html')).href;
const start = { width: 800, height: 800 };
const resized = { width: 1000, height: 800 };
// The floor in runs of the layer's length, and in one draw.
const floorRun = 2 ** 16;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Polls the screen's pixel at (x, y) until it is blue, as the desktop side
// polls its window: the time it was seen, in ms since the epoch.
async function whenBlue(tab, x, y) {
  const deadline = Date.now() + 120_000;
  while (Date.now() < deadline) {
    const [r, g, b] = await tab.pixel(x, y);
    if (r === 0 && g === 0 && b === 255) {
      return Date.now();
    }
  }
  throw new Error(`no blue at ${x}, ${y} within two minutes`);
}

// One load of a page at 800 x 800, then a resize to 1000 x 800, the
// picture's blue field watched on screen at its top right: times in ms from
// navigation start, and of the redraw from the resize; then what the page
// says of itself.
async function timed(browser, url) {
  const tab = await browser.open(url, start.width, start.height);
  try {
    const shownAt = await whenBlue(tab, start.width - 10, 10);
    const origin = await tab.evaluate(() => performance.timeOrigin);
    const resizedAt = Date.now();
    await tab.resize(resized.width, resized.height);
    const redrawnAt = await whenBlue(tab, resized.width - 10, 10);
    const own = await tab.evaluate((size) => {
      const marks = Object.fromEntries(performance.getEntriesByType('mark').map((mark) => [mark.name, mark.startTime]));
      const measures = performance.getEntriesByType('measure');
      // The redraw: the first frame begun after the page took the new size.
      const sized = marks[`julia-drawing-area-${size}`];
      const redraw = measures.find((measure) => measure.startTime >= sized);
      return {
        script: marks['julia-page-script'],
        started: marks['julia-program-started'],
        drawn: marks['julia-frame-drawn-1'],
        firstOwn: measures.length ? measures[0].duration : undefined,
        redrawOwn: redraw && redraw.duration,
        memory: window.Module && window.Module.HEAP8 && window.Module.HEAP8.buffer.byteLength,
      };
    }, `${resized.width}x${resized.height}`);
    const shotStarted = Date.now();
    await tab.pixel(resized.width - 10, 10);
    return { ...own, shot: Date.now() - shotStarted, shown: shownAt - origin, redraw: redrawnAt - resizedAt };
  } finally {
    await tab.close();
  }
}

// Runs in the page before its scripts: keeps a copy of what each WebGL buffer
// was last given, and for each frame (from one clear to the next) the bytes
// and point size of every draw of points, in order, and the shaders of the
// program that draws them.
function watchDraws() {
  const gl = WebGLRenderingContext.prototype;
  const arrayBuffer = 0x8892;
  const kept = new Map();
  let bound = null;
  let pointSize = 0;
  const frames = [];
  window.benchFrames = frames;
  const before = (name, watch) => {
    const original = gl[name];
    gl[name] = function watched(...args) {
      watch.apply(this, args);
      return original.apply(this, args);
    };
  };
  before('bindBuffer', (target, buffer) => {
    if (target === arrayBuffer) {
      bound = buffer;
    }
  });
  before('bufferData', (target, data) => {
    if (target === arrayBuffer && ArrayBuffer.isView(data)) {
      kept.set(bound, new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice());
    }
  });
  before('uniform1f', (at, value) => {
    pointSize = value;
  });
  before('clear', function cleared() {
    frames.push({ size: `${this.drawingBufferWidth}x${this.drawingBufferHeight}`, draws: [] });
  });
  // The sources of the program that draws the points, for the floor to draw
  // with.
  const sources = new Map();
  const attached = new Map();
  let used = null;
  before('shaderSource', (shader, source) => sources.set(shader, source));
  before('attachShader', (program, shader) => attached.set(program, [...(attached.get(program) || []), shader]));
  before('useProgram', (program) => {
    used = program;
  });
  before('drawArrays', function drawn(mode, first, count) {
    if (mode === 0 && !window.benchShaders) {
      window.benchShaders = Object.fromEntries(attached.get(used).map((shader) => [
        this.getShaderParameter(shader, this.SHADER_TYPE) === this.VERTEX_SHADER ? 'vertex' : 'fragment',
        sources.get(shader)]));
    }
    if (mode === 0 && frames.length) {
      frames[frames.length - 1].draws.push({ bytes: kept.get(bound).subarray(first * 12, (first + count) * 12), pointSize });
    }
  });
}

// The floor page in a folder of its own, with the points the page drew at
// 1000 x 800 and the point size the page drew each size with.
async function makeFloor(browser) {
  const tab = await browser.open(pageUrl, start.width, start.height, { beforeLoad: watchDraws });
  try {
    await whenBlue(tab, start.width - 10, 10);
    await tab.resize(resized.width, resized.height);
    await whenBlue(tab, resized.width - 10, 10);
    const seen = await tab.evaluate((sizes) => {
      const joined = (frame) => {
        const all = new Uint8Array(frame.draws.reduce((sum, draw) => sum + draw.bytes.length, 0));
        let at = 0;
        for (const draw of frame.draws) {
          all.set(draw.bytes, at);
          at += draw.bytes.length;
        }
        return all;
      };
      const last = (size) => window.benchFrames.filter((frame) => frame.size === size && frame.draws.length).pop();
      const [first, redraw] = sizes.map(last);
      const a = joined(first);
      const b = joined(redraw);
      let text = '';
      for (let i = 0; i < b.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
      }
      const sameSizes = (frame) => frame.draws.every((draw) => draw.pointSize === frame.draws[0].pointSize);
      return {
        vertices: btoa(text),
        shaders: window.benchShaders,
        points: b.length / 12,
        draws: redraw.draws.length,
        same: a.length === b.length && a.every((byte, i) => byte === b[i]),
        pointSizes: Object.fromEntries([first, redraw].map((frame) => [frame.size, frame.draws[0].pointSize])),
        oneSize: sameSizes(first) && sameSizes(redraw),
      };
    }, [`${start.width}x${start.height}`, `${resized.width}x${resized.height}`]);
    if (!seen.oneSize) {
      throw new Error('the page drew a frame with more than one point size; the floor draws one');
    }
    const dir = mkdtempSync(path.join(os.tmpdir(), 'julia-floor-'));
    cpSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'floor', 'index.html'), path.join(dir, 'index.html'));
    writeFileSync(path.join(dir, 'vertices.js'),
      `window.floorVertices = '${seen.vertices}';\nwindow.floorPointSizes = ${JSON.stringify(seen.pointSizes)};\n`
      + `window.floorShaders = ${JSON.stringify(seen.shaders)};\n`);
    console.log(`the floor: the page's ${seen.points} points in ${seen.draws} draws at ${resized.width} x ${resized.height},`
      + ` ${seen.same ? 'the same bytes' : 'NOT the same bytes'} as at ${start.width} x ${start.height};`
      + ` point sizes ${JSON.stringify(seen.pointSizes)}`);
    return dir;
  } finally {
    await tab.close();
  }
}

const names = browserNames;
const browsers = {};
for (const name of names) {
  browsers[name] = await launch(name);
}
const floorDir = await makeFloor(browsers.chromium);
const floorUrl = pathToFileURL(path.join(floorDir, 'index.html')).href;
const sides = {
  page: pageUrl,
  'floor, one draw': floorUrl,
  [`floor, runs of 2^${Math.log2(floorRun)}`]: `${floorUrl}?run=${floorRun}`,
};
const desktop = { first: [], redraw: [] };
const results = Object.fromEntries(names.map((name) => [name, Object.fromEntries(Object.keys(sides).map((side) => [side, []]))]));
try {
  for (let run = 0; run < runs; ++run) {
    const [, first, , redraw] = execFileSync(firstPicture, [viewer, '1'], { encoding: 'utf8' }).trim().split(' ');
    desktop.first.push(Number(first));
    desktop.redraw.push(Number(redraw));
    for (const name of names) {
      // Each run starts with another side, so that none always follows the same.
      const order = Object.keys(sides);
      for (let i = 0; i < order.length; ++i) {
        const side = order[(i + run) % order.length];
        results[name][side].push(await timed(browsers[name], sides[side]));
      }
    }
  }
} finally {
  await Promise.all(Object.values(browsers).map((browser) => browser.close()));
  rmSync(floorDir, { recursive: true, force: true });
}

const cpus = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(.*)$/m)[1];
const ms = (value) => `${Math.round(value).toLocaleString('en')} ms`;
const desktopFirst = median(desktop.first);
const desktopRedraw = median(desktop.redraw);
console.log(`medians of ${runs} runs, interleaved, on ${os.availableParallelism()} of the machine's ${os.cpus().length}`
  + ` processors (${cpus})`);
console.log(`desktop: process start to picture on screen ${ms(desktopFirst)}; redraw after a resize ${ms(desktopRedraw)}`);
console.log(`  each run: first frames ${desktop.first.map(Math.round).join(', ')} ms; redraws`
  + ` ${desktop.redraw.map(Math.round).join(', ')} ms`);
const table = [
  '| | first picture | × desktop | redraw after the resize | × desktop | floor\'s redraw: one draw, runs of 2^16 | × floor | the page\'s own part of the redraw |',
  '|---|---|---|---|---|---|---|---|',
  `| desktop | ${ms(desktopFirst)} | | ${ms(desktopRedraw)} | | | | |`,
];
for (const name of names) {
  const of = (side, key) => median(results[name][side].map((result) => result[key]));
  const shown = of('page', 'shown');
  const redraw = of('page', 'redraw');
  const [oneDraw, inRuns] = Object.keys(sides).slice(1).map((side) => of(side, 'redraw'));
  const floor = Math.min(oneDraw, inRuns);
  console.log(`${name}: navigation start to picture on screen ${ms(shown)}, ${(shown / desktopFirst).toFixed(2)} x the desktop's;`
    + ` redraw after a resize ${ms(redraw)}, ${(redraw / desktopRedraw).toFixed(2)} x the desktop's,`
    + ` ${(redraw / floor).toFixed(2)} x the floor's ${ms(floor)} (one draw ${ms(oneDraw)}, runs ${ms(inRuns)};`
    + ` floor's first picture ${ms(of('floor, one draw', 'shown'))}, ${ms(of(Object.keys(sides)[2], 'shown'))})`);
  console.log(`  where the time goes: page script running at ${ms(of('page', 'script'))}; program started (WebAssembly`
    + ` compiled, main run) at ${ms(of('page', 'started'))}; first frame computed and drawn at ${ms(of('page', 'drawn'))}`
    + ` (its own part, glClear to the last draw handed over, ${ms(of('page', 'firstOwn'))}); shown at ${ms(shown)};`
    + ` the redraw's own part ${ms(of('page', 'redrawOwn'))} of ${ms(redraw)}; WebAssembly memory`
    + ` ${Math.round(of('page', 'memory') / 2 ** 20)} MiB; one screenshot of the settled page takes ${ms(of('page', 'shot'))}`);
  // Each run's redraw, in the order run, so that the spread behind a median shows.
  for (const side of Object.keys(sides)) {
    console.log(`  ${side}: redraws ${results[name][side].map((result) => Math.round(result.redraw)).join(', ')} ms;`
      + ` first pictures ${results[name][side].map((result) => Math.round(result.shown)).join(', ')} ms`);
  }
  table.push(`| ${name} | ${ms(shown)} | ${(shown / desktopFirst).toFixed(2)} | ${ms(redraw)} | ${(redraw / desktopRedraw).toFixed(2)}`
    + ` | ${ms(oneDraw)}, ${ms(inRuns)} | ${(redraw / floor).toFixed(2)} | ${ms(of('page', 'redrawOwn'))} |`);
}
console.log(table.join('\n'));
