// The video-call options as a person reaches them in the served phone: the
// phone's menu (right soft key), its "Video call options" entry chosen
// with the d-pad's middle, a tap on a check box of the sheet, OK (left soft
// key), and the option is in the registry; the dial pad is back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { servedPhone, screenToPage, waitForLog, logMark, region, waitForRegionChange } from './harness.mjs';

let serve, page;
servedPhone({}, (s) => ({ serve, page } = s));

const KEY = 'HKLM\\Software\\Velmor\\Phone';

// The check box of "Show my video unmirrored" on the sheet's first page at
// 240x320: its frame from (6, 206) to (18, 218), white inside while clear.
const INSIDE = [7, 207, 11, 11];
const boxShownClear = () => page.waitForFunction(() => {
  const c = document.getElementById('screen').getContext('2d');
  const at = (x, y) => { const d = c.getImageData(x, y, 1, 1).data; return (d[0] << 16) | (d[1] << 8) | d[2]; };
  const inside = c.getImageData(7, 207, 11, 11).data;
  return at(6, 212) === 0 && at(18, 212) === 0 && inside.every((v) => v === 255);
}, null, { timeout: 10000 });

async function registryValue(name, want, timeout = 10000) {
  const until = Date.now() + timeout;
  let out = '';
  while (Date.now() < until) {
    out = serve.handset('reg', 'query', KEY, name);
    if (want.test(out))
      return out;
    await sleep(100);
  }
  assert.match(out, want);
}

test('the menu opens the options sheet, a tapped check box and OK store the option', async () => {
  await registryValue('bMirrorCamera', /REG_DWORD\s+0x1\b/);
  const whole = [0, 30, 240, 290];  // below the navigation bar (its clock moves)
  const dialPad = await region(page, whole);
  const mark = await logMark(page);
  await page.click('.key.soft[data-key="soft2"]');  // Menu
  await waitForLog(page, 'phone.screen', { since: mark, has: ['screen="list"'] });
  await page.click('.key[data-key="action"]');       // its first entry
  await waitForLog(page, 'phone.menu', { since: mark, has: ['entry="Video call options"'] });
  await boxShownClear();
  const clear = await region(page, INSIDE);
  const at = await screenToPage(page, 60, 213);
  await page.mouse.click(at.x, at.y);
  await waitForRegionChange(page, INSIDE, clear);  // ticked
  await page.click('.key.soft[data-key="soft1"]');  // OK
  await registryValue('bMirrorCamera', /REG_DWORD\s+0x0\b/);
  // The sheet is gone and the dial pad is shown as it was.
  await waitForRegionChange(page, whole, dialPad, 10000, true);
});
