#!/usr/bin/env node
// Stand-in for dovra-sidecar: answers the sidecar's HTTP interface from fixture
// data, keeping all state in memory. Used by the desktop tests, the browser tests
// and the development run. Dependency-free on purpose: node:http, node:url, node:crypto.
import { createServer } from 'node:http';
import { URL, fileURLToPath } from 'node:url';
import { randomUUID } from 'node:crypto';
import { readFileSync, statSync, createReadStream } from 'node:fs';
import { dirname, join, basename } from 'node:path';
import { hostileAnswer, hostileCacheable, hostileDelayMs, hostileEvent, hostileList } from './hostile.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const fixturesDir = join(here, 'fixtures');
const mediaDir = join(fixturesDir, 'media');
const readJson = (name) => JSON.parse(readFileSync(join(fixturesDir, name), 'utf8'));

// The host's local origins (Linux, Windows), then the page's preview and
// development servers.
export const allowedOrigins = [
  'dovra://localhost',
  'http://dovra.localhost',
  'http://127.0.0.1:4173',
  'http://localhost:4173',
  'http://127.0.0.1:5173',
  'http://localhost:5173',
];

const defaultKnobs = () => ({
  unreadyUntil: 0, // /health answers 503 until this time (ms since epoch)
  errors: {}, // "METHOD /path" -> { status, body, times? }
  delays: {}, // "METHOD /path" -> ms before answering
  empty: false, // the account has no weddings and no media
  eventMs: 180, // pause between two stream events
  cutAfter: 0, // destroy each stream's connection after this many events (0: never)
  cutKeepsJob: true, // after a cut the job runs on (true) or vanishes from /api/jobs (false)
  streamOutcome: 'done', // "done", or "error": jobs end with an error event halfway
  pickFolder: null, // null: the fixture path; "cancel"; "error"; or another path text
  mediaCount: null, // null: the fixture's media; N: the chosen wedding holds N generated items
  syncBurst: 0, // 0: the fixture's sync; N: a sync reports N skipped files back to back, then done
  syncBurstPaceMs: null, // null: the burst's events written at once; a number: this pause between them
  hostile: [], // classes of malformed answers (hostile.mjs); "all" names every one
  mediaDelayMs: 0, // hold every media file answer this long (slow thumbnails)
});

// ---------------------------------------------------------------- options

const flagSpec = {
  '--port': 'number', '--host': 'text', '--verbose': 'bool', '--refuse-for': 'number',
  '--unready-for': 'number', '--empty': 'bool', '--event-ms': 'number', '--cut-after': 'number',
  '--cut-drops-job': 'bool', '--stream-outcome': 'text', '--pick-folder': 'text',
  '--fail': 'list', '--delay': 'list', '--signed-in': 'bool', '--wedding': 'text',
  '--allow-origin': 'list', '--exit-on-stdin-end': 'bool', '--media-count': 'number',
  '--sync-burst': 'number', '--hostile': 'list', '--media-delay': 'number',
};

export function parseOptions(args) {
  const o = { port: 8787, host: '127.0.0.1', fail: [], delay: [], allowOrigin: [], hostile: [] };
  for (let i = 0; i < args.length; i++) {
    let flag = args[i];
    let value;
    const eq = flag.indexOf('=');
    if (flag.startsWith('--') && eq > 0) {
      value = flag.slice(eq + 1);
      flag = flag.slice(0, eq);
    }
    const kind = flagSpec[flag];
    if (!kind) throw new Error(`unknown option ${flag}`);
    const key = flag.slice(2).replace(/-([a-z])/g, (_, c) => c.toUpperCase());
    if (kind === 'bool') {
      o[key] = true;
      continue;
    }
    if (value === undefined) {
      if (i + 1 >= args.length) throw new Error(`${flag} needs a value`);
      value = args[++i];
    }
    if (kind === 'number') {
      const n = Number(value);
      if (!Number.isFinite(n) || n < 0) throw new Error(`${flag} needs a number, got ${value}`);
      o[key] = n;
    } else if (kind === 'list') {
      o[key].push(value);
    } else {
      o[key] = value;
    }
  }
  return o;
}

// "GET:/api/wedding:500" or "GET:/api/media:2000" -> ["GET /api/wedding", 500]
function routeAndNumber(text, flag) {
  const m = /^([A-Z]+):(\/[^:]*):(\d+)$/.exec(text);
  if (!m) throw new Error(`${flag} wants METHOD:/path:NUMBER, got ${text}`);
  return [`${m[1]} ${m[2]}`, Number(m[3])];
}

// ---------------------------------------------------------------- fixture data

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const pad4 = (n) => String(n).padStart(4, '0');

