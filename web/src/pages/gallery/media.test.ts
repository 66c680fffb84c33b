import { describe, expect, it } from 'vitest';
import {
  compareOptional,
  displayUrl,
  isImageUrl,
  isVideoItem,
  mediaFileName,
  mediaPath,
  needsClientSort,
  nextMediaOffset,
  orderMedia,
  pageItems,
  parseTimestamp,
  shownPageItems,
  sortMedia,
  sortOptions,
  uploadsCountLine,
  uploadsLoadingText,
  type MediaItem,
  type MediaPage,
} from './media';

const itemsOf = (n: number, from = 0): MediaItem[] => Array.from({ length: n }, (_, i) => ({ id: from + i }));
const ids = (items: MediaItem[]) => items.map((item) => item.id);

describe('nextMediaOffset', () => {
  const cases: [string, MediaPage[], 'all' | 'my-uploads', number | undefined][] = [
    ['all: full page without hasMore goes on', [{ items: itemsOf(48) }], 'all', 48],
    ['all: short page without hasMore ends', [{ items: itemsOf(47) }], 'all', undefined],
    ['all: short page with hasMore goes on at the count', [{ items: itemsOf(47), hasMore: true }], 'all', 47],
    ['all: empty page ends whatever hasMore says', [{ items: [], hasMore: true }], 'all', undefined],
    ['all: hasMore false ends a full page', [{ items: itemsOf(48), hasMore: false }], 'all', undefined],
    ['my-uploads: short page without hasMore goes on', [{ items: itemsOf(10) }], 'my-uploads', 10],
    ['my-uploads: hasMore false ends a full page', [{ items: itemsOf(48), hasMore: false }], 'my-uploads', undefined],
    ['my-uploads: empty page ends', [{ items: itemsOf(10) }, { items: [] }], 'my-uploads', undefined],
    ['offsets count the items received', [{ items: itemsOf(48) }, { items: itemsOf(30), hasMore: true }], 'all', 78],
    ['media stands in for items', [{ media: itemsOf(48) }], 'all', 48],
  ];
  it.each(cases)('%s', (_name, pages, filter, expected) => {
    expect(nextMediaOffset(pages[pages.length - 1], pages, filter)).toBe(expected);
  });
});

describe('pageItems', () => {
  it.each<[string, MediaPage | undefined, number]>([
    ['items', { items: itemsOf(2) }, 2],
    ['media when items is absent', { media: itemsOf(3) }, 3],
    ['media when items is null', { items: null, media: itemsOf(3) }, 3],
    ['an empty items list wins over media', { items: [], media: itemsOf(3) }, 0],
    ['neither', {}, 0],
    ['no page', undefined, 0],
  ])('%s', (_name, page, length) => {
    expect(pageItems(page)).toHaveLength(length);
  });
});

describe('shownPageItems', () => {
  it('skips entries that are no objects, which still count for the next offset', () => {
    const page = { items: [null, { id: 1 }, 'x', 7, [], { id: 2 }], hasMore: true } as unknown as MediaPage;
    expect(ids(shownPageItems(page))).toEqual([1, 2]);
    expect(nextMediaOffset(page, [page], 'all')).toBe(6);
  });

  it('keeps each field only when it has its own type, so every rule reads it safely', () => {
    const odd = {
      id: { n: 1 }, file_name: 12, fileName: 'b.jpg', uploaded_at: 5, taken_at: '2026-06-13T10:00:00Z',
      is_video: 'yes', file_type: ['video/mp4'], thumbnail_url: 3, preview_url: null, file_url: 'https://x/f.mp4',
    };
    const [item] = shownPageItems({ items: [odd] } as unknown as MediaPage);
    expect(item).toEqual({ fileName: 'b.jpg', taken_at: '2026-06-13T10:00:00Z', file_url: 'https://x/f.mp4' });
    expect([mediaFileName(item), isVideoItem(item), displayUrl(item), isImageUrl(item.thumbnail_url)]).toEqual([
      'b.jpg', false, 'https://x/f.mp4', false,
    ]);
    expect(shownPageItems({ items: [{ id: 'm-1', is_video: true }] })).toEqual([{ id: 'm-1', is_video: true }]);
  });
});

