// Driving the real page in the host as a person would: keys, clicks and
// pixels on the test file's display, the stand-in sidecar started by the
// development launcher beside the host, and the steps every flow begins with.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { findWindow, waitFor, x, isAlive, HOST } from './harness.mjs';

export const SIDECAR = 'http://127.0.0.1:8787';
export const ORIGIN = 'dovra://localhost';

// Points in the 1280 × 800 window at (0, 0), read from screenshots of the page.
export const AT = {
  loginBackground: [100, 100], // hero gradient, purple
  headerCorner: [10, 10], // header bar outside every control
  firstWeddingAvatar: [306, 280], // pale pink circle of the first wedding row
  syncButton: [1180, 214], // strong pink while enabled, pale while disabled
};

export const isPurple = ({ r, g, b }) => r > 140 && g < 90 && b > 170;
export const isStrongPink = ({ r, g, b }) => r > 200 && g < 110 && b > 140;
export const isWhite = ({ r, g, b }) => r === 255 && g === 255 && b === 255;
export const isPaleAvatar = ({ r, g, b }) => r > 240 && g > 215 && g < 240 && b > 235;

export async function getJson(path) {
  const res = await fetch(SIDECAR + path);
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return res.json();
}

// What the page asked of the sidecar; the test's own calls carry no origin.
export async function pageRequests() {
  const { requests } = await getJson('/__stand-in/requests');
  return requests.filter((r) => r.origin === ORIGIN && !r.path.startsWith('/media/'));
}

export const findRequest = (what, pred, ms = 30000) => waitFor(what, async () => (await pageRequests()).find(pred), ms, 150);

// Keyboard, mouse and screen of the session's display.
export function driver(session) {
  const on = (cmd, args, opts) => x(session.display, cmd, args, opts);
  const d = {
    key: (...keys) => on('xdotool', ['key', '--delay', '60', ...keys]),
    type: (text) => on('xdotool', ['type', '--delay', '30', text]),
    click: ([px, py]) => on('xdotool', ['mousemove', String(px), String(py), 'click', '1']),
    moveTo: ([px, py]) => on('xdotool', ['mousemove', String(px), String(py)]),
    async focus(win) {
      await on('xdotool', ['windowfocus', '--sync', win]);
    },
    // Focuses the window, then presses one key without the held modifiers.
    async pressKey(win, key) {
      await d.focus(win);
      await on('xdotool', ['key', '--clearmodifiers', key]);
    },
    async pixel([px, py]) {
      const out = await on('import', ['-window', 'root', '-crop', `1x1+${px}+${py}`, '-depth', '8', 'txt:-']);
      const m = out.match(/\((\d+),(\d+),(\d+)/);
      return { r: Number(m[1]), g: Number(m[2]), b: Number(m[3]) };
    },
    waitPixel: (what, at, pred, ms = 30000) => waitFor(what, async () => pred(await d.pixel(at)), ms, 150),
    // Raw RGB of a rectangle: width, height, left, top.
    crop: ([w, h, left, top]) => on('import', ['-window', 'root', '-crop', `${w}x${h}+${left}+${top}`, 'rgb:-'], { encoding: 'buffer' }),
    // The id of the mapped window of that exact title, or null after `ms`.
    async findByName(name, ms = 20000) {
      const look = async () => {
        try {
          return (await on('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`])).trim().split('\n')[0] || null;
        } catch {
          return null; // xdotool exits 1 when nothing matches
        }
      };
      return ms === 0 ? look() : waitFor(`a window named "${name}"`, look, ms, 200);
    },
  };
  return d;
}

// A folder for a test's screenshots (build/desktop-shots/<name>, or
// DOVRA_SHOTS_DIR), emptied; returns the function that takes one.
export function screenshots(session, t, name) {
  const dir = process.env.DOVRA_SHOTS_DIR || join(dirname(HOST), 'desktop-shots', name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  t.diagnostic(`screenshots: ${dir}`);
  return (shot) => x(session.display, 'import', ['-window', 'root', join(dir, `${shot}.png`)]);
}

// The real host with the development launcher beside it as its sidecar;
// resolves once its window is up and the stand-in on the port is the one
// this host started.
export async function startWithStandIn(session, standInOptions) {
  const launcher = join(dirname(HOST), 'dovra-sidecar');
  assert.ok(existsSync(launcher), `the development launcher ${launcher} is missing`);
  const sb = session.sandbox();
  copyFileSync(launcher, join(sb.app, 'dovra-sidecar'));
  const host = session.launch(sb, { env: { DOVRA_STANDIN_OPTIONS: standInOptions } });
  const win = await findWindow(session.display, undefined, host);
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
  return { sb, host, win, info };
}

// Sign in with the fixture account: Tab into the e-mail field, type both
// fields, Return in the password. `beforeSubmit` runs just before Return.
export async function signIn(d, win, beforeSubmit = async () => {}) {
  await findRequest('the session request', (r) => r.path === '/api/auth/session');
  await d.waitPixel('the sign-in page', AT.loginBackground, isPurple);
  await d.moveTo(AT.loginBackground);
  await d.focus(win);
  await d.key('Tab');
  await d.type('mira@harvenne.test');
  await d.key('Tab');
  await d.type('shutter');
  await beforeSubmit();
  await d.key('Return');
}

// Choose the first wedding: past the logo link and "Sign out" to its row.
// `beforeChoose` runs once the rows are drawn.
export async function chooseFirstWedding(d, beforeChoose = async () => {}) {
  await findRequest('the wedding list request', (r) => r.path === '/api/weddings');
  await d.waitPixel('the wedding rows', AT.firstWeddingAvatar, isPaleAvatar);
  await beforeChoose();
  await d.key('Tab', 'Tab', 'Tab', 'Return');
}
