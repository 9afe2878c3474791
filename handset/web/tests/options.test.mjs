// The web view on a screen that another process owns (`handset options`:
// the video-call options sheet, with `handset serve --attach`): a tap on a
// check box on the page ticks it on the phone, the left soft key accepts
// the sheet, and the option is in the registry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPhone, screenToPage, region, waitForRegionChange } from './harness.mjs';

let serve, page;
servedPhone({ owner: ['options'] }, (s) => ({ serve, page } = s));

test('a tap on a check box and the left soft key store the option in the registry', async () => {
  assert.match(serve.handset('reg', 'query', 'HKLM\\Software\\Velmor\\Phone', 'bMirrorCamera'), /REG_DWORD\s+0x1\b/);
  // "Show my video unmirrored" on the sheet's first page: its box is
  // ticked on the screen the page shows.
  const box = [7, 207, 12, 12];
  const before = await region(page, box);
  const at = await screenToPage(page, 60, 213);
  await page.mouse.click(at.x, at.y);
  await waitForRegionChange(page, box, before);
  await page.click('.key.soft[data-key="soft1"]');  // OK
  // The sheet closes and handset options ends, having stored the option.
  const code = await new Promise((resolve) => {
    if (serve.owner.exitCode !== null)
      resolve(serve.owner.exitCode);
    serve.owner.once('exit', resolve);
  });
  assert.equal(code, 0);
  assert.match(serve.handset('reg', 'query', 'HKLM\\Software\\Velmor\\Phone', 'bMirrorCamera'), /REG_DWORD\s+0x0\b/);
});
