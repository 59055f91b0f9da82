// WebKit, as WebKitGTK's MiniBrowser on the X display in $DISPLAY, driven by
// WebKitWebDriver through selenium-webdriver, behind the few calls of
// puppeteer's that the checks and the benchmark make: a browser that opens
// pages, and pages that are sized, loaded, evaluated in and photographed.
//
// Each page is a window of its own, opened by the browser's first window as
// a popup: a popup has no toolbar, so its viewport is the window, and a size
// is given exactly. GTK's own minimum sizes (a window's buttons, padding) are
// set to nothing in a settings folder of the browser's own, or no window
// would be narrower than 334 pixels. WebDriver has no tabs here: a page is
// put out of sight by minimizing its window, and shown again by restoring it.
// devicePixelRatio is the display's scale (GDK_SCALE), fixed for the
// browser's life.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Builder } from 'selenium-webdriver';

// Under the machine's multiarch folder, /usr/lib/x86_64-linux-gnu/ on amd64.
const miniBrowser = () => {
  const found = readdirSync('/usr/lib').map((folder) => path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser'))
    .find((candidate) => existsSync(candidate));
  if (!found) {
    throw new Error('no MiniBrowser under /usr/lib/*/webkit2gtk-4.1/ (Debian\'s libwebkit2gtk-4.1-0)');
  }
  return found;
};

const freePort = () => new Promise((resolve, reject) => {
  const server = createServer();
  server.on('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether the process `pid` itself listens on `port` (Linux's /proc): a
// socket of its own among those listening there.
function listensOn(pid, port) {
  const local = `:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const listening = new Set();
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    const rows = existsSync(table) ? readFileSync(table, 'utf8').split('\n').slice(1) : [];
    for (const fields of rows.map((row) => row.trim().split(/\s+/))) {
      if (fields[1]?.endsWith(local) && fields[3] === '0A') {
        listening.add(`socket:[${fields[9]}]`);
      }
    }
  }
  try {
    return listening.size > 0 && readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return listening.has(readlinkSync(`/proc/${pid}/fd/${fd}`));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// The processes whose environment names `home`'s cache: the driver, the
// browser it started and WebKit's processes under that.
function processesOf(home) {
  const mark = `\0XDG_CACHE_HOME=${path.join(home, 'cache')}\0`;
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((pid) => {
    try {
      return `\0${readFileSync(`/proc/${pid}/environ`, 'latin1')}`.includes(mark);
    } catch {
      return false;
    }
  }).map(Number);
}

// The X screen under a window: what a person sees there, not the page's
// own rendering of itself. xwd takes a while for the whole screen: a read
// of the window's pixels alone, a few milliseconds after a frame was drawn,
// found WebKit's window still black once in 50 returns, before WebKit had
// put the frame on the screen.
function screenUnder({ x, y, width, height }) {
  const png = execFileSync('sh', ['-c', `xwd -root -silent | convert xwd:- -crop ${width}x${height}+${x}+${y} +repage png:-`],
    { maxBuffer: 1 << 30 });
  return png;
}

// settings: MiniBrowser's WebKitSettings (--help-websettings), as
// { 'enable-webgl': false }; scale: the display's scale, 1, 2 or 3;
// pageLoad: WebDriver's page load strategy, what goto() waits for ('normal':
// the load event; 'none': nothing).
export async function launch({ scale = 1, settings = {}, timeout = 120_000, pageLoad = 'normal' } = {}) {
  const home = mkdtempSync(path.join(tmpdir(), 'julia-webkit-'));
  mkdirSync(path.join(home, 'config', 'gtk-3.0'), { recursive: true });
  writeFileSync(path.join(home, 'config', 'gtk-3.0', 'gtk.css'),
    '* { min-width: 0; min-height: 0; margin: 0; padding: 0; border-width: 0; }\n');
  const env = {
    ...process.env, GDK_SCALE: String(scale), XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
  };
  const args = ['--automation', '--javascript-can-open-windows-automatically=true',
    ...Object.entries(settings).map(([name, value]) => `--${name}=${value}`)];
  // The driver on a free port. Another program may take the port between
  // its finding and the driver's listening there (another run's driver
  // among them): the driver then ends, and another port is tried. The
  // session is asked for only once the driver itself listens there, never
  // of whatever else holds the port.
  let driverProcess = null;
  let driver = null;
  const deadline = Date.now() + 60_000;
  while (!driver) {
    const port = await freePort();
    const started = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'ignore', 'inherit'], env });
    let ended = false;
    started.on('exit', () => {
      ended = true;
    });
    driverProcess = started;
    while (!driver && !ended) {
      if (!listensOn(started.pid, port)) {
        if (Date.now() > deadline) {
          started.kill();
          rmSync(home, { recursive: true, force: true });
          throw new Error(`WebKitWebDriver not listening on port ${port} within a minute`);
        }
        await pause(50);
        continue;
      }
      try {
        driver = await new Builder().usingServer(`http://127.0.0.1:${port}/`).withCapabilities({
          browserName: 'MiniBrowser', pageLoadStrategy: pageLoad, 'webkitgtk:browserOptions': { binary: miniBrowser(), args },
        }).build();
      } catch (error) {
        // The driver listens before it answers; anything else is an error,
        // unless the driver has ended meanwhile.
        await pause(50);
        if (!ended && (Date.now() > deadline || !/ECONNREFUSED/.test(String(error)))) {
          started.kill();
          rmSync(home, { recursive: true, force: true });
          throw error;
        }
      }
    }
    if (!driver && Date.now() > deadline) {
      rmSync(home, { recursive: true, force: true });
      throw new Error('WebKitWebDriver ended at every port tried for a minute');
    }
  }
  await driver.manage().setTimeouts({ script: timeout, pageLoad: timeout });
  const opener = await driver.getWindowHandle();
  // The first window, which only opens the others, out of their way.
  await driver.manage().window().setRect({ x: 0, y: 0, width: 500, height: 300 });
  await driver.manage().window().minimize();
  let current = opener;
  const use = async (handle) => {
    if (handle !== current) {
      await driver.switchTo().window(handle);
      current = handle;
    }
  };

  const newPage = async () => {
    await use(opener);
    const before = new Set(await driver.getAllWindowHandles());
    await driver.executeScript(() => { window.open('about:blank', '_blank', 'popup,width=800,height=800'); });
    let handle;
    while (!handle) {
      handle = (await driver.getAllWindowHandles()).find((candidate) => !before.has(candidate));
      if (!handle) {
        await pause(20);
      }
    }
    let viewport = { width: 800, height: 800, deviceScaleFactor: scale };
    const page = {
      viewport: () => viewport,
      async setViewport({ width, height, deviceScaleFactor = 1 }) {
        if (deviceScaleFactor !== scale) {
          throw new Error(`WebKit's devicePixelRatio is its display's scale, ${scale}, not ${deviceScaleFactor}`);
        }
        await use(handle);
        await driver.manage().window().setRect({ x: 0, y: 0, width, height });
        // The window has its size when the driver answers; the page learns
        // of it a moment later.
        const deadline = Date.now() + 10_000;
        for (;;) {
          const [innerWidth, innerHeight] = await driver.executeScript(() => [window.innerWidth, window.innerHeight]);
          if (innerWidth === width && innerHeight === height) {
            break;
          }
          if (Date.now() > deadline) {
            throw new Error(`a window of ${width} x ${height} gave a viewport of ${innerWidth} x ${innerHeight}`);
          }
          await pause(10);
        }
        viewport = { width, height, deviceScaleFactor };
      },
      // The window's size given, as a dragged edge gives it: nothing waited
      // for.
      async sendSize({ width, height }) {
        await use(handle);
        await driver.manage().window().setRect({ x: 0, y: 0, width, height });
        viewport = { ...viewport, width, height };
      },
      async goto(url) {
        await use(handle);
        await driver.get(url);
      },
      async reload() {
        await use(handle);
        await driver.navigate().refresh();
      },
      async title() {
        await use(handle);
        return driver.getTitle();
      },
      // A function with its arguments, or a script's text, as puppeteer
      // takes them; a promise is waited for.
      async evaluate(script, ...args) {
        await use(handle);
        return typeof script === 'function'
          ? driver.executeScript(`return (${script}).apply(null, arguments);`, ...args)
          : driver.executeScript(script);
      },
      async waitForFunction(probe, { timeout: wait = timeout, polling = 50 } = {}, ...args) {
        const deadline = Date.now() + wait;
        for (;;) {
          const seen = await page.evaluate(probe, ...args);
          if (seen) {
            return seen;
          }
          if (Date.now() > deadline) {
            throw new Error(`waited ${wait / 1000} s for ${String(probe).slice(0, 120)}`);
          }
          await pause(polling);
        }
      },
      // The viewport as the browser renders it.
      async screenshot() {
        await use(handle);
        return Buffer.from(await driver.takeScreenshot(), 'base64');
      },
      // The viewport as it is on the X screen.
      async screen() {
        await use(handle);
        return screenUnder(await driver.manage().window().getRect());
      },
      // Every address the page has loaded, itself among them.
      requested: () => page.evaluate(() => [location.href,
        ...performance.getEntriesByType('resource').map((entry) => entry.name)]),
      async hide() {
        await use(handle);
        await driver.manage().window().minimize();
      },
      async show() {
        await use(handle);
        await driver.manage().window().setRect({ x: 0, y: 0, width: viewport.width, height: viewport.height });
      },
      async close() {
        await use(handle);
        await driver.close();
        current = null;
        await use(opener);
      },
    };
    await page.setViewport(viewport);
    return page;
  };

  return {
    newPage,
    async close() {
      try {
        await driver.quit();
      } finally {
        driverProcess.kill();
        // WebKit's processes end a moment after the browser, and may write
        // in the folder till then (Mesa's shader cache): it is removed once
        // none is left. One left 10 s on is said, and ended.
        const deadline = Date.now() + 10_000;
        let left = processesOf(home);
        while (left.length && Date.now() < deadline) {
          await pause(50);
          left = processesOf(home);
        }
        if (left.length) {
          console.error(`WebKit's processes ${left.join(', ')} still there 10 s after the browser closed: ended`);
          for (const pid of left) {
            try {
              process.kill(pid, 'SIGKILL');
            } catch {
              // Ended meanwhile.
            }
          }
          for (const stop = Date.now() + 5_000; processesOf(home).length && Date.now() < stop;) {
            await pause(50);
          }
        }
        rmSync(home, { recursive: true, force: true });
      }
    },
  };
}