// Media items carry file references; addresses are added per answer, since the
// port is only known once the server listens.
function buildMedia(plan, weddingDate) {
  const count = plan.count ?? 0;
  const rand = mulberry32(plan.seed ?? 1);
  const day = Date.parse(/^\d{4}-\d{2}-\d{2}$/.test(weddingDate ?? '') ? `${weddingDate}T00:00:00Z` : '2026-06-13T00:00:00Z');
  const items = [];
  let firstVideo = true;
  let firstPosterless = true;
  for (let i = 0; i < count; i++) {
    const id = plan.idStyle === 'text' ? `${plan.prefix ?? 'm-'}${pad4(i + 1)}` : (plan.firstId ?? 1) + i;
    const isVideo = i % 17 === 3;
    const n = 2000 + i;
    const item = { id };
    if (isVideo) {
      item.file_name = `VID_${pad4(n)}.mp4`;
    } else if (i % 29 === 8) {
      item.file_name = `img_${pad4(n)}.JPG`;
    } else if (i % 41 === 7) {
      item.file_name = `Église_${pad4(n)}.jpg`;
    } else if (i % 37 === 11) {
      item.fileName = `DSC_${pad4(n)}.jpg`;
    } else if (i !== 19) {
      item.file_name = `IMG_${pad4(n)}.jpg`;
    }
    item.uploaded_at = new Date(day + 86400000 + 9 * 3600000 + i * 977000 + Math.floor(rand() * 600000)).toISOString();
    if (i === 33 || i === 34) delete item.uploaded_at;
    if (i % 13 !== 5) item.taken_at = new Date(day + 11 * 3600000 + Math.floor(rand() * 11 * 3600000)).toISOString();
    if (isVideo) {
      const clip = 1 + (Math.floor(i / 17) % 3);
      item.file_type = 'video/mp4';
      if (firstVideo) firstVideo = false;
      else item.is_video = true;
      item.files = { thumb: `clip-${clip}-poster.png`, preview: `clip-${clip}.webm`, file: `clip-${clip}.webm` };
      if (i > 17 && firstPosterless) {
        firstPosterless = false;
        item.files.thumb = item.files.file; // a poster address that is no picture
      }
    } else {
      const pic = 1 + Math.floor(rand() * 8);
      item.is_video = false;
      item.file_type = 'image/jpeg';
      item.files = { thumb: `photo-${pic}-thumb.png`, preview: `photo-${pic}.png`, file: `photo-${pic}.png` };
      if (i % 23 === 9) item.files.thumbKey = `weddings/${id}/${item.file_name ?? item.fileName ?? 'unnamed.jpg'}`;
      if (i % 19 === 4) delete item.files.preview;
    }
    items.push(item);
  }
  // Newest upload first, undated ones last: the order of the all list.
  items.sort((a, b) => (Date.parse(b.uploaded_at) || -Infinity) - (Date.parse(a.uploaded_at) || -Infinity));
  const mine = [];
  const wanted = Math.min(plan.myUploads ?? 0, items.length);
  for (let k = 0; k < wanted; k++) mine.push(items[Math.floor((k * items.length) / wanted)]);
  return { items, mine };
}

function buildWeddings() {
  return readJson('weddings.json').weddings.map((w) => {
    const media = buildMedia(w.media ?? {}, w.entry.date);
    const photos = media.items.filter((m) => !m.files.file.endsWith('.webm'));
    let offset = 0;
    const albums = (w.albums ?? []).map((a) => {
      const selections = [];
      const types = ['rejected', 'maybe', 'removed'];
      for (let k = 0; k < a.selected + a.others; k++) {
        const media = photos[(offset + k * 3) % Math.max(photos.length, 1)];
        const type = k < a.selected ? 'selected' : types[k % types.length];
        selections.push({ id: `sel-${a.album.id}-${k + 1}`, selection_type: type, mediaId: media?.id, noThumb: k === 2 });
      }
      offset += 7;
      return { album: a.album, selections };
    });
    return {
      id: w.entry.id ?? w.entry.wedding_id ?? null,
      entry: w.entry,
      detail: w.detail,
      media,
      mediaPlan: { ...(w.media ?? {}), date: w.entry.date },
      syncConfig: { ...w.syncConfig },
      albums,
      people: (w.people ?? []).map((p) => ({ ...p })),
      peopleListed: w.peopleBeforeClustering !== false,
      facesProcessed: false,
      clusters: w.clusters ?? {},
    };
  });
}

// ---------------------------------------------------------------- helpers

const sameId = (a, b) => a !== undefined && a !== null && b !== undefined && b !== null && String(a) === String(b);

class HttpError extends Error {
  constructor(status, body) {
    super(typeof body?.detail === 'string' ? body.detail : `HTTP ${status}`);
    this.status = status;
    this.body = body;
  }
}
const fail = (status, detail) => { throw new HttpError(status, { detail }); };
// A request the sidecar's validation refuses: 422 with the field's place and the reason.
const invalid = (loc, msg) => { throw new HttpError(422, { detail: [{ loc, msg, type: 'value_error' }] }); };

function readBody(req, limit = 1 << 20) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (b) => {
      size += b.length;
      if (size > limit) {
        reject(new HttpError(413, { detail: 'Request body too large' }));
        req.destroy();
      } else parts.push(b);
    });
    req.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    req.on('error', reject);
  });
}

function parseJsonBody(text, { required = true } = {}) {
  if (text.trim() === '') {
    if (required) invalid(['body'], 'Field required');
    return {};
  }
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    invalid(['body'], 'JSON decode error');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    invalid(['body'], 'Input should be a valid dictionary');
  }
  return value;
}

function intQuery(query, name, fallback, max) {
  const raw = query.get(name);
  if (raw === null || raw === '') return fallback;
  if (!/^\d+$/.test(raw)) invalid(['query', name], 'Input should be a valid integer');
  const n = Number(raw);
  if (max !== undefined && n > max) invalid(['query', name], `Input should be less than or equal to ${max}`);
  return n;
}

const mimeTypes = { '.png': 'image/png', '.webm': 'video/webm' };

// ---------------------------------------------------------------- the server

