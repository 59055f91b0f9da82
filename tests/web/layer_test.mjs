// The drawing layer's kept runs in a browser: opens the layer's check
// (tests/web/layer, built into LAYER_TEST_DIR) and passes on what it prints.
// It fails on any FAILED line, a page error, or no end line within a minute.
//   node layer_test.mjs chromium|firefox LAYER_TEST_DIR
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, launchOptions } from './browsers.mjs';

const [name, dir] = process.argv.slice(2);
if (!launchOptions[name] || !dir) {
  console.error('usage: node layer_test.mjs chromium|firefox LAYER_TEST_DIR');
  process.exit(2);
}
const lines = [];
let ended;
const end = new Promise((resolve) => {
  ended = resolve;
});
const browser = await launch(name);
let status = 1;
try {
  const tab = await browser.open(pathToFileURL(path.join(path.resolve(dir), 'index.html')).href, 64, 64, {
    onConsole: (line) => {
      lines.push(line);
      console.log(`${name}: layer: ${line}`);
      if (line === 'layer test done') {
        ended(true);
      }
    },
  });
  const done = await Promise.race([end, new Promise((resolve) => setTimeout(() => resolve(false), 60_000))]);
  await tab.close();
  const ok = done && lines.some((line) => line.startsWith('ok: '))
    && !lines.some((line) => line.startsWith('FAILED') || line.startsWith('page error'));
  console.log(`${ok ? 'ok' : 'FAILED'}: ${name}: the drawing layer's kept runs${done ? '' : ' (no end line within a minute)'}`);
  status = ok ? 0 : 1;
} finally {
  await browser.close();
}
process.exit(status);
