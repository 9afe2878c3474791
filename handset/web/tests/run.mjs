// Runs the browser tests (ctest's handset_browser_tests). They need what
// ./run setup installs: playwright-core in node_modules here (npm ci) and
// Debian's chromium. Without them the run is skipped (exit 77), except in
// CI, where it fails: a CI machine is set up by ./run setup.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const missing = [];
if (Number(process.versions.node.split('.')[0]) < 20)
  missing.push('node 20 or newer (this is ' + process.version + ')');
if (!existsSync(path.join(here, 'node_modules', 'playwright-core')))
  missing.push('playwright-core (npm ci in handset/web/tests)');
const { chromiumPath } = existsSync(path.join(here, 'node_modules', 'playwright-core'))
  ? await import('./harness.mjs') : { chromiumPath: () => null };
if (!chromiumPath())
  missing.push('chromium on PATH (or HANDSET_CHROMIUM)');
if (missing.length) {
  console.log('browser tests not run: no ' + missing.join(', no ') + '; ./run setup installs them');
  process.exit(process.env.CI ? 1 : 77);
}
const files = process.argv.slice(2);
const r = spawnSync(process.execPath, ['--test', ...files],
                    { cwd: here, stdio: 'inherit' });
process.exit(r.status === null ? 1 : r.status);