export function createStandIn(options = {}) {
  const opts = { port: 8787, host: '127.0.0.1', fail: [], delay: [], allowOrigin: [], ...options };
  const account = readJson('account.json');
  const origins = new Set([...allowedOrigins, ...opts.allowOrigin]);
  const log = (line) => { if (opts.verbose) process.stderr.write(`${line}\n`); };

  let state;
  let knobs;
  let requests;
  let publicBase = '';
  const streams = new Set(); // open event-stream responses
  const timers = new Set();

  // A pause kept with the other timers, so closing the stand-in clears it too.
  const hold = (ms) =>
    new Promise((resolve) => {
      const t = setTimeout(() => {
        timers.delete(t);
        resolve();
      }, ms);
      timers.add(t);
    });

  function startState() {
    knobs = defaultKnobs();
    if (opts.empty) knobs.empty = true;
    if (opts.eventMs !== undefined) knobs.eventMs = opts.eventMs;
    if (opts.cutAfter !== undefined) knobs.cutAfter = opts.cutAfter;
    if (opts.cutDropsJob) knobs.cutKeepsJob = false;
    if (opts.streamOutcome) knobs.streamOutcome = opts.streamOutcome;
    if (opts.pickFolder) knobs.pickFolder = opts.pickFolder;
    if (opts.mediaCount !== undefined) knobs.mediaCount = Math.floor(opts.mediaCount);
    if (opts.syncBurst !== undefined) knobs.syncBurst = Math.floor(opts.syncBurst);
    if (opts.hostile?.length) knobs.hostile = hostileList(opts.hostile);
    if (opts.mediaDelay !== undefined) knobs.mediaDelayMs = opts.mediaDelay;
    for (const f of opts.fail) {
      const [route, status] = routeAndNumber(f, '--fail');
      knobs.errors[route] = { status, body: { detail: `Stand-in failure (${status})` } };
    }
    for (const d of opts.delay) {
      const [route, ms] = routeAndNumber(d, '--delay');
      knobs.delays[route] = ms;
    }
    state = {
      session: null, // { user, base_url }
      weddingId: null, // kept with its JSON type
      weddings: buildWeddings(),
      jobs: new Map(), // insertion order = start order
    };
    if (opts.signedIn || opts.wedding !== undefined) state.session = { user: account.user, base_url: '' };
    if (opts.wedding !== undefined) {
      const w = state.weddings.find((x) => sameId(x.id, opts.wedding));
      if (!w) throw new Error(`--wedding ${opts.wedding}: no such wedding in the fixtures`);
      state.weddingId = w.id;
    }
    requests = [];
  }

  function stopJobs() {
    for (const job of state?.jobs.values() ?? []) clearTimeout(job.timer);
  }

  function reset() {
    stopJobs();
    for (const res of streams) res.destroy();
    streams.clear();
    startState();
  }

  function applyKnobs(body) {
    const k = { ...body };
    if ('unreadyFor' in k) {
      knobs.unreadyUntil = Date.now() + Number(k.unreadyFor) * 1000;
      delete k.unreadyFor;
    }
    let refuseFor = 0;
    if ('refuseFor' in k) {
      refuseFor = Number(k.refuseFor) || 0;
      delete k.refuseFor;
    }
    if ('hostile' in k) {
      try {
        k.hostile = hostileList(k.hostile);
      } catch (e) {
        throw new HttpError(400, { detail: e.message });
      }
    }
    for (const [key, value] of Object.entries(k)) {
      if (!(key in knobs) || key === 'unreadyUntil') throw new HttpError(400, { detail: `Unknown knob ${key}` });
      knobs[key] = value;
    }
    return refuseFor;
  }

  // ------------------------------------------------------------ accessors

  const visibleWeddings = () => (knobs.empty ? [] : state.weddings);

  function requireSession() {
    if (!state.session) fail(401, 'Not authenticated');
  }

  function currentWedding() {
    requireSession();
    if (state.weddingId === null) fail(400, 'No wedding selected');
    const w = visibleWeddings().find((x) => sameId(x.id, state.weddingId));
    if (!w) fail(404, 'Wedding not found');
    return w;
  }

  const url = (file, query) => `${publicBase}/media/${file}${query ? `?${query}` : ''}`;

  function mediaOut(item) {
    const out = {};
    for (const [key, value] of Object.entries(item)) if (key !== 'files') out[key] = value;
    const f = item.files;
    out.thumbnail_url = f.thumbKey ? `${publicBase}/media/by-key?key=${encodeURIComponent(f.thumbKey)}` : url(f.thumb, `item=${encodeURIComponent(item.id)}&size=thumb`);
    if (f.preview) out.preview_url = url(f.preview, `item=${encodeURIComponent(item.id)}&size=preview`);
    out.file_url = url(f.file, `item=${encodeURIComponent(item.id)}&size=original`);
    return out;
  }

  // Generated lists of another size keep the wedding's plan (names with case and
  // accents, dates, videos); built once per wedding and size.
  const sizedMedia = new Map();
  function mediaOf(w) {
    if (knobs.empty) return { items: [], mine: [] };
    const count = knobs.mediaCount;
    if (count === null || count === undefined || !(w.mediaPlan.count > 0)) return w.media;
    if (!Number.isInteger(count) || count < 0) fail(500, 'The mediaCount knob wants a whole number');
    const key = `${w.id}\n${count}`;
    if (!sizedMedia.has(key)) {
      const { date, ...plan } = w.mediaPlan;
      const mine = Math.round(((plan.myUploads ?? 0) * count) / Math.max(plan.count ?? 0, 1));
      sizedMedia.set(key, buildMedia({ ...plan, count, myUploads: mine }, date));
    }
    return sizedMedia.get(key);
  }
  const nameOf = (m) => (m.file_name || m.fileName || '').trim();

  function sortMine(list, sort) {
    const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
    const byTime = (field, dir) => (a, b) => {
      const ta = Date.parse(a[field] ?? '');
      const tb = Date.parse(b[field] ?? '');
      if (Number.isNaN(ta) || Number.isNaN(tb)) return Number.isNaN(ta) - Number.isNaN(tb);
      return dir * (ta - tb);
    };
    const orders = {
      'upload-newest': byTime('uploaded_at', -1),
      'upload-oldest': byTime('uploaded_at', 1),
      'taken-newest': byTime('taken_at', -1),
      'taken-oldest': byTime('taken_at', 1),
      'name-asc': (a, b) => collator.compare(nameOf(a), nameOf(b)),
      'name-desc': (a, b) => collator.compare(nameOf(b), nameOf(a)),
    };
    const order = orders[sort];
    if (!order) invalid(['query', 'sort'], `Input should be one of ${Object.keys(orders).join(', ')}`);
    return [...list].sort(order);
  }

  function page(list, query) {
    const limit = intQuery(query, 'limit', 48, 500);
    const offset = intQuery(query, 'offset', 0);
    const slice = list.slice(offset, offset + limit);
    return { list: slice.map(mediaOut), hasMore: offset + slice.length < list.length, total: list.length };
  }

  function findAlbum(w, albumId) {
    return w.albums.find((a) => sameId(a.album.id, albumId));
  }

  function selectionOut(w, s) {
    const out = { id: s.id, selection_type: s.selection_type };
    const item = w.media.items.find((m) => m.id === s.mediaId);
    if (item) {
      out.media = mediaOut(item);
      if (s.noThumb) delete out.media.thumbnail_url;
    }
    return out;
  }

  // ------------------------------------------------------------ jobs

  const jobFields = ['id', 'kind', 'title', 'weddingId', 'status', 'phase', 'current', 'total', 'uploaded', 'downloaded',
    'exported', 'skipped', 'failed', 'file', 'fileStatus', 'lastError', 'message', 'startedAt', 'finishedAt'];

  function jobOut(job) {
    const out = {};
    for (const f of jobFields) if (job.record[f] !== undefined) out[f] = job.record[f];
    return out;
  }

  function syncSteps(job, w, direction) {
    const folder = (w.syncConfig.sync_folder_path ?? '').trim();
    if (!folder) return [{ error: 'No sync folder is set for this wedding. Choose one in Settings.' }];
    const r = job.record;
    const steps = [{ phase: 'starting', direction, folder }];
    if (knobs.syncBurst > 0) return steps.concat(burstSteps(r, Math.floor(knobs.syncBurst)));
    const up = ['IMG_3101.jpg', 'IMG_3102.jpg', 'IMG_3103.jpg', 'VID_3104.mp4', 'IMG_3105.jpg', 'IMG_3106.jpg', 'IMG_3107.jpg', 'IMG_3108.jpg'];
    const upFate = { 'IMG_3103.jpg': 'skipped', 'VID_3104.mp4': 'failed', 'IMG_3107.jpg': 'skipped' };
    const down = ['IMG_2011.jpg', 'IMG_2012.jpg', 'DSC_2048.jpg', 'IMG_2013.jpg', 'VID_2020.mp4', 'IMG_2014.jpg'];
    const downFate = { 'DSC_2048.jpg': 'skipped', 'IMG_2014.jpg': 'failed' };
    const errors = { 'VID_3104.mp4': 'Upload rejected: file is larger than the 200 MB limit', 'IMG_2014.jpg': 'Download failed: connection reset by the service' };
    const result = {};
    const phase = (name, files, fate, countKey, busy) => {
      const counts = { [countKey]: 0 };
      steps.push(() => { r.phase = name; r.current = 0; r.total = files.length; r[countKey] = r[countKey] ?? 0; });
      files.forEach((file, i) => {
        steps.push({ phase: name, current: i, total: files.length, file, file_status: busy });
        steps.push(() => {
          const status = fate[file] ?? (name === 'upload' ? 'uploaded' : 'downloaded');
          const ev = { phase: name, current: i + 1, total: files.length, file, file_status: status };
          if (status === 'skipped') r.skipped += 1;
          else if (status === 'failed') {
            r.failed += 1;
            r.lastError = errors[file];
          } else {
            r[countKey] += 1;
            counts[countKey] += 1;
          }
          ev[countKey] = r[countKey];
          ev.skipped = r.skipped;
          ev.failed = r.failed;
          if (r.lastError) ev.last_error = r.lastError;
          return ev;
        });
        if (i % 3 === 2) steps.push({ phase: 'heartbeat' });
      });
      steps.push(() => { result[name] = { [countKey]: counts[countKey], total: files.length }; return null; });
    };
    r.skipped = 0;
    r.failed = 0;
    if (direction !== 'down') phase('upload', up, upFate, 'uploaded', 'uploading');
    if (direction !== 'up') phase('download', down, downFate, 'downloaded', 'downloading');
    steps.push(() => {
      w.syncConfig.last_sync_at = new Date().toISOString();
      const total = (result.upload?.total ?? 0) + (result.download?.total ?? 0);
      const parts = [];
      if (result.upload) parts.push(`↑ ${result.upload.uploaded} uploaded`);
      if (result.download) parts.push(`↓ ${result.download.downloaded} downloaded`);
      return { done: true, result: { ...result, skipped: r.skipped, failed: r.failed, total }, message: parts.join(' · ') };
    });
    return steps;
  }

  // Many unchanged files skipped quickly: one pause after the start, then every
  // event and the end written at once, without a gap between them.
  function burstSteps(r, n) {
    return [() => {
      const burst = [];
      for (let i = 1; i <= n; i++) {
        const file = `unchanged_${String(i).padStart(5, '0')}.jpg`;
        burst.push({ phase: 'upload', current: i, total: n, file, file_status: 'skipped', uploaded: 0, skipped: i, failed: 0 });
      }
      r.skipped = n;
      r.failed = 0;
      burst.push({ done: true, result: { upload: { uploaded: 0, total: n }, skipped: n, failed: 0, total: n }, message: '↑ 0 uploaded' });
      return { burst };
    }];
  }

  function exportSteps(job, w, albumId, exportDir) {
    if (!exportDir.trim()) return [{ error: 'Choose an export folder first.' }];
    const album = findAlbum(w, albumId);
    if (!album) return [{ error: `Album ${albumId} was not found in this wedding.` }];
    const r = job.record;
    const chosen = album.selections.filter((s) => s.selection_type === 'selected');
    const files = chosen.map((s) => nameOf(w.media.items.find((m) => m.id === s.mediaId) ?? {}) || `${s.id}.jpg`);
    r.total = files.length;
    r.exported = 0;
    r.skipped = 0;
    r.failed = 0;
    const steps = [{ phase: 'starting', albumId, exportDir: exportDir.trim(), total: files.length }];
    files.forEach((file, i) => {
      steps.push(() => {
        if (i % 6 === 4) r.skipped += 1; // already in the folder
        else if (i === 7) {
          r.failed += 1;
          r.lastError = `Could not write ${file}: permission denied`;
        } else r.exported += 1;
        const ev = { phase: 'export', current: i + 1, total: files.length, file, exported: r.exported, skipped: r.skipped, failed: r.failed };
        if (r.lastError) ev.last_error = r.lastError;
        return ev;
      });
      if (i % 4 === 3) steps.push({ phase: 'heartbeat' });
    });
    steps.push(() => ({
      done: true,
      result: { exported: r.exported, skipped: r.skipped, failed: r.failed, total: files.length },
      message: `Exported ${r.exported}, skipped ${r.skipped}, failed ${r.failed} of ${files.length}`,
    }));
    return steps;
  }

  function finish(job, status, message) {
    Object.assign(job.record, { status, message, finishedAt: Date.now() });
    clearTimeout(job.timer);
    job.timer = null;
  }

  function emit(job, event) {
    event = hostileEvent(knobs.hostile, event);
    job.last = event;
    for (const res of [...job.listeners]) {
      res.sent = (res.sent ?? 0) + 1;
      const cut = knobs.cutAfter > 0 && res.sent >= knobs.cutAfter && job.record.status === 'running';
      // A cut breaks the connection once the event has gone out, without a clean end.
      res.write(`data: ${JSON.stringify(event)}\n\n`, cut ? () => res.destroy() : undefined);
      if (cut) {
        job.listeners.delete(res);
        if (!knobs.cutKeepsJob) {
          clearTimeout(job.timer);
          state.jobs.delete(job.record.id);
          job.dropped = true;
          return;
        }
      }
    }
    if (job.record.status !== 'running') {
      for (const res of job.listeners) res.end();
      job.listeners.clear();
    }
  }

  function applyProgress(job, ev) {
    const r = job.record;
    if (ev.phase === 'heartbeat' || ev.phase === 'starting') return;
    r.phase = ev.phase;
    r.current = ev.current;
    r.total = ev.total;
    if (ev.file !== undefined) r.file = ev.file;
    if (ev.file_status !== undefined) r.fileStatus = ev.file_status;
  }

  function emitBurst(job, events, from) {
    job.timer = null;
    const pace = knobs.syncBurstPaceMs;
    for (let i = from; i < events.length; i++) {
      if (job.dropped || job.record.status !== 'running') return;
      if (job.cancelRequested) {
        step(job);
        return;
      }
      const event = events[i];
      if (event.done) {
        const { message, ...end } = event;
        job.record.current = end.result.total;
        finish(job, 'done', message);
        emit(job, end);
        return;
      }
      applyProgress(job, event);
      emit(job, event);
      if (typeof pace === 'number') {
        job.timer = setTimeout(() => emitBurst(job, events, i + 1), Math.max(0, pace));
        return;
      }
    }
  }

  function step(job) {
    job.timer = null;
    if (job.dropped || job.record.status !== 'running') return;
    if (job.cancelRequested) {
      finish(job, 'cancelled', 'Cancelled');
      emit(job, { cancelled: true, phase: job.record.phase, current: job.record.current, total: job.record.total });
      return;
    }
    let next = job.steps[job.at++];
    while (typeof next === 'function') {
      next = next();
      if (next === undefined || next === null) next = job.steps[job.at++];
    }
    if (next === undefined) return;
    if (next.burst) {
      emitBurst(job, next.burst, 0);
      return;
    }
    if (knobs.streamOutcome === 'error' && job.at > job.steps.length / 2 && !next.error) {
      next = { error: `Harvenne service unavailable (502) — ${job.record.kind} stopped` };
    }
    if (next.error) {
      finish(job, 'error', next.error);
      emit(job, { error: next.error });
      return;
    }
    if (next.done) {
      const { message, ...event } = next;
      if (typeof event.result?.total === 'number' && event.result.total > 0) job.record.current = event.result.total;
      finish(job, 'done', message || (job.record.kind === 'sync' ? 'Sync completed' : 'Completed'));
      emit(job, event);
      return;
    }
    applyProgress(job, next);
    emit(job, next);
    if (!job.dropped) job.timer = setTimeout(() => step(job), Math.max(0, Number(knobs.eventMs) || 0));
  }

  function openStream(req, res, kind, query, origin) {
    const w = currentWedding();
    const jobId = query.get('jobId') || randomUUID();
    let job = state.jobs.get(jobId);
    if (job && job.record.kind !== kind) fail(409, `Job ${jobId} is a ${job.record.kind} job`);
    res.writeHead(200, {
      ...corsHeaders(origin),
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-cache',
      Connection: 'keep-alive',
    });
    res.flushHeaders();
    streams.add(res);
    res.on('close', () => {
      streams.delete(res);
      job?.listeners.delete(res);
    });
    if (job) {
      // A second reader of a known job: running jobs go on streaming, finished ones repeat their end.
      if (job.record.status === 'running') job.listeners.add(res);
      else {
        res.write(`data: ${JSON.stringify(job.last)}\n\n`);
        res.end();
      }
      return;
    }
    const record = { id: jobId, kind, weddingId: w.id, status: 'running', phase: 'starting', current: 0, total: 0, startedAt: Date.now(), finishedAt: null };
    job = { record, listeners: new Set([res]), at: 0, steps: [], timer: null };
    const busy = [...state.jobs.values()].some((j) => j.record.kind === kind && j.record.status === 'running' && sameId(j.record.weddingId, w.id));
    if (kind === 'sync') {
      const direction = query.get('direction') ?? '';
      record.title = `${{ both: 'Sync', up: 'Upload', down: 'Download' }[direction] ?? 'Sync'} sync`;
      if (!['both', 'up', 'down'].includes(direction)) job.steps = [{ error: `Unknown sync direction "${direction}"` }];
      else if (busy) job.steps = [{ error: 'A sync of this wedding is already running' }];
      else job.steps = syncSteps(job, w, direction);
    } else {
      record.title = query.get('title') || 'Export shortlist';
      if (busy) job.steps = [{ error: 'An export of this wedding is already running' }];
      else job.steps = exportSteps(job, w, query.get('albumId') ?? '', query.get('exportDir') ?? '');
    }
    state.jobs.set(jobId, job);
    step(job);
  }

  // ------------------------------------------------------------ routes

  const routes = [
    ['GET', /^\/health$/, () => {
      if (Date.now() < knobs.unreadyUntil) return { status: 503, body: { detail: 'Backend not ready' } };
      return { status: 'ok' };
    }],
    ['GET', /^\/api\/auth\/session$/, () => ({
      authenticated: !!state.session,
      wedding_id: state.session ? state.weddingId : null,
      ...(state.session ? { user: state.session.user, base_url: state.session.base_url } : {}),
    })],
    ['POST', /^\/api\/auth\/login$/, ({ body }) => {
      const b = parseJsonBody(body);
      if (typeof b.email !== 'string' || b.email.trim() === '') invalid(['body', 'email'], 'Field required');
      if (typeof b.password !== 'string') invalid(['body', 'password'], 'Field required');
      if (b.email.trim().toLowerCase() !== account.email || b.password !== account.password) fail(401, 'Invalid email or password');
      state.session = { user: account.user, base_url: typeof b.base_url === 'string' ? b.base_url : '' };
      return { ok: true, user: account.user };
    }],
    ['POST', /^\/api\/auth\/logout$/, () => {
      state.session = null;
      state.weddingId = null;
      return { ok: true };
    }],
    ['GET', /^\/api\/weddings$/, () => {
      requireSession();
      return { weddings: visibleWeddings().map((w) => w.entry) };
    }],
    ['POST', /^\/api\/weddings\/select$/, ({ query, body }) => {
      requireSession();
      const b = parseJsonBody(body, { required: false });
      const wanted = b.wedding_id ?? query.get('wedding_id');
      if (wanted === null || wanted === undefined || wanted === '') invalid(['body', 'wedding_id'], 'Field required');
      const w = visibleWeddings().find((x) => sameId(x.id, wanted));
      if (!w) fail(404, 'Wedding not found');
      state.weddingId = w.id;
      return { ok: true, wedding_id: w.id };
    }],
    ['GET', /^\/api\/wedding$/, () => {
      const w = currentWedding();
      const { id, wedding_id, name, title, ...rest } = w.entry;
      return { wedding: { id: w.id, name: name ?? title ?? '', ...rest, ...(w.detail ?? {}) } };
    }],
    ['GET', /^\/api\/media$/, ({ query }) => {
      const p = page(mediaOf(currentWedding()).items, query);
      return { items: p.list, hasMore: p.hasMore, total: p.total };
    }],
    ['GET', /^\/api\/media\/my-uploads$/, ({ query }) => {
      const list = sortMine(mediaOf(currentWedding()).mine, query.get('sort') || 'upload-newest');
      const p = page(list, query);
      return { media: p.list, hasMore: p.hasMore, total: p.total };
    }],
    ['GET', /^\/api\/sync\/config$/, () => ({ ...currentWedding().syncConfig })],
    ['PUT', /^\/api\/sync\/config$/, ({ body }) => {
      const w = currentWedding();
      const b = parseJsonBody(body);
      if ('sync_direction' in b && !['both', 'up', 'down'].includes(b.sync_direction)) {
        invalid(['body', 'sync_direction'], "Input should be 'both', 'up' or 'down'");
      }
      if ('sync_folder_path' in b && b.sync_folder_path !== null && typeof b.sync_folder_path !== 'string') {
        invalid(['body', 'sync_folder_path'], 'Input should be a valid string');
      }
      if ('sync_enabled' in b && typeof b.sync_enabled !== 'boolean') {
        invalid(['body', 'sync_enabled'], 'Input should be a valid boolean');
      }
      for (const key of ['sync_folder_path', 'sync_direction', 'sync_enabled']) if (key in b) w.syncConfig[key] = b[key];
      return { ...w.syncConfig };
    }],
    ['POST', /^\/api\/pick-folder$/, ({ body }) => {
      parseJsonBody(body, { required: false });
      const choice = knobs.pickFolder;
      if (choice === 'cancel') return { success: false, path: null };
      if (choice === 'error') fail(500, 'The folder dialog could not be opened');
      return { success: true, path: typeof choice === 'string' && choice ? choice : account.pickFolderPath };
    }],
    ['GET', /^\/api\/jobs$/, () => {
      requireSession();
      return { jobs: [...state.jobs.values()].map(jobOut) };
    }],
    ['POST', /^\/api\/jobs\/([^/]+)\/cancel$/, ({ match }) => {
      requireSession();
      const id = decodeURIComponent(match[1]);
      const job = state.jobs.get(id);
      if (!job) fail(404, `Job ${id} not found`);
      if (job.record.status !== 'running') fail(409, `Job already ${job.record.status}`);
      job.cancelRequested = true;
      return { ok: true, id, status: 'cancelling' };
    }],
    ['GET', /^\/api\/albums$/, () => ({ albums: currentWedding().albums.map((a) => a.album) })],
    ['GET', /^\/api\/selections$/, ({ query }) => {
      const w = currentWedding();
      const albumId = query.get('albumId');
      if (!albumId) invalid(['query', 'albumId'], 'Field required');
      const album = findAlbum(w, albumId);
      if (!album) fail(404, 'Album not found');
      return { selections: album.selections.map((s) => selectionOut(w, s)) };
    }],
    ['GET', /^\/api\/people$/, () => {
      const w = currentWedding();
      return { people: w.peopleListed && !knobs.empty ? w.people : [] };
    }],
    ['POST', /^\/api\/faces\/process$/, () => {
      const w = currentWedding();
      w.facesProcessed = true;
      const photos = mediaOf(w).items.filter((m) => !m.files.file.endsWith('.webm')).length;
      return { ok: true, photos_processed: photos, faces_detected: Math.round(photos * 2.4) };
    }],
    ['POST', /^\/api\/people\/cluster$/, () => {
      const w = currentWedding();
      if (!w.facesProcessed && !w.peopleListed) fail(409, 'Run face detection first');
      w.peopleListed = true;
      return { ok: true, people: knobs.empty ? 0 : w.people.length };
    }],
    ['POST', /^\/api\/people\/([^/]+)\/name$/, ({ match, query }) => {
      const w = currentWedding();
      const id = decodeURIComponent(match[1]);
      const name = (query.get('name') ?? '').trim();
      if (!name) invalid(['query', 'name'], 'Field required');
      const person = w.peopleListed ? w.people.find((p) => sameId(p.id, id)) : undefined;
      if (!person) fail(404, 'Person not found');
      person.name = name;
      return { ok: true, id: person.id, name };
    }],
    ['POST', /^\/api\/clusters\/run$/, () => {
      const w = currentWedding();
      return knobs.empty ? { clusters: 0, photos_clustered: 0 } : { ...w.clusters };
    }],
  ];

  // ------------------------------------------------------------ plumbing

  function corsHeaders(origin) {
    return origin && origins.has(origin) ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' } : { Vary: 'Origin' };
  }

  function sendJson(res, status, body, origin, cacheable = false) {
    const text = JSON.stringify(body);
    const caching = cacheable ? {} : { 'Cache-Control': 'no-store' };
    res.writeHead(status, { ...corsHeaders(origin), 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text), ...caching });
    res.end(text);
  }

  function sendFile(req, res, file, origin) {
    let size;
    try {
      size = statSync(file).size;
    } catch {
      return sendJson(res, 404, { detail: 'Not Found' }, origin);
    }
    const headers = {
      ...corsHeaders(origin),
      'Content-Type': mimeTypes[file.slice(file.lastIndexOf('.'))] ?? 'application/octet-stream',
      'Cache-Control': 'public, max-age=3600',
      'Accept-Ranges': 'bytes',
    };
    // Video elements ask for byte ranges; one range is all they need.
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
    if (range && (range[1] || range[2])) {
      let start = range[1] ? Number(range[1]) : Math.max(0, size - Number(range[2]));
      let end = range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
      if (start >= size || start > end) {
        res.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}` });
        return res.end();
      }
      res.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${size}`, 'Content-Length': end - start + 1 });
      if (req.method === 'HEAD') return res.end();
      return createReadStream(file, { start, end }).pipe(res);
    }
    res.writeHead(200, { ...headers, 'Content-Length': size });
    if (req.method === 'HEAD') return res.end();
    createReadStream(file).pipe(res);
  }

  function serveMedia(req, res, path, query, origin) {
    let name = decodeURIComponent(path.slice('/media/'.length));
    if (name === 'by-key') {
      // Keys name originals; any key maps onto one of the fixture pictures.
      const key = query.get('key') ?? '';
      let h = 0;
      for (const ch of key) h = (h * 31 + ch.codePointAt(0)) >>> 0;
      name = `photo-${1 + (h % 8)}-thumb.png`;
    }
    const poster = /^clip-(\d)-poster\.png$/.exec(name);
    if (poster) name = `photo-${[6, 8, 3][Number(poster[1]) - 1] ?? 1}-thumb.png`;
    if (name !== basename(name) || name.startsWith('.')) return sendJson(res, 404, { detail: 'Not Found' }, origin);
    sendFile(req, res, join(mediaDir, name), origin);
  }

  async function handle(req, res) {
    const origin = req.headers.origin;
    const parsed = new URL(req.url ?? '/', 'http://stand-in');
    const path = parsed.pathname;
    const query = parsed.searchParams;
    const routeKey = `${req.method} ${path}`;
    log(`${new Date().toISOString()} ${req.method} ${req.url} origin=${origin ?? '-'}`);

    if (req.method === 'OPTIONS') {
      const headers = { Vary: 'Origin' };
      if (origin && origins.has(origin)) {
        Object.assign(headers, corsHeaders(origin), {
          'Access-Control-Allow-Methods': 'GET, POST, PUT',
          'Access-Control-Allow-Headers': 'Content-Type',
          'Access-Control-Max-Age': '600',
        });
      }
      res.writeHead(204, headers);
      return res.end();
    }

    if (path.startsWith('/__stand-in/')) return control(req, res, path, origin);

    const body = req.method === 'GET' || req.method === 'HEAD' ? '' : await readBody(req);
    requests.push({ method: req.method, path, query: Object.fromEntries(query), origin: origin ?? null, time: Date.now(), ...(body ? { body } : {}) });
    if (requests.length > 5000) requests.splice(0, requests.length - 5000);

    const delay = (Number(knobs.delays[routeKey]) || 0) + hostileDelayMs(knobs.hostile, routeKey);
    if (delay > 0) await hold(delay);

    const forced = knobs.errors[routeKey];
    if (forced) {
      if (typeof forced.times === 'number') {
        forced.times -= 1;
        if (forced.times <= 0) delete knobs.errors[routeKey];
      }
      const status = Number(forced.status) || 500;
      if (typeof forced.body === 'string') {
        res.writeHead(status, { ...corsHeaders(origin), 'Content-Type': 'text/html; charset=utf-8' });
        return res.end(forced.body);
      }
      return sendJson(res, status, forced.body ?? { detail: `Stand-in failure (${status})` }, origin);
    }

    if ((req.method === 'GET' || req.method === 'HEAD') && path.startsWith('/media/')) {
      const mediaDelay = Number(knobs.mediaDelayMs) || 0;
      if (mediaDelay > 0) await hold(mediaDelay);
      // A browser that gave up the load while it was held has closed the connection.
      if (res.destroyed) return;
      return serveMedia(req, res, path, query, origin);
    }
    if (req.method === 'GET' && path === '/api/sync/run/stream') return openStream(req, res, 'sync', query, origin);
    if (req.method === 'GET' && path === '/api/selections/export/stream') return openStream(req, res, 'export', query, origin);

    let pathKnown = false;
    for (const [method, pattern, fn] of routes) {
      const match = pattern.exec(path);
      if (!match) continue;
      pathKnown = true;
      if (method !== req.method) continue;
      const answer = fn({ req, query, body, match });
      if (answer && typeof answer.status === 'number' && answer.body) return sendJson(res, answer.status, answer.body, origin);
      return sendJson(res, 200, hostileAnswer(knobs.hostile, routeKey, answer), origin, hostileCacheable(knobs.hostile, routeKey));
    }
    if (pathKnown) return sendJson(res, 405, { detail: 'Method Not Allowed' }, origin);
    return sendJson(res, 404, { detail: 'Not Found' }, origin);
  }

  async function control(req, res, path, origin) {
    const body = req.method === 'POST' ? await readBody(req) : '';
    if (req.method === 'POST' && path === '/__stand-in/knobs') {
      const refuseFor = applyKnobs(parseJsonBody(body));
      sendJson(res, 200, { knobs: { ...knobs } }, origin);
      if (refuseFor > 0) res.on('finish', () => refuse(refuseFor));
      return;
    }
    if (req.method === 'GET' && path === '/__stand-in/knobs') return sendJson(res, 200, { knobs }, origin);
    if (req.method === 'POST' && path === '/__stand-in/reset') {
      reset();
      return sendJson(res, 200, { ok: true }, origin);
    }
    if (req.method === 'GET' && path === '/__stand-in/requests') return sendJson(res, 200, { requests }, origin);
    if (req.method === 'GET' && path === '/__stand-in/info') {
      return sendJson(res, 200, { pid: process.pid, port: boundPort, dataDir: process.env.DOVRA_DESKTOP_DATA_DIR ?? null, args: process.argv.slice(2) }, origin);
    }
    if (req.method === 'DELETE' && path === '/__stand-in/requests') {
      requests = [];
      return sendJson(res, 200, { ok: true }, origin);
    }
    return sendJson(res, 404, { detail: 'Not Found' }, origin);
  }

  const server = createServer((req, res) => {
    handle(req, res).catch((err) => {
      if (res.headersSent) return res.destroy();
      if (err instanceof HttpError) return sendJson(res, err.status, err.body, req.headers.origin);
      // A "%" that starts no escape is the caller's mistake, as a real server would say.
      if (err instanceof URIError) return sendJson(res, 400, { detail: 'Malformed percent-encoding in the address' }, req.headers.origin);
      process.stderr.write(`stand-in sidecar: ${err?.stack ?? err}\n`);
      sendJson(res, 500, { detail: 'Internal stand-in error' }, req.headers.origin);
    });
  });
  server.keepAliveTimeout = 5000;

  let boundPort = opts.port;
  function listen(port) {
    return new Promise((resolve, reject) => {
      const onError = (e) => reject(e);
      server.once('error', onError);
      server.listen(port, opts.host, () => {
        server.off('error', onError);
        boundPort = server.address().port;
        const h = opts.host === '0.0.0.0' || opts.host === '::' ? '127.0.0.1' : opts.host.includes(':') ? `[${opts.host}]` : opts.host;
        publicBase = `http://${h}:${boundPort}`;
        resolve(boundPort);
      });
    });
  }

  // Stop accepting connections for a while, as a sidecar that is still starting does.
  function refuse(seconds) {
    server.close();
    server.closeIdleConnections?.();
    const t = setTimeout(() => {
      timers.delete(t);
      listen(boundPort).catch((e) => process.stderr.write(`stand-in sidecar: cannot listen again: ${e.message}\n`));
    }, seconds * 1000);
    timers.add(t);
  }

  startState();

  return {
    server,
    get port() { return boundPort; },
    get baseUrl() { return publicBase; },
    async start() {
      if (opts.refuseFor) await new Promise((r) => setTimeout(r, opts.refuseFor * 1000));
      const port = await listen(opts.port);
      if (opts.unreadyFor) knobs.unreadyUntil = Date.now() + opts.unreadyFor * 1000;
      return port;
    },
    async stop() {
      stopJobs();
      for (const t of timers) clearTimeout(t);
      timers.clear();
      for (const res of streams) res.destroy();
      streams.clear();
      await new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections?.();
      });
    },
  };
}

async function main() {
  let opts;
  try {
    const fromEnv = (process.env.DOVRA_STANDIN_OPTIONS ?? '').split(/\s+/).filter(Boolean);
    opts = parseOptions([...fromEnv, ...process.argv.slice(2)]);
  } catch (e) {
    process.stderr.write(`stand-in sidecar: ${e.message}\n`);
    process.exit(2);
  }
  const standIn = createStandIn(opts);
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    const forced = setTimeout(() => process.exit(0), 2000);
    forced.unref();
    standIn.stop().then(() => process.exit(0));
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (opts.exitOnStdinEnd) {
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.stdin.resume();
  }
  try {
    const port = await standIn.start();
    process.stdout.write(`stand-in sidecar listening on ${standIn.baseUrl} (port ${port})\n`);
  } catch (e) {
    process.stderr.write(`stand-in sidecar: cannot listen on ${opts.host}:${opts.port}: ${e.message}\n`);
    process.exit(1);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
