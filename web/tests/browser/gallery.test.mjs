// The gallery in the built page against the stand-in sidecar: the endless
// lists, the client sort, the viewer and the my-uploads count line.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './harness.mjs';
import { eventually, openSignedIn, requestsTo } from './signedIn.mjs';

const h = useHarness();

// The stand-in's first wedding holds 230 items, 61 of them uploaded from this device.
const tiles = (page) => page.locator('main button[data-media-id]');
const offsets = async (path) => (await requestsTo(h, path)).map((r) => Number(r.query.offset));

async function openGallery() {
  const page = await openSignedIn(h, '/gallery');
  await eventually(async () => (await tiles(page).count()) === 48, 'the first page of tiles');
  return page;
}

describe('gallery', () => {
  test('scrolling loads page after page at the item count until the list ends', async () => {
    const page = await openGallery();
    assert.deepEqual(await offsets('/api/media'), [0]);
    for (let i = 0; i < 12 && (await tiles(page).count()) < 230; i++) {
      await page.mouse.wheel(0, 4000);
      await page.waitForTimeout(250);
    }
    await eventually(async () => (await tiles(page).count()) === 230, 'all 230 tiles');
    assert.deepEqual(await offsets('/api/media'), [0, 48, 96, 144, 192]);
    const query = (await requestsTo(h, '/api/media'))[1].query;
    assert.deepEqual(query, { limit: '48', offset: '48' });
    await page.context().close();
  });

  test('"File name (A–Z)" loads every page by itself and orders the whole list by name', async () => {
    const page = await openGallery();
    await page.getByLabel('Sort gallery').selectOption({ label: 'File name (A–Z)' });
    await eventually(async () => (await tiles(page).count()) === 230, 'the whole list without scrolling');
    await eventually(async () => (await page.getByLabel('Loading media').count()) === 0, 'the skeleton rows to go');
    assert.deepEqual(await offsets('/api/media'), [0, 48, 96, 144, 192]);
    const names = await tiles(page).evaluateAll((nodes) => nodes.map((n) => n.getAttribute('aria-label') ?? ''));
    const sorted = await page.evaluate(
      (list) => [...list].sort(new Intl.Collator(undefined, { sensitivity: 'base' }).compare),
      names,
    );
    assert.deepEqual(names, sorted);
    assert.equal(names[0], '', 'the unnamed item comes first');
    await page.context().close();
  });

  test('the viewer opens on a tile and closes on a click, but not on a click on the playing video', async () => {
    const page = await openGallery();
    const viewer = page.getByRole('dialog');

    const photo = tiles(page).filter({ has: page.locator('img') }).first();
    const name = await photo.getAttribute('aria-label');
    await photo.click();
    await viewer.getByRole('img', { name }).waitFor();
    await viewer.getByRole('img').click();
    await viewer.waitFor({ state: 'detached' });

    await tiles(page).filter({ hasText: 'Video' }).first().click();
    const video = viewer.locator('video');
    await video.waitFor();
    assert.equal(await video.evaluate((v) => v.controls && v.autoplay && !v.muted), true);
    await video.click();
    await page.waitForTimeout(200);
    assert.equal(await viewer.count(), 1, 'a click on the video stays with the player');
    await page.mouse.click(8, 8);
    await viewer.waitFor({ state: 'detached' });
    await page.context().close();
  });

  test('"My uploads" shows its count line and asks the sidecar to sort', async () => {
    const page = await openGallery();
    await page.getByRole('button', { name: 'My uploads' }).click();
    await page.getByText('Showing 48 of 61 uploads from this device · scroll for more', { exact: true }).waitFor();
    const first = (await requestsTo(h, '/api/media/my-uploads'))[0];
    assert.deepEqual(first.query, { limit: '48', offset: '0', sort: 'upload-newest' });

    await page.mouse.wheel(0, 6000);
    await page.getByText('Showing 61 of 61 uploads from this device', { exact: true }).waitFor();
    assert.deepEqual(await offsets('/api/media/my-uploads'), [0, 48]);
    await page.context().close();
  });

  test('a list that keeps failing is tried three times, then shows the sidecar’s text alone', async () => {
    await h.sidecar.knobs({ errors: { 'GET /api/media': { status: 500, body: { detail: 'Media index unavailable' } } } });
    const page = await openSignedIn(h, '/gallery');
    await page.getByText('Media index unavailable', { exact: true }).waitFor();
    assert.equal((await requestsTo(h, '/api/media')).length, 3);
    assert.equal(await page.getByText('No photos yet').count(), 0);
    assert.equal(await page.getByLabel('Loading media').count(), 0);
    await page.context().close();
  });
});
