// The browsers the benchmark and the layer's check drive, each behind the few
// actions they need: Chromium and Firefox through puppeteer, WebKit over
// WebDriver (webkit.mjs):
//   const browser = await launch('chromium' | 'firefox' | 'webkit');
//   const tab = await browser.open(url, width, height, { beforeLoad, onConsole });
//   await tab.resize(width, height); await tab.pixel(x, y) -> [r, g, b];
//   await tab.evaluate(fn, ...args); await tab.close(); await browser.close();
// beforeLoad, a function run in the page before its own scripts, and
// onConsole are optional, and only Chromium's and Firefox's puppeteer take
// them.
import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';
import * as webkit from './webkit.mjs';

export const launchOptions = {
  chromium: {
    executablePath: '/usr/bin/chromium',
    headless: true,
    // SwiftShader by name, not by fallback, which Chromium is retiring; no
    // sandbox for root, which Chromium's sandbox refuses.
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  },
  // On the X display in $DISPLAY: headless Firefox has no WebGL here.
  firefox: { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false },
};

function puppeteerTab(page) {
  return {
    resize: (width, height) => page.setViewport({ width, height, deviceScaleFactor: 1 }),
    pixel: async (x, y) => {
      const shot = await page.screenshot({ type: 'png', clip: { x, y, width: 1, height: 1 } });
      const { data } = pngjs.PNG.sync.read(Buffer.from(shot));
      return [data[0], data[1], data[2]];
    },
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    close: () => page.close(),
  };
}

// WebKit's page is watched from navigation on, as puppeteer's is from
// domcontentloaded.
async function launchWebKit() {
  const browser = await webkit.launch({ pageLoad: 'none' });
  return {
    name: 'webkit',
    open: async (url, width, height, { beforeLoad, onConsole } = {}) => {
      if (beforeLoad || onConsole) {
        throw new Error('WebDriver can neither run a script before the page\'s own nor pass on its console');
      }
      const page = await browser.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      await page.goto(url);
      return {
        resize: (w, h) => page.setViewport({ width: w, height: h, deviceScaleFactor: 1 }),
        // WebDriver shoots the whole viewport.
        pixel: async (x, y) => {
          const shot = pngjs.PNG.sync.read(await page.screenshot());
          const at = 4 * (y * shot.width + x);
          return [shot.data[at], shot.data[at + 1], shot.data[at + 2]];
        },
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

export const browserNames = ['chromium', 'firefox', 'webkit'];

export async function launch(name) {
  if (name === 'webkit') {
    return launchWebKit();
  }
  const browser = await puppeteer.launch(launchOptions[name]);
  return {
    name,
    open: async (url, width, height, { beforeLoad, onConsole } = {}) => {
      const page = await browser.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      if (beforeLoad) {
        await page.evaluateOnNewDocument(beforeLoad);
      }
      if (onConsole) {
        page.on('console', (message) => onConsole(message.text()));
        page.on('pageerror', (error) => onConsole(`page error: ${error.message}`));
      }
      await page.goto(url, { waitUntil: 'domcontentloaded' });
      return puppeteerTab(page);
    },
    close: () => browser.close(),
  };
}
