// The main flow in the real host, driven as a person would with keyboard and
// mouse under Xvfb, with the stand-in sidecar started by the development
// launcher beside the host: sign in, choose a wedding, sync, export an album.
// Screenshots of each stage go to build/desktop-shots/main-flow (or to
// DOVRA_SHOTS_DIR). The people
// page has no link, so no key or click reaches it; it is not part of the flow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktopSession, waitFor, within, x, isAlive, closeWindow } from './harness.mjs';
import {
  AT as COMMON_AT, ORIGIN, isStrongPink, getJson, pageRequests, findRequest as find,
  driver, screenshots, startWithStandIn, signIn, chooseFirstWedding,
} from './flows.mjs';

const session = desktopSession();
const d = driver(session);
const { key, type, click, waitPixel } = d;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
// A quicker pace than the stand-in's default, slow enough to catch a running job.
const STANDIN_OPTIONS = '--exit-on-stdin-end --event-ms 150';

// Points in the 1280 × 800 window at (0, 0), read from screenshots of the page.
const AT = {
  ...COMMON_AT,
  shortlistLink: [690, 31], // "Shortlist" in the header's navigation
  sectionTitle: [119, 210], // "Photo Selection", not focusable
  exportButton: [64, 457], // strong pink while enabled, pale while disabled
};

// The sidecar's record of job `id` once `holds` is true of it.
const jobWhen = (what, id, holds) =>
  waitFor(what, async () => (await getJson('/api/jobs')).jobs.find((j) => j.id === id && holds(j)));

let shot;

test('sign in, choose a wedding, sync, export a shortlist album', async (t) => {
  shot = screenshots(session, t, 'main-flow');
  try {
    await mainFlow();
  } catch (failure) {
    // What the window showed when a step gave up.
    await shot('failure').catch(() => {});
    throw failure;
  }
});

async function mainFlow() {
  const { sb, host, win, info } = await startWithStandIn(session, STANDIN_OPTIONS);
  const geometry = await x(session.display, 'xdotool', ['getwindowgeometry', win]);
  assert.match(geometry, /Position: 0,0 .*\n.*Geometry: 1280x800/, 'the points below assume the window at (0, 0), 1280 × 800');

  await signIn(d, win, () => shot('01-sign-in'));
  const login = await find('the sign-in request', (r) => r.method === 'POST' && r.path === '/api/auth/login');
  const loginBody = JSON.parse(login.body);
  assert.equal(loginBody.email, 'mira@harvenne.test');
  assert.equal(loginBody.password, 'shutter');

  await chooseFirstWedding(d, () => shot('02-weddings'));
  const select = await find('the wedding choice', (r) => r.method === 'POST' && r.path === '/api/weddings/select');
  assert.equal(select.query.wedding_id, 'wed-harbour-2026');

  // The gallery: Sync is enabled once the saved folder is known.
  await find('the first media page', (r) => r.path === '/api/media');
  await find('the sync configuration', (r) => r.path === '/api/sync/config');
  await waitPixel('Sync to be enabled', AT.syncButton, isStrongPink);
  await shot('03-gallery');
  const mediaLoadsBefore = (await pageRequests()).filter((r) => r.path === '/api/media').length;

  // Sync by mouse: the web view queues mouse and keys apart, so on a busy
  // machine a Tab could overtake a click that came before it.
  await click(AT.syncButton);
  const syncStream = await find('the sync stream', (r) => r.path === '/api/sync/run/stream');
  assert.equal(syncStream.origin, ORIGIN);
  assert.equal(syncStream.query.direction, 'both');
  assert.match(syncStream.query.jobId, UUID);
  const syncId = syncStream.query.jobId;

  await jobWhen('the sync to reach its downloads', syncId, (j) => j.phase === 'download');
  await shot('04-sync-dock-running');
  const sync = await jobWhen('the sync to finish', syncId, (j) => j.status !== 'running');
  assert.equal(sync.status, 'done');
  assert.equal(sync.message, '↑ 5 uploaded · ↓ 4 downloaded');
  // The page saw the end: Sync is enabled again and the gallery reloads its media.
  await waitPixel('Sync to be enabled after the sync', AT.syncButton, isStrongPink);
  await waitFor('the gallery to reload its media', async () =>
    (await pageRequests()).filter((r) => r.path === '/api/media').length > mediaLoadsBefore,
  );
  await shot('05-sync-dock-done');
  const config = await getJson('/api/sync/config');
  assert.ok(config.last_sync_at, 'the finished sync set last_sync_at');
  // A sync of a few seconds sees the 2 s polling of running jobs at least once.
  const polls = (await pageRequests()).filter(
    (r) => r.path === '/api/jobs' && r.time > syncStream.time && r.time < sync.finishedAt,
  );
  assert.ok(polls.length >= 1, 'the layout polls the job list while the sync runs');

  // To the shortlist by mouse, for the same reason as Sync above.
  await click(AT.shortlistLink);
  await find('the album list', (r) => r.path === '/api/albums');

  // From the section title into the album choice: Home, then Down picks the
  // first album. Until the page asks for that album's selections the steps are
  // taken again from the click: on a slow machine the options may not have
  // been drawn yet when the keys came. Home makes a repeat land on the same album.
  const selectionsOf = (r) => r.path === '/api/selections';
  let selections = null;
  for (let attempt = 1; !selections; attempt++) {
    await click(AT.sectionTitle);
    await key('Tab', 'Home', 'Down');
    const last = attempt === 5;
    selections = await find('the selections of the chosen album', selectionsOf, last ? 30000 : 4000).catch((e) => {
      if (last) throw e;
      return null;
    });
  }
  assert.equal(selections.query.albumId, 'alb-ceremony');

  // The export folder, then past "Browse…" to "Export originals".
  await key('Tab');
  await type('/home/mira/Exports/Ceremony');
  await waitPixel('Export to be enabled', AT.exportButton, isStrongPink);
  await key('Tab', 'Tab', 'Return');
  const exportStream = await find('the export stream', (r) => r.path === '/api/selections/export/stream');
  assert.deepEqual(
    { ...exportStream.query, jobId: undefined },
    { albumId: 'alb-ceremony', exportDir: '/home/mira/Exports/Ceremony', jobId: undefined, title: 'Export · Ceremony favourites' },
  );
  assert.match(exportStream.query.jobId, UUID);
  const exportId = exportStream.query.jobId;

  await jobWhen('the export to be halfway', exportId, (j) => j.current >= 5);
  await shot('06-job-tray-export-running');
  const exported = await jobWhen('the export to finish', exportId, (j) => j.status !== 'running');
  assert.equal(exported.status, 'done');
  assert.equal(exported.message, 'Exported 11, skipped 2, failed 1 of 14');
  await waitPixel('Export to be enabled after the export', AT.exportButton, isStrongPink);
  await shot('07-shortlist-export-done');

  // Every page request went to the sidecar from the page's own origin, and
  // the page opened exactly one stream of each kind.
  const all = await pageRequests();
  assert.equal(all.filter((r) => r.path === '/api/sync/run/stream').length, 1);
  assert.equal(all.filter((r) => r.path === '/api/selections/export/stream').length, 1);

  // Closing the window ends the host, and with it the stand-in.
  await closeWindow(session.display, win);
  assert.notEqual(await within(host.exited, 15000), 'timed out', 'the host ends when its window is closed');
  await waitFor('the stand-in to end with the host', () => !isAlive(info.pid), 15000);
  // The web view's helper processes end too, so nothing writes into the sandbox any more.
  await waitFor('every process of the host to end', () => sb.processes().length === 0, 15000);
}
