// The web view's figures, a timed tool run in Chromium (bench/run runs it;
// it needs what ./run setup installs for the browser tests):
//
//   1. tap to frame: from a tap on the page's screen until the page has
//      drawn the frame that shows its effect (a check box of the options
//      sheet ticked and unticked), the median and the 90th percentile of 40
//   2. streaming: a 480x800 screen repainted 30 times a second by another
//      process (bench's serve_painter) served by `handset serve --attach`
//      to a page for 10 seconds: the serve process's CPU, the frames the
//      page drew, and how far behind the screen the page was in the first
//      and the last seconds (a backlog that grows shows as a larger lag)
//
//   node bench/serve_figures.mjs
import path from 'node:path';
import { readFileSync, openSync, readSync, closeSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const harness = await import(path.join(here, '../handset/web/tests/harness.mjs'));
const { startServe, launchBrowser, openPhone, screenToPage, region, binDir } = harness;

const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };

async function tapToFrame(browser) {
  const serve = await startServe({ owner: ['options'] });
  const page = await openPhone(browser, serve.address, { width: 1100, height: 1000 });
  const box = [7, 207, 12, 12];
  const at = await screenToPage(page, 60, 213);
  const times = [];
  try {
    for (let i = 0; i < 40; ++i) {
      const before = await region(page, box);
      // The page notes the tap's time and the time of the first frame whose
      // box differs from what it showed before.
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
      }), [before, box]);
      await page.waitForTimeout(20);
      await page.mouse.click(at.x, at.y);
      times.push(await done);
      await page.waitForTimeout(250);
    }
  } finally {
    await page.close();
    await serve.stop();
  }
  console.log(`tap to frame (options sheet at 240x320, 40 taps): median ${median(times).toFixed(1)} ms, ` +
              `90th percentile ${pct(times, 0.9).toFixed(1)} ms (target: median at most 50 ms)`);
}

function cpuTicks(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
}

async function streaming(browser, mode) {
  const painter = path.join(binDir, 'serve_painter');
  const args = ['--fps', '30', '--seconds', '16', '--size', '480x800', ...(mode === 'scroll' ? ['--scroll'] : [])];
  const serve = await startServe({ owner: { program: [painter], args, ready: /painting/ } });
  // The screen's sequence now, from the framebuffer's header (offset 24).
  const fb = openSync(path.join(serve.image, 'screen.fb'), 'r');
  const word = Buffer.alloc(8);
  const screenSeq = () => { readSync(fb, word, 0, 8, 24); return Number(word.readBigUInt64LE(0)); };
  const page = await openPhone(browser, serve.address, { width: 1100, height: 1200 });
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  try {
    await page.waitForTimeout(2000);  // settle
    const lags = [];
    const frames0 = await page.evaluate(() => window.phoneView.frames);
    const ticks0 = cpuTicks(serve.child.pid);
    const t0 = Date.now();
    for (let s = 0; s < 10; ++s) {
      await page.waitForTimeout(1000);
      const seq = await page.evaluate(() => window.phoneView.seq);
      lags.push(Math.max(0, (screenSeq() - seq) / 2));
    }
    const secs = (Date.now() - t0) / 1000;
    const cpu = (cpuTicks(serve.child.pid) - ticks0) / hz / secs;
    const frames = (await page.evaluate(() => window.phoneView.frames)) - frames0;
    const first = lags.slice(0, 3), last = lags.slice(-3);
    const avg = (a) => a.reduce((x, y) => x + y, 0) / a.length;
    console.log(`streaming 480x800 at 30 frames a second (${mode === 'scroll' ? 'every row changes' : 'a 480x120 band changes'}): ` +
                `serve process ${(cpu * 100).toFixed(0)} % of one core, page drew ${(frames / secs).toFixed(1)} frames a second, ` +
                `behind by ${avg(first).toFixed(1)} frames in the first seconds and ${avg(last).toFixed(1)} in the last ` +
                `(target: at most one core, no growing backlog)`);
  } finally {
    closeSync(fb);
    await page.close();
    await serve.stop();
  }
}

const browser = await launchBrowser();
try {
  await tapToFrame(browser);
  await streaming(browser, 'band');
  await streaming(browser, 'scroll');
} finally {
  await browser.close();
}
