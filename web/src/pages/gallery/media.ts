// The sidecar's media records and the pure rules the gallery applies to them:
// names, dates, sort orders, paging offsets and which addresses are pictures.
import { idValue, recordsOf, textOf } from '../../api/records';

/** One photo or video as the sidecar lists it. Every field may be absent. */
export interface MediaItem {
  id?: string | number;
  file_name?: string;
  fileName?: string;
  uploaded_at?: string;
  taken_at?: string;
  is_video?: boolean;
  file_type?: string;
  thumbnail_url?: string;
  preview_url?: string;
  file_url?: string;
}

/** One answer of a media-list request. */
export interface MediaPage {
  items?: MediaItem[] | null;
  media?: MediaItem[] | null;
  hasMore?: boolean;
  total?: number;
}

export type GalleryFilter = 'all' | 'my-uploads';

export type SortValue =
  | 'upload-newest'
  | 'upload-oldest'
  | 'taken-newest'
  | 'taken-oldest'
  | 'name-asc'
  | 'name-desc';

export interface SortOption {
  value: SortValue;
  label: string;
}

export const sortOptions: SortOption[] = [
  { value: 'upload-newest', label: 'Upload date (newest)' },
  { value: 'upload-oldest', label: 'Upload date (oldest)' },
  { value: 'taken-newest', label: 'Date taken (newest)' },
  { value: 'taken-oldest', label: 'Date taken (oldest)' },
  { value: 'name-asc', label: 'File name (A–Z)' },
  { value: 'name-desc', label: 'File name (Z–A)' },
];

export const defaultSort: SortValue = 'upload-newest';

export const mediaPageSize = 48;

type Order = 'asc' | 'desc';

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function mediaFileName(item: MediaItem): string {
  if (nonEmpty(item.file_name)) return item.file_name.trim();
  if (nonEmpty(item.fileName)) return item.fileName.trim();
  return '';
}

export function parseTimestamp(text: string | null | undefined): number | undefined {
  if (!nonEmpty(text)) return undefined;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? undefined : ms;
}

/** Missing values go last whatever the order. */
export function compareOptional(a: number | null | undefined, b: number | null | undefined, order: Order): number {
  const aMissing = a === undefined || a === null;
  const bMissing = b === undefined || b === null;
  if (aMissing && bMissing) return 0;
  if (aMissing) return 1;
  if (bMissing) return -1;
  return order === 'asc' ? a - b : b - a;
}

// Base strength: case and accents do not count; no numeric ordering.
const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

type SortKey = string | number | undefined;

// Each item's sort key is read once (name trimmed, date parsed), not in every comparison.
interface SortRule {
  key: (item: MediaItem) => SortKey;
  compare: (a: SortKey, b: SortKey) => number;
}

function byDate(field: 'uploaded_at' | 'taken_at', order: Order): SortRule {
  return {
    key: (item) => parseTimestamp(item[field]),
    compare: (a, b) => compareOptional(a as number | undefined, b as number | undefined, order),
  };
}

const sortRules: Record<SortValue, SortRule> = {
  'upload-newest': byDate('uploaded_at', 'desc'),
  'upload-oldest': byDate('uploaded_at', 'asc'),
  'taken-newest': byDate('taken_at', 'desc'),
  'taken-oldest': byDate('taken_at', 'asc'),
  'name-asc': { key: mediaFileName, compare: (a, b) => nameCollator.compare(a as string, b as string) },
  'name-desc': { key: mediaFileName, compare: (a, b) => nameCollator.compare(b as string, a as string) },
};

const ruleOf = (sort: string): SortRule | undefined =>
  Object.hasOwn(sortRules, sort) ? sortRules[sort as SortValue] : undefined;

interface Keyed {
  item: MediaItem;
  key: SortKey;
}

function keyedSort(items: readonly MediaItem[], rule: SortRule): Keyed[] {
  const keyed = items.map((item) => ({ item, key: rule.key(item) }));
  // Array sort is stable, so equal items keep their loaded order.
  return keyed.sort((a, b) => rule.compare(a.key, b.key));
}

/** A sorted copy; equal items keep their loaded order (the sort is stable). */
export function sortMedia(items: readonly MediaItem[], sort: string): MediaItem[] {
  const rule = ruleOf(sort);
  return rule ? keyedSort(items, rule).map((entry) => entry.item) : [...items];
}

/**
 * The loaded pages in display order, kept from one page to the next: when the
 * pages only grew, the new pages' items are merged into the sorted order
 * instead of sorting everything again.
 */
export interface MediaOrder {
  readonly pages: readonly MediaPage[];
  readonly sort: string | null;
  readonly items: readonly MediaItem[];
  readonly keyed: readonly Keyed[] | null;
}

/** The order `sortMedia` gives all loaded items, or the loaded order when `sort` is null. */
export function orderMedia(pages: readonly MediaPage[], sort: string | null, previous?: MediaOrder): MediaOrder {
  const rule = sort === null ? undefined : ruleOf(sort);
  const grown =
    previous !== undefined &&
    previous.sort === sort &&
    previous.pages.length <= pages.length &&
    previous.pages.every((page, index) => page === pages[index]);
  if (grown && previous.pages.length === pages.length) return previous;
  const added = (grown ? pages.slice(previous.pages.length) : pages).flatMap((page) => shownPageItems(page));
  if (!rule) {
    const items = grown && previous.items.length > 0 ? previous.items.concat(added) : added;
    return { pages, sort, items, keyed: null };
  }
  const fresh = keyedSort(added, rule);
  const keyed = grown && previous.keyed ? mergeKeyed(previous.keyed, fresh, rule) : fresh;
  return { pages, sort, items: keyed.map((entry) => entry.item), keyed };
}

