// The documentation's pictures of the web view: the page in Chromium on the
// phone that `handset serve` boots, its dial pad with a number typed on
// the page's keys (so the log pane has the keys in it), at 240x320
// (docs/screens/web-view.png) and at 480x800 (web-view-480x800.png beside
// it).
//
//   node handset/web/tests/webpicture.mjs [OUT.png]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServe, launchBrowser, openPhone } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] || path.resolve(here, '../../../docs/screens/web-view.png');
const large = out.replace(/\.png$/, '-480x800.png');
const shots = [{ size: '240x320', file: out, viewport: { width: 1200, height: 1000 } },
               { size: '480x800', file: large, viewport: { width: 1200, height: 1120 } }];
const serve = await startServe({});
const browser = await launchBrowser();
try {
  for (const shot of shots) {
    const page = await openPhone(browser, serve.address, shot.viewport);
    await page.selectOption('#size', shot.size);
    const width = Number(shot.size.split('x')[0]);
    await page.waitForFunction((w) => window.phoneView.width === w, width, { timeout: 10000 });
    for (const k of ['0', '3', '0', '5', '5', '5', '0', '1', '9', '9'])
      await page.click(`.key.digit[data-key="${k}"]`);
    await page.waitForTimeout(600);
    await page.screenshot({ path: shot.file });
    console.log(shot.file);
    await page.click('.key.end');  // the accumulator emptied for the next picture
    await page.waitForTimeout(300);
    await page.close();
  }
} finally {
  await browser.close();
  await serve.stop();
}
