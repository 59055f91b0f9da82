// The browsers the benchmark and the layer's check drive, each behind the few
// actions they need, so that another browser, driven some other way (WebKit
// over WebDriver), needs only an object of its own with the same methods:
//   const browser = await launch('chromium' | 'firefox');
//   const tab = await browser.open(url, width, height, { beforeLoad, onConsole });
//   await tab.resize(width, height); await tab.pixel(x, y) -> [r, g, b];
//   await tab.evaluate(fn, ...args); await tab.close(); await browser.close();
// beforeLoad, a function run in the page before its own scripts, is optional,
// and only Chromium's and Firefox's puppeteer take it.
import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';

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

export async function launch(name) {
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