describe('sortMedia', () => {
  const dated: MediaItem[] = [
    { id: 'a', uploaded_at: '2024-05-01T10:00:00Z', taken_at: '2024-04-01T10:00:00Z' },
    { id: 'none1' },
    { id: 'b', uploaded_at: '2024-06-01T10:00:00Z' },
    { id: 'bad', uploaded_at: 'not a date' },
    { id: 'c', uploaded_at: '2024-04-01T10:00:00Z', taken_at: '2024-05-01T10:00:00Z' },
    { id: 'none2', uploaded_at: '' },
  ];

  it.each([
    ['upload-newest', ['b', 'a', 'c', 'none1', 'bad', 'none2']],
    ['upload-oldest', ['c', 'a', 'b', 'none1', 'bad', 'none2']],
    ['taken-newest', ['c', 'a', 'none1', 'b', 'bad', 'none2']],
    ['taken-oldest', ['a', 'c', 'none1', 'b', 'bad', 'none2']],
    ['unknown', ['a', 'none1', 'b', 'bad', 'c', 'none2']],
  ])('%s puts missing dates last in loaded order', (sort, expected) => {
    expect(ids(sortMedia(dated, sort))).toEqual(expected);
  });

  it('does not change the given list', () => {
    const before = ids(dated);
    sortMedia(dated, 'upload-oldest');
    expect(ids(dated)).toEqual(before);
  });

  const named: MediaItem[] = [
    { id: 1, file_name: 'b.jpg' },
    { id: 2, file_name: 'Éclair.jpg' },
    { id: 3, fileName: 'img10.jpg' },
    { id: 4, file_name: 'eclair.jpg' },
    { id: 5 },
    { id: 6, file_name: 'img2.jpg' },
    { id: 7, file_name: 'ECLAIR.JPG' },
  ];

  it('orders by name at base strength, stable for case and accent twins, digits one by one', () => {
    expect(ids(sortMedia(named, 'name-asc'))).toEqual([5, 1, 2, 4, 7, 3, 6]);
    expect(ids(sortMedia(named, 'name-desc'))).toEqual([6, 3, 2, 4, 7, 1, 5]);
  });
});

describe('orderMedia', () => {
  // Small pools so that ties, case and accent twins, missing and bad dates meet often.
  const names = ['b.jpg', 'B.JPG', 'Éclair.jpg', 'eclair.jpg', 'img10.jpg', 'img2.jpg', ' a.jpg', '', 'Z.png', 'é'];
  const dates = ['2024-05-01T10:00:00Z', '2024-05-01T10:00:00.000Z', '2023-01-02T00:00:00Z', '', 'not a date', undefined];

  function generatedPages(seed: number): MediaPage[] {
    let state = seed;
    const next = (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state % n;
    };
    const pages: MediaPage[] = [];
    let id = 0;
    for (let p = 0; p < 8; p++) {
      const items: MediaItem[] = Array.from({ length: next(12) }, () => {
        const item: MediaItem = { id: id++, uploaded_at: dates[next(dates.length)], taken_at: dates[next(dates.length)] };
        if (next(4) === 0) item.fileName = names[next(names.length)];
        else item.file_name = names[next(names.length)];
        return item;
      });
      pages.push(next(5) === 0 ? { media: items } : { items, hasMore: true });
    }
    return pages;
  }

  const sorts = [...sortOptions.map((option) => option.value), 'unknown', null];

  it.each(sorts)('merging page after page gives the full order of %s', (sort) => {
    for (let seed = 1; seed <= 40; seed++) {
      const pages = generatedPages(seed);
      let order = undefined;
      for (let count = 1; count <= pages.length; count++) {
        const shown = pages.slice(0, count);
        order = orderMedia(shown, sort, order);
        const loaded = shown.flatMap((page) => pageItems(page));
        expect(ids([...order.items])).toEqual(ids(sort === null ? loaded : sortMedia(loaded, sort)));
      }
    }
  });

  it('starts over when the pages are replaced or the sort changes', () => {
    const pages = generatedPages(3);
    const first = orderMedia(pages.slice(0, 4), 'name-asc');
    const reloaded = [...pages.slice(0, 2).map((page) => ({ ...page })), ...pages.slice(2, 5)];
    const fresh = (list: MediaPage[]) => list.flatMap((page) => pageItems(page));
    expect(ids([...orderMedia(reloaded, 'name-asc', first).items])).toEqual(ids(sortMedia(fresh(reloaded), 'name-asc')));
    expect(ids([...orderMedia(pages, 'taken-oldest', first).items])).toEqual(ids(sortMedia(fresh(pages), 'taken-oldest')));
    expect(ids([...orderMedia(pages.slice(0, 3), 'name-asc', first).items])).toEqual(
      ids(sortMedia(fresh(pages.slice(0, 3)), 'name-asc')),
    );
  });

  it('keeps the same list while the pages stay the same', () => {
    const pages = generatedPages(5);
    const first = orderMedia(pages, 'name-desc');
    expect(orderMedia([...pages], 'name-desc', first).items).toBe(first.items);
  });
});

