// The folder picker of the settings page in the real host: "Browse" opens the
// native folder chooser through the script bridge, and cancelling it leaves
// the sync folder as it was. Signing in and choosing the first wedding go
// through the page, by keyboard. Screenshots go to
// build/desktop-shots/bridge-settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { desktopSession, findWindow, waitFor, within, x, isAlive, closeWindow, HOST } from './harness.mjs';

const execFileP = promisify(execFile);
const session = desktopSession();
const SIDECAR = 'http://127.0.0.1:8787';
const ORIGIN = 'dovra://localhost';
const SAVED_FOLDER = '/home/mira/Weddings/Elin-Tomas';
const SHOTS = process.env.DOVRA_SHOTS_DIR || join(dirname(HOST), 'desktop-shots', 'bridge-settings');

// Points in the 1280 × 800 window at (0, 0), read from screenshots of the page.
const AT = {
  loginBackground: [100, 100], // hero gradient, purple
  firstWeddingAvatar: [306, 280], // pale pink circle of the first wedding row
  headerCorner: [10, 10], // header bar outside every control
  syncButton: [1180, 214], // strong pink once the saved folder is known
  settingsTitle: [78, 210], // the section title "Settings", not focusable
  menuSettings: [1100, 140], // inside the open user menu, over the gallery's first row
  settingsCard: [460, 300], // the settings card's white, where the gallery shows pictures
};
// The text inside the sync folder field, clear of its edges (whose shading
// follows the focus of the button below): width, height, left, top.
const FIELD = [400, 24, 64, 409];

async function getJson(path) {
  const res = await fetch(SIDECAR + path);
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return res.json();
}

async function pageRequests() {
  const { requests } = await getJson('/__stand-in/requests');
  return requests.filter((r) => r.origin === ORIGIN && !r.path.startsWith('/media/'));
}

async function pixel([px, py]) {
  const out = await x(session.display, 'import', ['-window', 'root', '-crop', `1x1+${px}+${py}`, '-depth', '8', 'txt:-']);
  const m = out.match(/\((\d+),(\d+),(\d+)/);
  return { r: Number(m[1]), g: Number(m[2]), b: Number(m[3]) };
}
const isPurple = ({ r, g, b }) => r > 140 && g < 90 && b > 170;
const isStrongPink = ({ r, g, b }) => r > 200 && g < 110 && b > 140;
const isWhite = ({ r, g, b }) => r === 255 && g === 255 && b === 255;
const isPaleAvatar = ({ r, g, b }) => r > 240 && g > 215 && g < 240 && b > 235;
const waitPixel = (what, at, pred, ms = 30000) => waitFor(what, async () => pred(await pixel(at)), ms, 150);
const type = (text) => x(session.display, 'xdotool', ['type', '--delay', '30', text]);
const find = (what, pred, ms = 30000) => waitFor(what, async () => (await pageRequests()).find(pred), ms, 150);
const key = (...keys) => x(session.display, 'xdotool', ['key', '--delay', '60', ...keys]);
const click = ([px, py]) => x(session.display, 'xdotool', ['mousemove', String(px), String(py), 'click', '1']);
async function crop([w, h, left, top]) {
  const { stdout } = await execFileP('import', ['-window', 'root', '-crop', `${w}x${h}+${left}+${top}`, 'rgb:-'], {
    env: { ...process.env, DISPLAY: session.display },
    encoding: 'buffer',
    maxBuffer: 1 << 24,
  });
  return stdout;
}
// Two crops of the same text: the glyphs' shading may differ a little with
// the page's focus, another text differs in many pixels.
function sameText(a, b) {
  let differing = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 96) differing++;
  }
  return a.length === b.length && differing < a.length / 3 / 100;
}
// The id of the mapped window of that exact title, or null after `ms`.
async function findByName(name, ms = 20000) {
  const look = async () => {
    try {
      return (await x(session.display, 'xdotool', ['search', '--onlyvisible', '--name', `^${name}$`])).trim().split('\n')[0] || null;
    } catch {
      return null;
    }
  };
  return ms === 0 ? look() : waitFor(`a window named "${name}"`, look, ms, 200);
}
const shot = (name) => x(session.display, 'import', ['-window', 'root', join(SHOTS, `${name}.png`)]);

