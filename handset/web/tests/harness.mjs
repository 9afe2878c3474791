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

// A provisioned image in a temporary folder and `handset serve` on it.
// Resolves once the server has printed its address.
export async function startServe({ args = [] } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'handset-web-'));
  const image = path.join(dir, 'image');
  handset(image, 'image', 'init');
  const child = spawn(handsetPath, ['--image', image, 'serve', '--port', '0', ...args],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stderr.on('data', (d) => { err += d; });
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('handset serve printed no address: ' + err)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /served at (http:\/\/\S+\/)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error('handset serve ended (' + code + '): ' + err)));
  });
  return {
    image, address, child,
    handset: (...a) => handset(image, ...a),
    // Ctrl-C, as a person ends it; resolves with the exit code.
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
        child.kill('SIGINT');
        const code = await ended;
        rmSync(dir, { recursive: true, force: true });
        return code;
      }
      rmSync(dir, { recursive: true, force: true });
      return child.exitCode;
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