describe('item fields', () => {
  it.each<[MediaItem, string]>([
    [{ file_name: '  a.jpg ', fileName: 'b.jpg' }, 'a.jpg'],
    [{ file_name: '', fileName: ' b.jpg' }, 'b.jpg'],
    [{}, ''],
  ])('mediaFileName %#', (item, name) => expect(mediaFileName(item)).toBe(name));

  it.each<[string | undefined, number | undefined]>([
    ['2024-05-01T10:00:00Z', Date.UTC(2024, 4, 1, 10)],
    ['', undefined],
    [undefined, undefined],
    ['yesterday', undefined],
  ])('parseTimestamp(%j)', (text, ms) => expect(parseTimestamp(text)).toBe(ms));

  it('compareOptional sorts missing values last both ways', () => {
    expect(compareOptional(undefined, undefined, 'asc')).toBe(0);
    expect(compareOptional(undefined, 1, 'asc')).toBeGreaterThan(0);
    expect(compareOptional(undefined, 1, 'desc')).toBeGreaterThan(0);
    expect(compareOptional(1, undefined, 'desc')).toBeLessThan(0);
    expect(compareOptional(1, 2, 'asc')).toBeLessThan(0);
    expect(compareOptional(1, 2, 'desc')).toBeGreaterThan(0);
  });

  it.each<[MediaItem, boolean]>([
    [{ is_video: true }, true],
    [{ file_type: 'video/mp4' }, true],
    [{ file_type: 'Video/mp4' }, false],
    [{ file_type: 'image/jpeg', is_video: false }, false],
    [{}, false],
  ])('isVideoItem %#', (item, video) => expect(isVideoItem(item)).toBe(video));

  it.each<[MediaItem, string | undefined]>([
    [{ preview_url: 'p', file_url: 'f' }, 'p'],
    [{ preview_url: '', file_url: 'f' }, 'f'],
    [{}, undefined],
  ])('displayUrl %#', (item, url) => expect(displayUrl(item)).toBe(url));

  it('needsClientSort only for the all list away from upload-newest', () => {
    expect(needsClientSort('all', 'upload-newest')).toBe(false);
    expect(needsClientSort('all', 'name-asc')).toBe(true);
    expect(needsClientSort('my-uploads', 'name-asc')).toBe(false);
  });
});

describe('isImageUrl', () => {
  it.each<[string | undefined, boolean]>([
    [undefined, false],
    ['', false],
    ['https://cdn.test/a/thumb.jpg', true],
    ['https://cdn.test/a/thumb.JPEG?w=300', true],
    ['https://cdn.test/a/clip.mp4', false],
    ['https://cdn.test/a/clip.MOV?sig=1', false],
    ['https://cdn.test/video/upload/abc', false],
    ['https://cdn.test/image/upload/abc', true],
    ['https://cdn.test/thumb?key=weddings%2Fposter.jpg', true],
    ['https://cdn.test/thumb?x=1&key=weddings%2Fclip.webm&sig=2', false],
    ['https://cdn.test/thumb?key=weddings%2Fnotes.txt', false],
    ['https://cdn.test/thumb/pic.png?key=readme', true],
    ['https://cdn.test/thumb?key=%E0%A4%A.jpg', true],
    ['https://cdn.test/thumb?key=%zz', false],
    // The key's decoded name must end in the extension.
    ['https://cdn.test/thumb?key=clip.mp4%3Fv%3D1.jpg', true],
    ['https://cdn.test/thumb?key=photo.jpg%3Fx', false],
    ['https://cdn.test/a.jpg.mp4', false],
    ['https://cdn.test/a.jpgx', false],
  ])('%j → %s', (url, expected) => {
    expect(isImageUrl(url)).toBe(expected);
  });
});

describe('page texts and paths', () => {
  it.each<[number, number | undefined, boolean, boolean, string]>([
    [48, 130, true, false, 'Showing 48 of 130 uploads from this device · scroll for more'],
    [1, 1, false, false, 'Showing 1 of 1 upload from this device'],
    [1, 5, false, false, 'Showing 1 of 5 uploads from this device'],
    [1, undefined, false, false, 'Showing 1 upload from this device'],
    [96, undefined, true, true, 'Showing 96 uploads from this device · scroll for more · loading more…'],
  ])('count line %#', (shown, total, more, loading, line) => {
    expect(uploadsCountLine(shown, total, more, loading)).toBe(line);
  });

  it('loading text warns about date-taken sorts', () => {
    expect(uploadsLoadingText('taken-oldest')).toMatch(/up to 30 seconds/);
    expect(uploadsLoadingText('name-asc')).toBe('Loading your uploads…');
  });

  it('form-encodes the query fields in order', () => {
    expect(mediaPath('all', 96, 'name-asc')).toBe('/api/media?limit=48&offset=96');
    expect(mediaPath('my-uploads', 0, 'taken-newest')).toBe('/api/media/my-uploads?limit=48&offset=0&sort=taken-newest');
  });
});
