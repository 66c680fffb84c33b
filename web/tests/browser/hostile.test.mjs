// The built page against the stand-in sidecar in its hostile mode: for each
// class of malformed or misleading answer the page keeps showing text, never
// an empty window, raises no uncaught error, never scrolls sideways, shows
// counts and statuses that are true, and starts one sync per intent.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { repoRoot, useHarness } from './harness.mjs';
import { eventually, harbour, openSignedIn, requestsTo } from './signedIn.mjs';

const h = useHarness();
const shots = path.join(repoRoot, 'web/test-results');
mkdirSync(shots, { recursive: true });

// A wedding whose id is a number; the hostile job list names it as "4821".
const numbered = { id: 4821, name: 'Aiyana & Joss' };
const screenFailed = 'Something went wrong while showing this screen.';

/** Opens the page on `route` with the hostile classes in force; uncaught errors are collected. */
async function open(classes, route, wedding = harbour, knobs = {}) {
  await h.sidecar.knobs({ hostile: classes, ...knobs });
  if (wedding !== harbour) {
    await h.sidecar.api('POST', '/api/auth/login', { email: 'mira@harvenne.test', password: 'shutter', base_url: '' });
    await h.sidecar.api('POST', `/api/weddings/select?wedding_id=${wedding.id}`, { wedding_id: wedding.id });
    await h.sidecar.api('PUT', '/api/sync/config', { sync_folder_path: '/home/mira/Weddings/Aiyana', sync_direction: 'both', sync_enabled: true });
  }
  const errors = [];
  const page = await openSignedIn(h, route, wedding, {}, (p) => p.on('pageerror', (error) => errors.push(error.message)));
  return { page, errors };
}

/** What every hostile screen must be: text on it, no failed part, nothing sideways, no uncaught error. */
async function look(page, errors, name) {
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(shots, `hostile-${name}.png`) });
  const seen = await page.evaluate(() => ({
    text: document.body.innerText.trim().length,
    wide: document.documentElement.scrollWidth - window.innerWidth,
  }));
  assert.ok(seen.text > 0, `${name}: the window shows text`);
  assert.ok(seen.wide <= 0, `${name}: the page is ${seen.wide}px wider than the window`);
  assert.equal(await page.getByText(screenFailed).count(), 0, `${name}: no part of the page failed to draw`);
  assert.deepEqual(errors, [], `${name}: no uncaught error`);
}

async function visit(page, route, ready) {
  await page.goto(h.url(route));
  await ready(page);
}

