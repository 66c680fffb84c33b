// The folder picker of the settings page in the real host: "Browse" opens the
// native folder chooser through the script bridge, and cancelling it leaves
// the sync folder as it was. Signing in and choosing the first wedding go
// through the page, by keyboard. Screenshots go to
// build/desktop-shots/bridge-settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktopSession, waitFor, within, closeWindow } from './harness.mjs';
import {
  AT as COMMON_AT, isStrongPink, isWhite, getJson, pageRequests, findRequest as find,
  driver, screenshots, startWithStandIn, signIn, chooseFirstWedding,
} from './flows.mjs';

const session = desktopSession();
const d = driver(session);
const { key, click, waitPixel, crop, findByName } = d;
const SAVED_FOLDER = '/home/mira/Weddings/Elin-Tomas';

// Points in the 1280 × 800 window at (0, 0), read from screenshots of the page.
const AT = {
  ...COMMON_AT,
  settingsTitle: [78, 210], // the section title "Settings", not focusable
  menuSettings: [1100, 140], // inside the open user menu, over the gallery's first row
  settingsCard: [460, 300], // the settings card's white, where the gallery shows pictures
};
// The text inside the sync folder field, clear of its edges (whose shading
// follows the focus of the button below): width, height, left, top.
const FIELD = [400, 24, 64, 409];

// Two crops of the same text: the glyphs' shading may differ a little with
// the page's focus, another text differs in many pixels.
function sameText(a, b) {
  let differing = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 96) differing++;
  }
  return a.length === b.length && differing < a.length / 3 / 100;
}

test('Browse on the settings page opens the native folder chooser; cancelling changes nothing', async (t) => {
  const shot = screenshots(session, t, 'bridge-settings');
  const { host, win } = await startWithStandIn(session, '--exit-on-stdin-end');

  // Sign in, then choose the first wedding (past the logo link and "Sign out").
  await signIn(d, win);
  await chooseFirstWedding(d);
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
  await d.focus(chooser);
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
