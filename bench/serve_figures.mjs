// The web view's figures on the phone that `handset serve` boots, a timed
// tool run in Chromium (bench/run runs it; it needs what ./run setup
// installs for the browser tests):
//
//   1. tap to frame: from a tap on the page's screen (the dial pad's 5 key,
//      then its Delete key, at 240x320) until the page has drawn the frame
//      that shows its effect in the accumulator, the median and the 90th
//      percentile of 40
//   2. streaming: the phone's 480x800 screen changed 30 times a second for
//      10 seconds by key presses posted as the page posts them (a digit and
//      Delete: the accumulator changes; the menu and Esc: the pop-up comes
//      and goes over most of the screen): the serve process's CPU (its
//      server and the phone in it), the frames the page drew, and how far
//      behind the screen the page was in the first and the last seconds (a
//      backlog that grows shows as a larger lag). Then the same for a screen
//      whose every row changes each frame (bench's serve_painter, served by
//      `handset serve --attach`), the heaviest the page can be given.
//
//   node bench/serve_figures.mjs
import path from 'node:path';
import { readFileSync, openSync, readSync, closeSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

const here = path.dirname(fileURLToPath(import.meta.url));
const harness = await import(path.join(here, '../handset/web/tests/harness.mjs'));
const { startServe, launchBrowser, openPhone, screenToPage, region, binDir } = harness;

const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };

async function tapToFrame(browser) {
  const serve = await startServe({});
  const page = await openPhone(browser, serve.address, { width: 1100, height: 1000 });
  // The dial pad at 240x320 (22509): the accumulator, the 5 key, Delete.
  const accumulator = [8, 113, 148, 24];
  const keys = [await screenToPage(page, 80, 197), await screenToPage(page, 198, 121)];
  const times = [];
  try {
    for (let i = 0; i < 40; ++i) {
      const before = await region(page, accumulator);
      // The page notes the tap's time and the time of the first frame whose
      // accumulator differs from what it showed before.
      const done = page.evaluate(([b, rect]) => new Promise((resolve) => {
        const c = document.getElementById('screen');
        let t0 = 0;
        c.addEventListener('pointerdown', () => { t0 = performance.now(); }, { once: true, capture: true });
        const onFrame = (ev) => {
          const d = c.getContext('2d').getImageData(...rect).data;
          if (d.reduce((s, v, j) => (s + v * (j + 1)) % 1000000007, 0) !== b) {
            c.removeEventListener('phoneframe', onFrame);
            resolve(ev.detail.t - t0);
          }
        };
        c.addEventListener('phoneframe', onFrame);
      }), [before, accumulator]);
      await page.waitForTimeout(20);
      const at = keys[i % 2];
      await page.mouse.click(at.x, at.y);
      times.push(await done);
      await page.waitForTimeout(150);
    }
  } finally {
    await page.close();
    await serve.stop();
  }
  console.log(`tap to frame (the dial pad's keys tapped on the page's screen, 240x320, 40 taps): ` +
              `median ${median(times).toFixed(1)} ms, 90th percentile ${pct(times, 0.9).toFixed(1)} ms ` +
              `(target: median at most 50 ms)`);
}

function cpuTicks(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
}

// Presses keys on the served phone 30 times a second, in order, as the
// page posts them, until `stop()`; count() is the presses made so far.
function pressKeys(serve, token, vks) {
  let running = true, made = 0;
  const done = (async () => {
    const start = Date.now();
    for (let i = 0; running; ++i) {
      await fetch(serve.address + 'ui/key', {
        method: 'POST', headers: { 'X-Handset-Token': token },
        body: new URLSearchParams({ vk: String(vks[i % vks.length]), action: 'press' }),
      });
      ++made;
      const next = start + (i + 1) * 1000 / 30;
      if (next > Date.now())
        await sleep(next - Date.now());
    }
    return made;
  })();
  return { count: () => made, stop: () => { running = false; return done; } };
}

// mode: 'digits' or 'menu' on the booted phone, 'scroll' with serve_painter.
async function streaming(browser, mode) {
  let serve;
  if (mode === 'scroll') {
    const painter = path.join(binDir, 'serve_painter');
    const args = ['--fps', '30', '--seconds', '16', '--size', '480x800', '--scroll'];
    serve = await startServe({ owner: { program: [painter], args, ready: /painting/ } });
  } else {
    serve = await startServe({ args: ['--size', '480x800'] });
  }
  // The screen's sequence now, from the framebuffer's header (offset 24).
  const fb = openSync(path.join(serve.image, 'screen.fb'), 'r');
  const word = Buffer.alloc(8);
  const screenSeq = () => { readSync(fb, word, 0, 8, 24); return Number(word.readBigUInt64LE(0)); };
  const page = await openPhone(browser, serve.address, { width: 1100, height: 1200 });
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const token = await page.evaluate(() => document.querySelector('meta[name="handset-token"]').content);
  // The digit 5 and Backspace; the right soft key (the menu) and Esc.
  const presser = mode === 'scroll' ? null : pressKeys(serve, token, mode === 'digits' ? [0x35, 0x08] : [0x71, 0x1B]);
  try {
    await page.waitForTimeout(2000);  // settle
    const lags = [];
    const frames0 = await page.evaluate(() => window.phoneView.frames);
    const ticks0 = cpuTicks(serve.child.pid);
    const presses0 = presser ? presser.count() : 0;
    const t0 = Date.now();
    for (let s = 0; s < 10; ++s) {
      await page.waitForTimeout(1000);
      const seq = await page.evaluate(() => window.phoneView.seq);
      lags.push(Math.max(0, (screenSeq() - seq) / 2));
    }
    const secs = (Date.now() - t0) / 1000;
    const cpu = (cpuTicks(serve.child.pid) - ticks0) / hz / secs;
    const frames = (await page.evaluate(() => window.phoneView.frames)) - frames0;
    const presses = presser ? presser.count() - presses0 : 0;
    const first = lags.slice(0, 3), last = lags.slice(-3);
    const avg = (a) => a.reduce((x, y) => x + y, 0) / a.length;
    const what = { digits: 'the phone, a digit and Delete pressed: the accumulator changes',
                   menu: 'the phone, the menu opened and closed: most of the screen changes',
                   scroll: 'serve_painter, every row changes' }[mode];
    console.log(`streaming 480x800 changed 30 times a second (${what}${presser ? `, ${(presses / secs).toFixed(1)} presses a second` : ''}): ` +
                `serve process ${(cpu * 100).toFixed(0)} % of one core, page drew ${(frames / secs).toFixed(1)} frames a second, ` +
                `behind by ${avg(first).toFixed(1)} frames in the first seconds and ${avg(last).toFixed(1)} in the last ` +
                `(target: at most one core, no growing backlog)`);
  } finally {
    if (presser)
      await presser.stop();
    closeSync(fb);
    await page.close();
    await serve.stop();
  }
}

const browser = await launchBrowser();
try {
  await tapToFrame(browser);
  await streaming(browser, 'digits');
  await streaming(browser, 'menu');
  await streaming(browser, 'scroll');
} finally {
  await browser.close();
}
