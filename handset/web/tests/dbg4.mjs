import { startServe, launchBrowser, openPhone } from './harness.mjs';
const size = process.argv[2] || '240x320';
const serve = await startServe({ args: ['--size', size] });
const browser = await launchBrowser();
try {
  const page = await openPhone(browser, serve.address);
  await page.click('.key.digit[data-key="4"]');
  await page.waitForTimeout(500);
  await page.locator('#screen').screenshot({ path: `/tmp/pad-${size}.png` });
  console.log(await page.evaluate(() => [window.phoneView.width, window.phoneView.height]));
} finally { await browser.close(); await serve.stop(); }