test('Browse on the settings page opens the native folder chooser; cancelling changes nothing', async (t) => {
  rmSync(SHOTS, { recursive: true, force: true });
  mkdirSync(SHOTS, { recursive: true });
  t.diagnostic(`screenshots: ${SHOTS}`);

  const launcher = join(dirname(HOST), 'dovra-sidecar');
  assert.ok(existsSync(launcher), `the development launcher ${launcher} is missing`);
  const sb = session.sandbox();
  copyFileSync(launcher, join(sb.app, 'dovra-sidecar'));
  const host = session.launch(sb, {
    env: { DOVRA_STANDIN_OPTIONS: '--exit-on-stdin-end' },
  });
  const win = await findWindow(session.display);
  const info = await waitFor('the stand-in started by the host', async () => {
    try {
      return await getJson('/__stand-in/info');
    } catch {
      return null;
    }
  });
  assert.equal(info.dataDir, sb.sidecarDataDir, 'another sidecar holds 127.0.0.1:8787');
  session.defer(() => {
    if (isAlive(info.pid)) process.kill(info.pid, 'SIGKILL');
  });

  // Sign in, then choose the first wedding (past the logo link and "Sign out").
  await find('the session request', (r) => r.path === '/api/auth/session');
  await waitPixel('the sign-in page', AT.loginBackground, isPurple);
  await x(session.display, 'xdotool', ['mousemove', ...AT.loginBackground.map(String)]);
  await x(session.display, 'xdotool', ['windowfocus', '--sync', win]);
  await key('Tab');
  await type('mira@harvenne.test');
  await key('Tab');
  await type('shutter');
  await key('Return');
  await find('the wedding list request', (r) => r.path === '/api/weddings');
  await waitPixel('the wedding rows', AT.firstWeddingAvatar, isPaleAvatar);
  await key('Tab', 'Tab', 'Tab', 'Return');
  await find('the first media page', (r) => r.path === '/api/media');
  const configLoads = async () => (await pageRequests()).filter((r) => r.path === '/api/sync/config').length;
  const loadsBefore = await configLoads();

  // The user menu: past the logo link, "Gallery" and "Shortlist"; then past
  // "Switch wedding" to "Settings".
  await waitPixel('the gallery with Sync enabled', AT.syncButton, isStrongPink);
  for (let attempt = 1; ; attempt++) {
    await click(AT.headerCorner);
    await key('Tab', 'Tab', 'Tab', 'Tab', 'Return');
    const opened = await waitPixel('the user menu', AT.menuSettings, isWhite, 5000).catch(() => false);
    if (opened) break;
    if (attempt === 3) throw new Error('the user menu did not open');
    await key('Escape');
  }
  await key('Tab', 'Tab', 'Return');
  await waitPixel('the settings card', AT.settingsCard, isWhite);
  await waitFor('the settings page to load the configuration', async () => (await configLoads()) > loadsBefore);
  const fieldBefore = await waitFor('the sync folder field to settle', async () => {
    const first = await crop(FIELD);
    await new Promise((r) => setTimeout(r, 300));
    return first.equals(await crop(FIELD)) && first;
  });
  await shot('01-settings');

  // From the section title: the folder field, then "Browse".
  await click(AT.settingsTitle);
  await key('Tab', 'Tab', 'Return');
  const chooser = await findByName('Choose sync folder');
  await new Promise((r) => setTimeout(r, 500));
  await shot('02-folder-chooser-open');
  await x(session.display, 'xdotool', ['windowfocus', '--sync', chooser]);
  await key('Escape');
  await waitFor('the chooser to close', async () => !(await findByName('Choose sync folder', 0)));
  // Time for a wrongly taken answer to reach the sidecar.
  await new Promise((r) => setTimeout(r, 1000));
  await shot('03-after-cancel');

  const asked = (await pageRequests()).filter(
    (r) => r.path === '/api/pick-folder' || (r.method === 'PUT' && r.path === '/api/sync/config'),
  );
  assert.deepEqual(asked, [], 'a cancelled chooser asks the sidecar nothing and saves nothing');
  assert.equal((await getJson('/api/sync/config')).sync_folder_path, SAVED_FOLDER);
  assert.ok(sameText(fieldBefore, await crop(FIELD)), 'the sync folder field is unchanged');

  await closeWindow(session.display, win);
  assert.notEqual(await within(host.exited, 15000), 'timed out');
});
