// What the browser tests and the figures share: a fresh device image, a
// running `handset serve` on it (on a free port of 127.0.0.1) and Debian's
// Chromium driven by playwright-core.
//
// HANDSET_BIN names the folder of the built programs (build/bin by
// default); the browser is HANDSET_CHROMIUM, else the chromium on PATH.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const binDir = process.env.HANDSET_BIN || path.resolve(here, '../../../build/bin');
export const handsetPath = path.join(binDir, 'handset');

// The browser: a setting, else the one on PATH.
export function chromiumPath() {
  if (process.env.HANDSET_CHROMIUM)
    return process.env.HANDSET_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (existsSync(p))
        return p;
    }
  }
  return null;
}

// Runs a handset verb on the image; its standard output.
export function handset(image, ...args) {
  return execFileSync(handsetPath, ['--image', image, ...args], { encoding: 'utf8' });
}

// Starts a handset verb on the image and resolves once its output matches
// `ready` (with the match), failing when it ends first or takes too long.
function startVerb(image, args, ready, program = null) {
  const child = program ? spawn(program[0], [...program.slice(1), image, ...args], { stdio: ['ignore', 'pipe', 'pipe'] })
                        : spawn(handsetPath, ['--image', image, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stderr.on('data', (d) => { err += d; });
  const matched = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('handset ' + args[0] + ' did not start: ' + err)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = ready.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('handset ' + args[0] + ' ended (' + code + '): ' + err));
    });
  });
  return { child, matched };
}

// Ctrl-C, as a person ends it; resolves with the exit code.
async function interrupt(child) {
  if (child.exitCode !== null || child.signalCode !== null)
    return child.exitCode;
  const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  child.kill('SIGINT');
  return ended;
}

// A provisioned image in a temporary folder and `handset serve` on it,
// booting the phone; with `owner` (a handset verb, e.g. ['options'], or
// { program: [path], args, ready } for another program given the image
// folder first) that owns the screen and serve attaches to it. Resolves
// once the server has printed its address.
export async function startServe({ args = [], owner = null } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'handset-web-'));
  const image = path.join(dir, 'image');
  handset(image, 'image', 'init');
  let ownerChild = null;
  if (owner) {
    const o = Array.isArray(owner) ? startVerb(image, owner, /open|running/)
                                   : startVerb(image, owner.args || [], owner.ready, owner.program);
    ownerChild = o.child;
    await o.matched;
    args = ['--attach', ...args];
  }
  const serve = startVerb(image, ['serve', '--port', '0', ...args], /served at (http:\/\/\S+\/)/);
  const address = (await serve.matched)[1];
  return {
    image, address, child: serve.child, owner: ownerChild, ownerOutput: ownerChild ? ownerChild.stdout : null,
    handset: (...a) => handset(image, ...a),
    async stop() {
      const code = await interrupt(serve.child);
      if (ownerChild)
        await interrupt(ownerChild);
      rmSync(dir, { recursive: true, force: true });
      return code;
    },
  };
}

export async function launchBrowser() {
  const executablePath = chromiumPath();
  if (!executablePath)
    throw new Error('no chromium on PATH (./run setup installs Debian\'s chromium)');
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// A page of the served phone, once it shows a frame.
export async function openPhone(browser, address, viewport = { width: 1200, height: 1000 }) {
  const page = await browser.newPage({ viewport });
  await page.goto(address);
  await page.waitForFunction(() => window.phoneView && window.phoneView.frames > 0);
  return page;
}

// The page's canvas point of a screen pixel, for a click.
export async function screenToPage(page, x, y) {
  return page.evaluate(([sx, sy]) => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { x: r.left + (sx + 0.5) * r.width / c.width, y: r.top + (sy + 0.5) * r.height / c.height };
  }, [x, y]);
}

// Waits until the page's event log pane shows a line of `kind`.
export async function waitForLogKind(page, kind, timeout = 10000) {
  await page.waitForFunction((k) => [...document.querySelectorAll('#log div')].some((d) => d.dataset.kind === k),
                             kind, { timeout });
}

// The colour of a screen pixel as the page shows it (0xRRGGBB).
export function pixel(p, x, y) {
  return p.evaluate(([px, py]) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(px, py, 1, 1).data;
    return (d[0] << 16) | (d[1] << 8) | d[2];
  }, [x, y]);
}

// A checksum of a rectangle [x, y, w, h] of the screen the page shows.
export function region(p, r) {
  return p.evaluate((rect) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(...rect).data;
    return d.reduce((sum, v, i) => (sum + v * (i + 1)) % 1000000007, 0);
  }, r);
}

// Waits until a rectangle of the screen the page shows differs from `before`.
export function waitForRegionChange(p, r, before, timeout = 10000) {
  return p.waitForFunction(([b, rect]) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(...rect).data;
    return d.reduce((sum, v, i) => (sum + v * (i + 1)) % 1000000007, 0) !== b;
  }, [before, r], { timeout });
}

// A test file's phone: before its tests a served image (startServe with
// `options`), a browser and a page on it, handed to `take({ serve,
// browser, page })`; after them all closed, serve ended by Ctrl-C with
// exit code 0.
export function servedPhone(options, take) {
  let s = {};
  before(async () => {
    s.serve = await startServe(options);
    s.browser = await launchBrowser();
    s.page = await openPhone(s.browser, s.serve.address);
    take(s);
  });
  after(async () => {
    if (s.browser)
      await s.browser.close();
    if (s.serve)
      assert.equal(await s.serve.stop(), 0, 'handset serve ends cleanly on Ctrl-C');
  });
}
