// The drawing layer's kept runs in a browser: opens the layer's check
// (tests/web/layer, built into LAYER_TEST_DIR) and passes on the lines it
// keeps. It fails on any FAILED line, a page error, or no end line within a
// minute.
//   node layer_test.mjs chromium|firefox|webkit LAYER_TEST_DIR
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { browserNames, launch } from './browsers.mjs';

const [name, dir] = process.argv.slice(2);
if (!browserNames.includes(name) || !dir) {
  console.error(`usage: node layer_test.mjs ${browserNames.join('|')} LAYER_TEST_DIR`);
  process.exit(2);
}
const browser = await launch(name);
let status = 1;
try {
  // The canvas is 64 x 64 whatever the viewport; WebKit's windows are no
  // narrower than 238 pixels.
  const tab = await browser.open(pathToFileURL(path.join(path.resolve(dir), 'index.html')).href, 320, 240);
  const deadline = Date.now() + 60_000;
  let lines = [];
  while (!lines.includes('layer test done') && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    lines = (await tab.evaluate(() => window.layerLines)) || [];
  }
  await tab.close();
  for (const line of lines) {
    console.log(`${name}: layer: ${line}`);
  }
  const done = lines.includes('layer test done');
  const ok = done && lines.some((line) => line.startsWith('ok: '))
    && !lines.some((line) => /^(FAILED|page error)/.test(line));
  console.log(`${ok ? 'ok' : 'FAILED'}: ${name}: the drawing layer's kept runs${done ? '' : ' (no end line within a minute)'}`);
  status = ok ? 0 : 1;
} finally {
  await browser.close();
}
process.exit(status);
