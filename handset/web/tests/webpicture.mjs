// The documentation's picture of the web view (docs/screens/web-view.png):
// the page in Chromium at 1100x1060 on the video-call options sheet
// (handset options owning the screen, handset serve --attach), after a few
// keys, so the log pane has something in it.
//
//   node handset/web/tests/webpicture.mjs [OUT.png]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServe, launchBrowser, openPhone } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] || path.resolve(here, '../../../docs/screens/web-view.png');
const serve = await startServe({ owner: ['options'] });
const browser = await launchBrowser();
try {
  const page = await openPhone(browser, serve.address, { width: 1100, height: 1060 });
  await page.click('.key[data-key="down"]');
  await page.click('.key[data-key="down"]');
  await page.waitForTimeout(600);
  await page.screenshot({ path: out });
  console.log(out);
} finally {
  await browser.close();
  await serve.stop();
}