// Every fresh item was loaded after every held one, so on a tie it goes after
// them: each lands at the upper bound of its key among the held items.
function mergeKeyed(held: readonly Keyed[], fresh: readonly Keyed[], rule: SortRule): Keyed[] {
  if (fresh.length === 0) return held as Keyed[];
  const merged: Keyed[] = [];
  let from = 0;
  for (const entry of fresh) {
    let lo = from;
    let hi = held.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (rule.compare(held[mid].key, entry.key) <= 0) lo = mid + 1;
      else hi = mid;
    }
    for (let i = from; i < lo; i++) merged.push(held[i]);
    merged.push(entry);
    from = lo;
  }
  for (let i = from; i < held.length; i++) merged.push(held[i]);
  return merged;
}

/** The all list is paged by upload date; any other order needs every item here. */
export function needsClientSort(filter: GalleryFilter, sort: string): boolean {
  return filter !== 'my-uploads' && sort !== 'upload-newest';
}

export function isVideoItem(item: MediaItem): boolean {
  return item.is_video === true || (typeof item.file_type === 'string' && item.file_type.startsWith('video/'));
}

export function displayUrl(item: MediaItem): string | undefined {
  return nonEmpty(item.preview_url) ? item.preview_url : item.file_url;
}

const videoExtensions = 'mp4|mov|webm|mkv|m4v|avi';
const pictureExtensions = 'jpg|jpeg|png|webp|gif|avif|bmp';
// In an address an extension ends at "?" or at the end; a key's file name must end with it.
const videoExtension = new RegExp(`\\.(${videoExtensions})(\\?|$)`);
const pictureExtension = new RegExp(`\\.(${pictureExtensions})(\\?|$)`);
const keyVideoExtension = new RegExp(`\\.(${videoExtensions})$`);
const keyPictureExtension = new RegExp(`\\.(${pictureExtensions})$`);
const keyParameter = /[?&]key=(?=.)([^&]*)/;

function decodeKey(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    // A malformed escape is read as written rather than stopping the page.
    return value;
  }
}

/** Whether a thumbnail address names a picture, so it may serve as a video's poster. */
export function isImageUrl(url: string | null | undefined): boolean {
  if (!nonEmpty(url)) return false;
  const lower = url.toLowerCase();
  if (lower.includes('/video/upload/') || videoExtension.test(lower)) return false;
  const key = keyParameter.exec(lower);
  if (key) {
    const name = decodeKey(key[1]).toLowerCase();
    if (keyVideoExtension.test(name)) return false;
    if (keyPictureExtension.test(name)) return true;
  }
  return pictureExtension.test(lower) || lower.includes('/image/upload/');
}

const itemTextFields = [
  'file_name',
  'fileName',
  'uploaded_at',
  'taken_at',
  'file_type',
  'thumbnail_url',
  'preview_url',
  'file_url',
] as const;

/** An item as the page draws it: each field only when it has its own type. */
export function readMediaItem(record: Record<string, unknown>): MediaItem {
  const item: MediaItem = {};
  const id = idValue(record.id);
  if (id !== undefined) item.id = id;
  for (const field of itemTextFields) {
    const value = textOf(record[field]);
    if (value !== undefined) item[field] = value;
  }
  if (typeof record.is_video === 'boolean') item.is_video = record.is_video;
  return item;
}

/**
 * The items of a page that can be shown. Entries that are no objects are
 * left out here but still count for the offsets (`pageItems`), since the
 * sidecar counted them.
 */
export function shownPageItems(page: MediaPage | null | undefined): MediaItem[] {
  return recordsOf(pageItems(page)).map(readMediaItem);
}

export function pageItems(page: MediaPage | null | undefined): MediaItem[] {
  if (!page) return [];
  if (page.items !== undefined && page.items !== null) return Array.isArray(page.items) ? page.items : [];
  return Array.isArray(page.media) ? page.media : [];
}

/**
 * Offset of the next page, or undefined when the list has ended. Offsets count
 * the items received, since the sidecar may send short pages.
 */
export function nextMediaOffset(
  lastPage: MediaPage,
  allPages: readonly MediaPage[],
  filter: GalleryFilter,
): number | undefined {
  const items = pageItems(lastPage);
  if (items.length === 0 || lastPage.hasMore === false) return undefined;
  if (filter === 'all' && items.length < mediaPageSize && lastPage.hasMore !== true) return undefined;
  return allPages.reduce((sum, page) => sum + pageItems(page).length, 0);
}

/** The my-uploads count line under the controls. */
export function uploadsCountLine(shown: number, total: number | undefined, hasMore: boolean, loadingMore: boolean): string {
  let line = `Showing ${shown}`;
  if (total !== undefined) line += ` of ${total}`;
  line += (total ?? shown) === 1 ? ' upload' : ' uploads';
  line += ' from this device';
  if (hasMore) line += ' · scroll for more';
  if (loadingMore) line += ' · loading more…';
  return line;
}

export function uploadsLoadingText(sort: string): string {
  return sort === 'taken-newest' || sort === 'taken-oldest'
    ? 'Loading your uploads… Sorting by date taken may take up to 30 seconds the first time.'
    : 'Loading your uploads…';
}

/** The request path of one page of a list. */
export function mediaPath(filter: GalleryFilter, offset: number, sort: string): string {
  const query = new URLSearchParams({ limit: String(mediaPageSize), offset: String(offset) });
  if (filter === 'my-uploads') {
    query.set('sort', sort);
    return `/api/media/my-uploads?${query.toString()}`;
  }
  return `/api/media?${query.toString()}`;
}
