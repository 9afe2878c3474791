// The handset's web view in Chromium, as a person uses it, on the phone
// that `handset serve` boots: the page shows the live screen, its keys and
// shortcuts reach the phone, the screen turns, the battery and the network
// panels change the device, a reloaded page and a second page follow the
// screen, and a page of another site cannot drive the phone.
//
// One `handset serve` on a fresh image for the scenarios that share it;
// each scenario is a test of its own and leaves the phone as it found it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { servedPhone, openPhone, screenToPage, waitForLog, logMark, pixel } from './harness.mjs';

let serve, browser, page;
servedPhone({}, (s) => ({ serve, browser, page } = s));

// The page's frame counter now.
const frameSeq = (p) => p.evaluate(() => window.phoneView.seq);

test('the page shows the phone\'s live screen in its frame', async () => {
  const v = await page.evaluate(() => ({ w: window.phoneView.width, h: window.phoneView.height }));
  assert.deepEqual(v, { w: 240, h: 320 });
  // The navigation bar's caption blue across the top, the phone's window below.
  assert.equal(await pixel(page, 2, 2), 0x000080);
  assert.equal(await pixel(page, 120, 80), 0xffffff);  // between the branding line and the number
  // Shown at one and a half times: a phone, not a stamp.
  const box = await page.locator('#screen').boundingBox();
  assert.equal(Math.round(box.width), 360);
  assert.equal(Math.round(box.height), 480);
  assert.equal(await page.locator('#veil').isHidden(), true);
});

test('the keys and their shortcuts reach the phone as key presses', async () => {
  await page.click('.key.digit[data-key="5"]');
  await page.locator('#screen').focus();
  await page.keyboard.press('F3');  // Talk
  await page.waitForFunction(() => {
    const lines = [...document.querySelectorAll('#log div')].filter((d) => d.dataset.kind === 'ui.request.taken');
    const text = lines.map((d) => d.textContent).join('\n');
    return /vk=0x35/.test(text) && /vk=0x72/.test(text);
  }, null, { timeout: 10000 });
  // Talk dialled the 5: F4 (End) ends that call.
  const mark = await logMark(page);
  await page.keyboard.press('F4');
  await waitForLog(page, 'phone.call.ended', { since: mark, has: ['number="5"', 'how=end'] });
});

test('every key and shortcut of the page is one of the phone\'s keys', async () => {
  const unknown = await page.evaluate(() => {
    const names = [...document.querySelectorAll('[data-key]')].map((b) => b.dataset.key)
      .concat(Object.values(window.phoneView.shortcuts));
    return names.filter((n) => !(n in window.phoneView.keys));
  });
  assert.deepEqual(unknown, []);
  // The video-call button sends the phone's video-call key (VK_APP1).
  assert.equal(await page.evaluate(() => window.phoneView.keys.vt), 0xC1);
});

test('a drag on the screen reaches the phone as the pen going down, moving and up', async () => {
  const from = await screenToPage(page, 100, 150), to = await screenToPage(page, 140, 200);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => {
    const taken = [...document.querySelectorAll('#log div')]
      .filter((d) => d.dataset.kind === 'ui.request.taken' && d.textContent.includes('kind="pen"'))
      .map((d) => d.textContent);
    return taken.some((t) => /x=100 y=150 pen="down"/.test(t)) && taken.some((t) => /pen="move"/.test(t)) &&
           taken.some((t) => /x=140 y=200 pen="up"/.test(t));
  }, null, { timeout: 10000 });
});

test('rotating turns the screen and the page follows at the new size', async () => {
  const seq = await frameSeq(page);
  await page.click('#rotate');
  await page.waitForFunction(() => window.phoneView.width === 320 && window.phoneView.height === 240,
                             null, { timeout: 10000 });
  assert.ok(await frameSeq(page) > seq);
  const box = await page.locator('#screen').boundingBox();
  assert.equal(Math.round(box.width), 480);
  assert.equal(Math.round(box.height), 360);
  await page.click('#rotate');
  await page.waitForFunction(() => window.phoneView.width === 240, null, { timeout: 10000 });
});

test('the battery panel sets the device\'s battery', async () => {
  await page.locator('#battery-percent').evaluate((e) => { e.value = '14'; });
  await page.selectOption('#battery-state', 'charging');
  await page.click('#battery-set');
  await page.waitForFunction(() => document.getElementById('battery-value').textContent === '14 %, charging, low',
                             null, { timeout: 10000 });
  assert.match(serve.handset('battery'), /battery 14% .*charging.* ac=online/);
});

test('the network panel calls the phone and changes forwarding', async () => {
  await page.fill('#call-number', '+49 30 5550100');
  const mark = await logMark(page);
  await page.click('#callform button');
  await waitForLog(page, 'phone.call.incoming', { since: mark, has: ['"+49 30 5550100"'] });
  await page.click('.key.end');  // rejected: the dial pad is back
  await waitForLog(page, 'phone.call.rejected', { since: mark, has: ['"+49 30 5550100"'] });

  const busy = page.locator('#forward tr[data-condition="busy"]');
  await busy.locator('input').fill('030 1234');
  await busy.locator('button').click();
  await page.waitForFunction(() => document.querySelector('#forward tr[data-condition="busy"]').classList.contains('on'),
                             null, { timeout: 10000 });
  assert.match(serve.handset('network', 'show'), /busy\s+on\s+"030 1234"/);
  await busy.locator('button').click();
  await page.waitForFunction(() => !document.querySelector('#forward tr[data-condition="busy"]').classList.contains('on'),
                             null, { timeout: 10000 });
});