const startSync = async (page) => {
  await page.getByText('Upload & download', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Sync', exact: true }).click();
  const dock = page.getByLabel('Sync progress');
  await dock.getByRole('heading', { name: 'Sync sync' }).waitFor();
  return dock;
};

/** Every "a/b" counter in the dock and the tray while `until` is pending. */
async function countersUntil(page, until) {
  const seen = new Set();
  let done = false;
  const finished = until.finally(() => (done = true));
  while (!done) {
    const texts = await page.evaluate(() =>
      [...document.querySelectorAll('[aria-label="Sync progress"] *, [data-job-id] *, [aria-label="Export progress"] *')]
        .filter((el) => el.children.length === 0)
        .map((el) => el.textContent.trim()),
    );
    for (const text of texts) for (const m of text.matchAll(/(\d+) ?\/ ?(\d+)/g)) seen.add(`${m[1]}/${m[2]}`);
    await page.waitForTimeout(100);
  }
  await finished;
  return [...seen];
}

const overTotal = (counters) => counters.filter((c) => Number(c.split('/')[0]) > Number(c.split('/')[1]));

const screens = {
  weddings: (page) => page.getByRole('heading', { name: 'My Weddings' }).waitFor(),
  gallery: (page) => page.locator('[data-media-id]').first().waitFor(),
  shortlist: async (page) => {
    await page.getByLabel('Shortlist album').locator('option').nth(2).waitFor({ state: 'attached' });
    await page.getByLabel('Shortlist album').selectOption({ index: 2 });
    await page.getByText(/shortlisted$/).waitFor();
  },
  people: (page) => page.locator('[data-person-id]').first().waitFor(),
  settings: (page) => page.getByRole('heading', { name: 'Folder sync' }).waitFor(),
};

describe('hostile sidecar', () => {
  const browsing = [
    ['null entries', ['null-entries']],
    ['wrong types', ['wrong-types']],
    ['very long names', ['long-name']],
    ['every class at once', ['all']],
  ];
  for (const [name, classes] of browsing) {
    test(`${name}: every screen still shows its records`, async () => {
      const { page, errors } = await open(classes, '/gallery');
      for (const [screen, ready] of Object.entries(screens)) {
        await visit(page, `/${screen}`, ready);
        await look(page, errors, `${name.replaceAll(' ', '-')}-${screen}`);
      }
      await page.context().close();
    });
  }

  test('wrong types: fallbacks stand in, and records without ids offer no actions', async () => {
    const { page, errors } = await open(['wrong-types'], '/gallery');
    await visit(page, '/weddings', screens.weddings);
    const row = page.getByRole('button', { name: /hostile-types/ });
    await row.getByText('Wedding', { exact: true }).waitFor();

    await visit(page, '/gallery', screens.gallery);
    // The detail's name is a number: the header keeps the stored name; the
    // tray shows the other wedding's malformed export without its object texts.
    await page.getByRole('heading', { level: 1, name: harbour.name, exact: true }).waitFor();
    const foreign = page.locator('[data-job-id="hostile-foreign-export"]');
    await foreign.getByText('Running', { exact: true }).waitFor();
    assert.equal(await page.getByText('[object Object]').count(), 0);
    assert.equal(await page.locator('[data-job-id="5"]').count(), 0, 'a finished job without an end time is not shown');

    await visit(page, '/shortlist', screens.shortlist);
    const noId = page.getByLabel('Shortlist album').locator('option', { hasText: 'Album without an id (3)' });
    assert.equal(await noId.isDisabled(), true);

    await visit(page, '/settings', screens.settings);
    assert.equal(await page.getByText(/^Last sync:/).count(), 0, 'an object is no moment of a last sync');

    await visit(page, '/people', screens.people);
    const nameless = page.locator('main .grid > div', { hasText: 'person_without_id' });
    await nameless.getByText('Unnamed', { exact: true }).waitFor();
    assert.equal(await nameless.getByRole('button', { name: 'Add name' }).count(), 0);
    await look(page, errors, 'wrong-types-people-actions');
    const paths = (await h.sidecar.requests()).requests.map((r) => r.path);
    assert.deepEqual(paths.filter((p) => /undefined|null|\[object/.test(p)), []);
    await page.context().close();
  });

  test('ids as text: the panel stays and Sync stays off while the sidecar lists the sync under "4821"', async () => {
    const { page, errors } = await open(['ids-as-text'], '/gallery', numbered, { eventMs: 400 });
    const dock = await startSync(page);
    const polls = (await requestsTo(h, '/api/jobs')).length;
    await eventually(async () => (await requestsTo(h, '/api/jobs')).length >= polls + 2, 'two job-list polls');
    assert.equal(await dock.isVisible(), true);
    await page.getByRole('button', { name: 'Syncing…', disabled: true }).waitFor();
    await look(page, errors, 'ids-as-text');
    await dock.getByText('Done', { exact: true }).waitFor({ timeout: 30_000 });
    assert.equal((await requestsTo(h, '/api/sync/run/stream')).length, 1);
    await page.context().close();
  });

  test('slow job list: two quick clicks start one sync, and Sync is off from the first click', async () => {
    const { page, errors } = await open(['slow-jobs'], '/gallery', harbour, { eventMs: 400 });
    await page.getByText('Upload & download', { exact: true }).waitFor();
    const sync = page.getByRole('button', { name: 'Sync', exact: true });
    await sync.evaluate((button) => {
      button.click();
      button.click();
    });
    assert.equal(await sync.isDisabled(), true, 'off while the start is being decided');
    await page.getByLabel('Sync progress').getByRole('heading', { name: 'Sync sync' }).waitFor();
    // A click while the sync runs starts nothing either.
    await page.getByRole('button', { name: 'Syncing…', disabled: true }).evaluate((button) => button.click());
    await page.waitForTimeout(3_000);
    assert.equal((await requestsTo(h, '/api/sync/run/stream')).length, 1);
    await look(page, errors, 'slow-jobs');
    await page.context().close();
  });

  test('current over total: the panel never shows more done than in all', async () => {
    const { page, errors } = await open(['current-over-total'], '/gallery', harbour, { eventMs: 120 });
    const dock = await startSync(page);
    const counters = await countersUntil(page, dock.getByText('Done', { exact: true }).waitFor({ timeout: 30_000 }));
    assert.ok(counters.length > 0);
    assert.deepEqual(overTotal(counters), []);
    await dock.getByText('14/14', { exact: true }).waitFor();
    await look(page, errors, 'current-over-total-sync');
    await page.context().close();
  });

  test('current over total: an export card and the export page never show more done than in all', async () => {
    const { page, errors } = await open(['current-over-total'], '/shortlist', harbour, { eventMs: 150 });
    await page.getByLabel('Shortlist album').selectOption({ label: 'Ceremony favourites (14)' });
    await page.getByLabel('Export folder').fill('/home/mira/Out');
    await page.getByRole('button', { name: 'Export originals' }).click();
    await page.locator('[data-job-id]').first().waitFor();
    await page.getByText(/^Downloading \d+ \/ \d+/).waitFor();
    const counters = await countersUntil(
      page,
      page.locator('[data-job-id]').getByText('Done', { exact: true }).waitFor({ timeout: 30_000 }),
    );
    assert.ok(counters.length > 0);
    assert.deepEqual(overTotal(counters), []);
    await look(page, errors, 'current-over-total-export');
    await page.context().close();
  });

  test('stale last error: only failed files show an error in the activity list', async () => {
    const { page, errors } = await open(['stale-last-error'], '/gallery', harbour, { eventMs: 60 });
    const dock = await startSync(page);
    await dock.getByText('Done', { exact: true }).waitFor({ timeout: 30_000 });
    const rows = await dock.getByRole('list', { name: 'Activity' }).getByRole('listitem').evaluateAll((items) =>
      items.map((li) => [...li.querySelectorAll('p')].map((p) => p.textContent)),
    );
    assert.equal(rows.length, 14);
    for (const [file, status, error] of rows) {
      assert.equal(error, status === 'Failed' ? 'quota exceeded' : undefined, `${file} (${status})`);
    }
    await look(page, errors, 'stale-last-error');
    await page.context().close();
  });

  test('lagging job list: a finished sync stays done and the media lists reload once', async () => {
    const { page, errors } = await open(['lagging-jobs'], '/gallery', harbour, { eventMs: 60 });
    await page.locator('[data-media-id]').first().waitFor();
    const firstPages = async () => (await requestsTo(h, '/api/media')).filter((r) => r.query.offset === '0').length;
    const before = await firstPages();
    const dock = await startSync(page);
    await dock.getByText('Done', { exact: true }).waitFor({ timeout: 30_000 });
    const polls = (await requestsTo(h, '/api/jobs')).length;
    // The next poll's answer still calls the sync running.
    await eventually(async () => (await requestsTo(h, '/api/jobs')).length > polls, 'a job-list poll after the end', 15_000);
    await page.waitForTimeout(1_000);
    await dock.getByText('Done', { exact: true }).waitFor({ timeout: 100 });
    assert.equal(await dock.getByText('Downloading', { exact: true }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Sync', exact: true }).isEnabled(), true);
    assert.equal((await firstPages()) - before, 1, 'one reload of the list on show');
    await look(page, errors, 'lagging-jobs');
    await page.context().close();
  });
});
