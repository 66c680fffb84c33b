// The gallery in the built page against the stand-in sidecar: the endless
// lists, the client sort, the viewer and the my-uploads count line.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './harness.mjs';
import { eventually, openSignedIn, requestsTo } from './signedIn.mjs';

const h = useHarness();

// The stand-in's first wedding holds 230 items, 61 of them uploaded from this device.
// The grid draws only the rows near the visible area; its block tells how many items it holds.
const tiles = (page) => page.locator('main button[data-media-id]');
const itemCount = (page) => page.locator('main [data-media-count]').evaluate((grid) => Number(grid.dataset.mediaCount));
const offsets = async (path) => (await requestsTo(h, path)).map((r) => Number(r.query.offset));

async function openGallery() {
  const page = await openSignedIn(h, '/gallery');
  await eventually(async () => (await itemCount(page)) === 48, 'the first page of items');
  return page;
}

/** The item ids and names of the drawn tiles, with their places in the whole list. */
const drawnTiles = (page) =>
  page.locator('main [data-first-index]').evaluate((grid) =>
    [...grid.children].map((tile, offset) => ({
      index: Number(grid.dataset.firstIndex) + offset,
      id: tile.dataset.mediaId,
      name: tile.getAttribute('aria-label') ?? '',
    })),
  );

/** Every tile's name in display order, read window by window while scrolling through the grid. */
async function allTileNames(page) {
  const names = [];
  await page.evaluate(() => window.scrollTo(0, 0));
  for (;;) {
    for (const tile of await drawnTiles(page)) names[tile.index] = tile.name;
    const atEnd = await page.evaluate(() => window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1);
    if (atEnd) return names;
    await page.evaluate(() => window.scrollBy(0, window.innerHeight));
    await page.waitForTimeout(50);
  }
}

/** The place in the whole list of the tile that has the keyboard focus. */
/** Wheels down fast until `count` items are loaded, then waits for the page to stop scrolling. */
async function scrollPastItems(page, count) {
  for (let i = 0; i < 40 && (await itemCount(page)) < count; i++) {
    await page.mouse.wheel(0, 3000);
    await page.waitForTimeout(60);
  }
  assert.ok((await itemCount(page)) >= count, `${count} items loaded`);
  let lastY = -1;
  await eventually(async () => {
    const y = await page.evaluate(() => window.scrollY);
    const settled = y === lastY;
    lastY = y;
    return settled;
  }, 'the scrolling to settle');
}

const focusedIndex = (page) =>
  page.evaluate(() => {
    const tile = document.activeElement;
    const grid = tile?.parentElement;
    if (!grid?.dataset.firstIndex) return -1;
    return Number(grid.dataset.firstIndex) + [...grid.children].indexOf(tile);
  });

