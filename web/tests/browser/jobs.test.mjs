// Sync and export jobs in the built page against the stand-in sidecar: the
// sync progress dock, the job tray, the shortlist's progress card and what a
// cut stream ends in.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './harness.mjs';
import { eventually, openSignedIn, requestsTo } from './signedIn.mjs';

const h = useHarness();

// The stand-in's sync uploads 8 files (2 skipped, 1 failed) and downloads 6
// (1 skipped, 1 failed); its export of "Ceremony favourites" writes 14 files
// (2 skipped, 1 failed).
const syncDone = '↑ 5 uploaded · ↓ 4 downloaded';

async function startSyncFromGallery() {
  const page = await openSignedIn(h, '/gallery');
  await page.getByText('Upload & download', { exact: true }).waitFor();
  const sync = page.getByRole('button', { name: 'Sync', exact: true });
  await sync.click();
  const dock = page.getByLabel('Sync progress');
  await dock.getByRole('heading', { name: 'Sync sync' }).waitFor();
  return { page, dock };
}

const mediaFirstPages = async () => (await requestsTo(h, '/api/media')).filter((r) => r.query.offset === '0').length;

describe('sync progress dock', () => {
  test('a sync from the gallery shows progress, file activity and counts, ends with its result and reloads the lists', async () => {
    const { page, dock } = await startSyncFromGallery();
    await page.getByRole('button', { name: 'Syncing…', disabled: true }).waitFor();
    const stream = (await requestsTo(h, '/api/sync/run/stream'))[0];
    assert.equal(stream.query.direction, 'both');

    await dock.getByText('Uploading', { exact: true }).first().waitFor();
    await dock.getByRole('progressbar').waitFor();
    await dock.getByText(/^Activity \([1-9]/).waitFor();
    await dock.getByText('Upload rejected: file is larger than the 200 MB limit').first().waitFor();

    const before = await mediaFirstPages();
    await dock.getByText('Done', { exact: true }).waitFor({ timeout: 20_000 });
    await dock.getByText(syncDone, { exact: true }).waitFor();
    await dock.getByText('Activity (14)').waitFor();
    await dock.getByText('↓ 4 downloaded · ↑ 5 uploaded · 3 skipped · 2 failed', { exact: true }).waitFor();
    const rows = dock.getByRole('list', { name: 'Activity' }).getByRole('listitem');
    assert.deepEqual(
      (await rows.evaluateAll((items) => items.map((li) => li.querySelector('p')?.textContent))).slice(0, 3),
      ['IMG_2014.jpg', 'VID_2020.mp4', 'IMG_2013.jpg'],
      'newest first',
    );
    await eventually(async () => (await mediaFirstPages()) > before, 'the media list to reload');
    await page.getByRole('button', { name: 'Sync', exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Sync', exact: true }).isEnabled(), true);

    await dock.getByRole('button', { name: 'Minimize' }).click();
    await page.getByRole('button', { name: new RegExp(syncDone) }).click();
    await dock.getByRole('button', { name: 'Close' }).last().click();
    await dock.waitFor({ state: 'detached' });
    await page.context().close();
  });

  test('cancelling shows "Cancelling…" until the sidecar reports "Cancelled"', async () => {
    await h.sidecar.knobs({ eventMs: 1500 });
    const { page, dock } = await startSyncFromGallery();
    await dock.getByText('Uploading', { exact: true }).first().waitFor();
    // The pending state ends at the job list's next poll (the sidecar's record
    // carries no message) or once the sidecar takes the cancel. Both are held
    // off so that a slow machine still sees it.
    const jobId = (await requestsTo(h, '/api/sync/run/stream'))[0].query.jobId;
    await h.sidecar.knobs({
      errors: { 'GET /api/jobs': { status: 503 } },
      delays: { [`POST /api/jobs/${jobId}/cancel`]: 2500 },
    });
    await dock.getByRole('button', { name: 'Cancel sync' }).click();
    // One look at the panel: its disabled foot button and its badge together.
    await dock
      .filter({ has: page.getByRole('button', { name: 'Cancelling…', disabled: true }) })
      .filter({ has: page.getByText('Cancelling', { exact: true }) })
      .waitFor();

    await dock.getByText('Cancelled', { exact: true }).first().waitFor();
    assert.equal(await dock.getByRole('button', { name: 'Cancel sync' }).count(), 0);
    assert.equal((await requestsTo(h, `/api/jobs/${jobId}/cancel`)).length, 1);
    await page.context().close();
  });

  test('a stream cut ends in "Connection lost" when the sidecar no longer knows the job', async () => {
    await h.sidecar.knobs({ cutAfter: 4, cutKeepsJob: false });
    const { page, dock } = await startSyncFromGallery();
    await dock.getByText('Failed', { exact: true }).waitFor();
    await dock.getByText('Connection lost', { exact: true }).waitFor();
    await page.context().close();
  });

  test('a stream cut while the sidecar still runs the job follows the job list to its end', async () => {
    await h.sidecar.knobs({ cutAfter: 4, eventMs: 60 });
    const { page, dock } = await startSyncFromGallery();
    await dock.getByText('Done', { exact: true }).waitFor({ timeout: 20_000 });
    await dock.getByText(syncDone, { exact: true }).waitFor();
    assert.equal(await dock.getByText('Connection lost').count(), 0);
    await page.context().close();
  });
});

describe('export jobs', () => {
  test('an export shows in the tray and on the page, then both move to the result line', async () => {
    await h.sidecar.knobs({ eventMs: 250 });
    const page = await openSignedIn(h, '/shortlist');
    await page.getByLabel('Shortlist album').selectOption({ label: 'Ceremony favourites (14)' });
    await page.getByText('♥ 14 shortlisted').waitFor();
    await page.getByRole('button', { name: 'Browse…' }).click();
    await eventually(async () => (await page.getByLabel('Export folder').inputValue()) === '/home/mira/Weddings/Harbour', 'the chosen folder');
    await page.getByRole('button', { name: 'Export originals' }).click();

    const card = page.locator('[data-job-id]');
    await card.getByRole('heading', { name: 'Export · Ceremony favourites' }).waitFor();
    await card.getByText('Running', { exact: true }).waitFor();
    await page.getByText('Safe to switch tabs — progress stays in the bar above.').waitFor();
    await page.getByRole('button', { name: 'Exporting…', disabled: true }).waitFor();
    await page.getByRole('button', { name: 'Browse…', disabled: true }).waitFor();
    await page.getByText(/^Downloading \d+ \/ 14 — /).waitFor();

    const result = 'Exported 11, skipped 2, failed 1 of 14';
    await page.getByText(result, { exact: true }).first().waitFor({ timeout: 20_000 });
    await card.getByText('Done', { exact: true }).waitFor();
    await card.getByText(result, { exact: true }).waitFor();
    await card.getByText('11 saved · 2 skipped · 1 failed', { exact: true }).waitFor();
    assert.equal(await page.getByText('Safe to switch tabs', { exact: false }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Export originals' }).isEnabled(), true);

    const stream = (await requestsTo(h, '/api/selections/export/stream'))[0];
    assert.deepEqual(
      { albumId: stream.query.albumId, exportDir: stream.query.exportDir, title: stream.query.title },
      { albumId: 'alb-ceremony', exportDir: '/home/mira/Weddings/Harbour', title: 'Export · Ceremony favourites' },
    );

    await card.getByRole('button', { name: 'Dismiss' }).click();
    await card.waitFor({ state: 'detached' });
    assert.equal(await page.getByText(result).count(), 0, 'the result line goes with the job');
    await page.context().close();
  });
});
