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
import { servedPhone, openPhone, screenToPage, waitForLogKind, pixel } from './harness.mjs';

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
  await page.click('#callform button');
  await waitForLogKind(page, 'ui.request.taken');
  await page.waitForFunction(() => [...document.querySelectorAll('#log div')]
    .some((d) => d.dataset.kind === 'ui.request.taken' && d.textContent.includes('"+49 30 5550100"')),
  null, { timeout: 10000 });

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

// The roads that need the phone's own screens (the dial pad's keys and
// accumulator, the incoming-call alert, the menu): they run once the phone
// draws and handles them.
const PHONE_SCREENS = { skip: 'the phone does not handle its dial pad\'s keys yet' };

// The log pane's lines of a kind.
const logLines = (p, kind) => p.evaluate((k) => [...document.querySelectorAll('#log div')]
  .filter((d) => d.dataset.kind === k).map((d) => d.textContent), kind);

test('digits tapped on the dial pad are dialled with Talk', PHONE_SCREENS, async () => {
  for (const k of ['0', '3', '0', '1', '2', '3'])
    await page.click(`.key.digit[data-key="${k}"]`);
  await page.click('.key.talk');
  await waitForLogKind(page, 'call.dialled');
  assert.ok((await logLines(page, 'call.dialled')).some((l) => l.includes('"030123"')));
  await page.click('.key.end');
});

test('the video-call key places the accumulator\'s number through camdial.exe', PHONE_SCREENS, async () => {
  for (const k of ['5', '5', '5'])
    await page.click(`.key.digit[data-key="${k}"]`);
  await page.click('.key.vt');
  await waitForLogKind(page, 'call.submitted');
  assert.ok((await logLines(page, 'call.submitted')).some((l) => l.includes('camdial.exe') && l.includes('"555"')));
  await page.click('.key.end');
});

test('an incoming call shows the LED blinking until it is answered', PHONE_SCREENS, async () => {
  await page.fill('#call-number', '+49 30 5550199');
  await page.click('#callform button');
  await page.waitForFunction(() => /led-blink/.test(document.getElementById('led').className), null,
                             { timeout: 10000 });
  await page.click('.key.talk');
  await page.waitForFunction(() => document.getElementById('led').className === 'led led-off', null,
                             { timeout: 10000 });
  await page.click('.key.end');
});