describe('gallery', () => {
  test('scrolling loads page after page at the item count until the list ends', async () => {
    const page = await openGallery();
    assert.deepEqual(await offsets('/api/media'), [0]);
    for (let i = 0; i < 12 && (await itemCount(page)) < 230; i++) {
      await page.mouse.wheel(0, 4000);
      await page.waitForTimeout(250);
    }
    await eventually(async () => (await itemCount(page)) === 230, 'all 230 items');
    assert.deepEqual(await offsets('/api/media'), [0, 48, 96, 144, 192]);
    const query = (await requestsTo(h, '/api/media'))[1].query;
    assert.deepEqual(query, { limit: '48', offset: '48' });
    await page.context().close();
  });

  test('"File name (A–Z)" loads every page by itself and orders the whole list by name', async () => {
    const page = await openGallery();
    await page.getByLabel('Sort gallery').selectOption({ label: 'File name (A–Z)' });
    await eventually(async () => (await itemCount(page)) === 230, 'the whole list without scrolling');
    await eventually(async () => (await page.getByLabel('Loading media').count()) === 0, 'the skeleton rows to go');
    assert.deepEqual(await offsets('/api/media'), [0, 48, 96, 144, 192]);
    const names = await allTileNames(page);
    assert.equal(names.filter((name) => name !== undefined).length, 230);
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

  test('a long list draws a bounded grid that still opens the right item and steps by keyboard across rows not drawn', async () => {
    await h.sidecar.knobs({ mediaCount: 2000 });
    const page = await openGallery();
    const expected = [];
    for (let offset = 0; offset < 2000; offset += 500) {
      expected.push(...(await h.sidecar.api('GET', `/api/media?limit=500&offset=${offset}`)).items);
    }
    const viewer = page.getByRole('dialog');
    const shownItem = async () => {
      const source = await viewer.locator('img, video').first().getAttribute('src');
      return new URL(source).searchParams.get('item');
    };

    // Scrolling on loads further pages while the document keeps a few rows of tiles.
    await scrollPastItems(page, 480);
    const drawn = await drawnTiles(page);
    assert.ok(drawn.length < 150 && drawn[0].index > 200, `drawn ${drawn.length} from ${drawn[0].index}`);
    const target = drawn[Math.floor(drawn.length / 2)];
    assert.equal(target.id, String(expected[target.index].id));
    await page.locator(`main button[data-media-id="${target.id}"]`).click();
    await viewer.waitFor();
    assert.equal(await shownItem(), target.id);
    await page.mouse.click(4, 4);
    await viewer.waitFor({ state: 'detached' });

    // Tab steps tile by tile far past the drawn rows, then Shift+Tab back to a row no longer drawn.
    // The scroll event that redraws the first rows comes a frame later.
    await page.evaluate(() => window.scrollTo(0, 0));
    await eventually(async () => (await drawnTiles(page))[0].index === 0, 'the first rows to be drawn again');
    await tiles(page).first().focus();
    assert.ok((await drawnTiles(page)).length < 150);
    for (let i = 0; i < 100; i++) await page.keyboard.press('Tab');
    assert.equal(await focusedIndex(page), 100);
    const drawnThere = await drawnTiles(page);
    assert.ok(drawnThere[0].index > 20 && drawnThere.length < 150, 'the first rows are no longer drawn');
    for (let i = 0; i < 80; i++) await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedIndex(page), 20);
    await page.keyboard.press('Enter');
    await viewer.waitFor();
    assert.equal(await shownItem(), String(expected[20].id));
    await page.context().close();
  });

  // A media address as both sides see it: path and query, the query in one spelling.
  const mediaKey = (path, query) => `${path}?${new URLSearchParams(query)}`;

  test('thumbnails of tiles scrolled past give up their loads: later requests are only for drawn tiles', async () => {
    // Slow thumbnails queue up behind the browser's few connections to the sidecar.
    await h.sidecar.knobs({ mediaCount: 2000, mediaDelayMs: 400 });
    const page = await openGallery();
    const started = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith('/media/')) started.push(mediaKey(url.pathname, url.search));
    });
    await scrollPastItems(page, 480);
    const drawnMedia = () =>
      page.locator('main [data-first-index]').evaluate((grid) =>
        [...grid.querySelectorAll('img[src], video[src], video[poster]')].flatMap((media) =>
          [media.getAttribute('src'), media.getAttribute('poster')]
            .filter(Boolean)
            .map((address) => {
              const url = new URL(address, location.href);
              return `${url.pathname}?${new URLSearchParams(url.search)}`;
            }),
        ),
      );
    const mediaRequests = async () =>
      (await h.sidecar.requests()).requests.filter((r) => r.path.startsWith('/media/')).map((r) => mediaKey(r.path, r.query));

    const drawn = new Set(await drawnMedia());
    const scrolledPast = started.filter((key) => !drawn.has(key)).length;
    assert.ok(scrolledPast > 100, `tiles scrolled past started ${scrolledPast} thumbnail loads`);
    await h.sidecar.api('DELETE', '/__stand-in/requests');
    await page.waitForTimeout(2500);
    const later = await mediaRequests();
    const strays = later.filter((key) => !drawn.has(key));
    assert.deepEqual(strays, [], `${strays.length} of ${later.length} thumbnail requests after scrolling were for tiles no longer drawn`);

    // Tiles drawn again, among them ones whose loads were given up, load their thumbnails.
    await page.evaluate(() => window.scrollTo(0, 0));
    await eventually(async () => (await drawnTiles(page))[0].index === 0, 'the first rows to be drawn again');
    await eventually(
      () =>
        page.locator('main [data-first-index]').evaluate((grid) =>
          [...grid.querySelectorAll('img')].every((img) => img.complete && img.naturalWidth > 0),
        ),
      'the first rows’ thumbnails to load',
    );

    // Giving up a load must not keep the tiles scrolled past alive (some hundred, ~8 nodes each).
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const nodes = metrics.find((m) => m.name === 'Nodes').value;
    assert.ok(nodes < 2000, `${nodes} nodes alive after collection`);
    await page.context().close();
  });

  test('a focused tile scrolled far out of the drawn rows keeps the focus, and Tab, Shift+Tab and Enter go on from it', async () => {
    await h.sidecar.knobs({ mediaCount: 2000 });
    const page = await openGallery();
    const expected = (await h.sidecar.api('GET', '/api/media?limit=500&offset=0')).items;
    /** The focused element's item id and whether it shows whole in the window. */
    const focusedTile = () =>
      page.evaluate(() => {
        const tile = document.activeElement;
        const box = tile.getBoundingClientRect();
        return { id: tile.dataset.mediaId, onScreen: box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0 };
      });

    const index = 7;
    await tiles(page).nth(index).focus();
    assert.deepEqual(await focusedTile(), { id: String(expected[index].id), onScreen: true });
    for (let i = 0; i < 40 && (await drawnTiles(page))[0].index <= 100; i++) {
      await page.mouse.wheel(0, 2500);
      await page.waitForTimeout(60);
    }
    assert.ok((await drawnTiles(page))[0].index > 100, 'the focused tile\'s row is no longer drawn');
    assert.deepEqual(await focusedTile(), { id: String(expected[index].id), onScreen: false });
    // It stays at its own place in the grid, measured against a drawn tile of its column.
    const offPlace = await page.evaluate((index) => {
      const grid = document.querySelector('main [data-first-index]');
      const columns = getComputedStyle(grid).gridTemplateColumns.split(' ').length;
      const first = Number(grid.dataset.firstIndex);
      const drawn = first + ((((index - first) % columns) + columns) % columns);
      const other = grid.children[drawn - first].getBoundingClientRect();
      const pitch = grid.children[drawn - first + columns].getBoundingClientRect().top - other.top;
      const tile = document.activeElement.getBoundingClientRect();
      const rows = (index - drawn) / columns;
      return [tile.top - (other.top + rows * pitch), tile.left - other.left, tile.width - other.width, tile.height - other.height];
    }, index);
    assert.ok(offPlace.every((d) => Math.abs(d) < 0.5), `off its place by ${offPlace}`);

    await page.keyboard.press('Tab');
    assert.deepEqual(await focusedTile(), { id: String(expected[index + 1].id), onScreen: true });
    assert.equal(await focusedIndex(page), index + 1);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.deepEqual(await focusedTile(), { id: String(expected[index - 1].id), onScreen: true });
    assert.equal(await focusedIndex(page), index - 1);
    await page.keyboard.press('Enter');
    const viewer = page.getByRole('dialog');
    await viewer.waitFor();
    const source = await viewer.locator('img, video').first().getAttribute('src');
    assert.equal(new URL(source).searchParams.get('item'), String(expected[index - 1].id));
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