test('a reloaded page connects again and shows the screen', async () => {
  await page.reload();
  await page.waitForFunction(() => window.phoneView && window.phoneView.frames > 0 && window.phoneView.connected,
                             null, { timeout: 10000 });
  assert.equal(await pixel(page, 2, 2), 0x000080);
  // It is live: a change made elsewhere reaches it.
  const seq = await frameSeq(page);
  serve.handset('ui', 'rotate');
  await page.waitForFunction(() => window.phoneView.width === 320, null, { timeout: 10000 });
  assert.ok(await frameSeq(page) > seq);
  serve.handset('ui', 'rotate');
  await page.waitForFunction(() => window.phoneView.width === 240, null, { timeout: 10000 });
});

test('two pages at once both follow the screen and either drives it', async () => {
  const second = await openPhone(browser, serve.address);
  try {
    const [a, b] = [await frameSeq(page), await frameSeq(second)];
    await second.click('#rotate');
    await page.waitForFunction(() => window.phoneView.width === 320, null, { timeout: 10000 });
    await second.waitForFunction(() => window.phoneView.width === 320, null, { timeout: 10000 });
    assert.ok(await frameSeq(page) > a && await frameSeq(second) > b);
    // Both show the same pixels.
    assert.equal(await pixel(page, 300, 2), await pixel(second, 300, 2));
    await page.click('#rotate');
    await second.waitForFunction(() => window.phoneView.width === 240, null, { timeout: 10000 });
  } finally {
    await second.close();
  }
});

test('a page of another site cannot drive the phone', async () => {
  // A page served from another origin posts to the phone as a form would,
  // with and without a guessed token.
  const port = new URL(serve.address).port;
  const evil = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<script>
      const phone = 'http://127.0.0.1:${port}';
      Promise.allSettled([
        fetch(phone + '/ui/key', { method: 'POST', mode: 'no-cors', body: new URLSearchParams({ vk: '57' }) }),
        fetch(phone + '/ui/key', { method: 'POST', headers: { 'X-Handset-Token': 'guess' },
                                   body: new URLSearchParams({ vk: '57' }) }),
      ]).then(() => { document.title = 'done'; });
    </script>`);
  });
  await new Promise((r) => evil.listen(0, '127.0.0.1', r));
  const other = await browser.newPage();
  try {
    await other.goto(`http://127.0.0.1:${evil.address().port}/`);
    await other.waitForFunction(() => document.title === 'done', null, { timeout: 10000 });
  } finally {
    await other.close();
    evil.close();
  }
  // Nothing was queued for the phone: no request for key 0x39.
  const log = serve.handset('log', '--kind', 'ui.request');
  assert.doesNotMatch(log, /vk=0x39/);
});

// The phone's roads from the page's keys, each leaving the dial pad empty.

test('digits tapped on the dial pad are dialled with Talk', async () => {
  const mark = await logMark(page);
  for (const k of ['0', '3', '0', '1', '2', '3'])
    await page.click(`.key.digit[data-key="${k}"]`);
  await page.click('.key.talk');
  await waitForLog(page, 'call.dialled', { since: mark, has: ['dest="030123"'] });
  await waitForLog(page, 'phone.call.started', { since: mark, has: ['number="030123"', 'direction=out'] });
  await page.click('.key.end');
  await waitForLog(page, 'phone.call.ended', { since: mark, has: ['number="030123"'] });
});

test('the video-call key places the accumulator\'s number through camdial.exe', async () => {
  const mark = await logMark(page);
  for (const k of ['5', '5', '5'])
    await page.click(`.key.digit[data-key="${k}"]`);
  await page.click('.key.vt');
  // camdial.exe, a process of its own, submits the call the phone then places.
  const line = await waitForLog(page, 'call.submitted', { since: mark, has: ['dest="555"'], timeout: 15000 });
  assert.match(line, /camdial/);
  await waitForLog(page, 'phone.call.started', { since: mark, has: ['number="555"', 'video=1'], timeout: 15000 });
  await page.click('.key.end');
  await waitForLog(page, 'phone.call.ended', { since: mark, has: ['number="555"'] });
});

test('an incoming call shows the LED blinking until it is answered', async () => {
  const mark = await logMark(page);
  await page.fill('#call-number', '+49 30 5550199');
  await page.click('#callform button');
  await page.waitForFunction(() => /led-blink/.test(document.getElementById('led').className), null,
                             { timeout: 10000 });
  await page.click('.key.talk');
  await waitForLog(page, 'phone.call.answered', { since: mark, has: ['"+49 30 5550199"'] });
  await page.waitForFunction(() => document.getElementById('led').className === 'led led-off', null,
                             { timeout: 10000 });
  await page.click('.key.end');
  await waitForLog(page, 'phone.call.ended', { since: mark, has: ['"+49 30 5550199"'] });
});
