// The stand-in sidecar's hostile mode: answers that are malformed or
// misleading on purpose, one class of fault at a time, so the page can be
// shown to stay usable and truthful. Each class changes copies of the answers
// the stand-in would give; the stand-in's own state is never touched.

export const hostileClasses = [
  'null-entries', // null and other non-object entries in every list
  'wrong-types', // numbers for names, objects for titles and messages, records without ids
  'ids-as-text', // the job list names numeric wedding ids in text form
  'slow-jobs', // the job list answers late and without "Cache-Control: no-store"
  'current-over-total', // progress and job records with more done than in all
  'stale-last-error', // every progress event carries an error, successes included
  'lagging-jobs', // for a while after a job ends, the job list still calls it running
  'long-name', // names and places of 2,000 characters
];

export const slowJobsMs = 2_500;
export const lagMs = 30_000;
export const staleError = 'quota exceeded';

/** The classes named by a flag or knob value: a list, one name, or "all". */
export function hostileList(value) {
  if (value === null || value === undefined) return [];
  const names = (Array.isArray(value) ? value : [value]).flatMap((name) => (name === 'all' ? hostileClasses : [name]));
  for (const name of names) {
    if (!hostileClasses.includes(name)) throw new Error(`unknown hostile class ${JSON.stringify(name)}`);
  }
  return [...new Set(names)];
}

const junk = () => [null, 7, 'entry', [], true];
const listKeys = ['weddings', 'items', 'media', 'albums', 'selections', 'people', 'jobs'];
const filler = ' Marguerite-Antoinette de la Rochefoucauld-Montmorency et Saint-Exupéry-Villeneuve';
const long = (text) => `${text}${filler.repeat(Math.ceil(2000 / filler.length))}`.slice(0, 2000);

function withJunk(list) {
  const [a, b, c, d, e] = junk();
  const out = [a, ...list];
  out.splice(Math.min(2, out.length), 0, b, c);
  out.push(d, e, null);
  return out;
}

// Malformed job records: one running export of another wedding, which the
// page shows in its tray on every screen, and one finished record whose only
// usable fields are its id and status.
function oddJobs(now) {
  return [
    {
      id: 'hostile-foreign-export', kind: 'export', title: { text: 'Export' }, message: { text: 'halfway' },
      weddingId: 'wed-elsewhere', status: 'running', phase: 9, current: { n: 1 }, total: 'lots', exported: 'x',
      file: 12, fileStatus: [], lastError: { e: 1 }, startedAt: now - 1_000, finishedAt: null,
    },
    { id: 5, kind: 'sync', title: 1234, weddingId: { id: 1 }, status: 'done', startedAt: 'yesterday', finishedAt: 'soon' },
    { kind: 'sync', title: 'No id', weddingId: 'wed-harbour-2026', status: 'running', startedAt: now },
  ];
}

function mediaTypes(list) {
  list.forEach((item, i) => {
    if (item === null || typeof item !== 'object') return;
    if (i % 7 === 1) Object.assign(item, { file_name: 1234 + i, thumbnail_url: 42, preview_url: { u: 1 }, is_video: 'yes', uploaded_at: 5 });
    if (i % 11 === 2) item.id = { n: i };
  });
}

/** The answer of a JSON route as the hostile classes change it. */
export function hostileAnswer(classes, routeKey, answer, now = Date.now()) {
  if (classes.length === 0 || answer === null || typeof answer !== 'object') return answer;
  const out = structuredClone(answer);
  const has = (name) => classes.includes(name);

  if (has('long-name')) {
    if (routeKey === 'GET /api/weddings') for (const w of out.weddings ?? []) if (typeof w.name === 'string') w.name = long(w.name);
    if (routeKey === 'GET /api/wedding' && out.wedding) {
      out.wedding.name = long(out.wedding.name || 'Wedding');
      out.wedding.location = long(out.wedding.location || 'Somewhere');
    }
    if (routeKey === 'GET /api/albums') for (const a of out.albums ?? []) a.name = long(a.name ?? 'Album');
    if (routeKey === 'GET /api/people') for (const p of out.people ?? []) if (p.name) p.name = long(p.name);
  }

  if (has('wrong-types')) {
    if (routeKey === 'GET /api/weddings') {
      out.weddings?.push({ id: 'hostile-types', name: 20260613, title: { text: 'Garden party' }, subdomain: ['garden'] });
    }
    if (routeKey === 'GET /api/wedding' && out.wedding) {
      Object.assign(out.wedding, { name: 2026, date: 20260613, location: { city: 'Porto' }, planAnalytics: 'gold' });
    }
    if (routeKey === 'GET /api/media') mediaTypes(out.items ?? []);
    if (routeKey === 'GET /api/media/my-uploads') mediaTypes(out.media ?? []);
    if (routeKey === 'GET /api/albums' && out.albums?.length) {
      out.albums[0].name = 77;
      if (out.albums[1]) out.albums[1].shortlist_count = { n: 9 };
      out.albums.push({ name: 'Album without an id', shortlist_count: 3 });
    }
    if (routeKey === 'GET /api/selections' && out.selections?.length) {
      out.selections[0].media = 'missing';
      out.selections[0].id = { n: 0 };
      if (out.selections[1]?.media) out.selections[1].media.thumbnail_url = 5;
    }
    if (routeKey === 'GET /api/people' && out.people?.length) {
      out.people[0].name = 42;
      if (out.people[1]) out.people[1].photo_count = { n: 2 };
      out.people.push({ person_tag: 'person_without_id', photo_count: 3 });
    }
    if (routeKey === 'GET /api/jobs') out.jobs?.push(...oddJobs(now));
    if (routeKey === 'GET /api/sync/config') out.last_sync_at = { at: out.last_sync_at };
  }

  if (routeKey === 'GET /api/jobs') {
    for (const job of out.jobs ?? []) {
      if (job === null || typeof job !== 'object') continue;
      if (has('ids-as-text') && typeof job.weddingId === 'number') job.weddingId = String(job.weddingId);
      if (has('lagging-jobs') && job.status !== 'running' && typeof job.finishedAt === 'number' && now - job.finishedAt < lagMs) {
        Object.assign(job, { status: 'running', phase: 'download', current: 1, total: 6, finishedAt: null });
        delete job.message;
      }
      if (has('current-over-total') && job.status === 'running' && typeof job.total === 'number' && typeof job.current === 'number') {
        job.current += job.total + 3;
      }
    }
  }

  if (has('null-entries')) for (const key of listKeys) if (Array.isArray(out[key])) out[key] = withJunk(out[key]);
  return out;
}

/** One stream event as the hostile classes change it. */
export function hostileEvent(classes, event) {
  if (classes.length === 0 || !['upload', 'download', 'export'].includes(event?.phase)) return event;
  const out = { ...event };
  if (classes.includes('current-over-total') && typeof out.current === 'number' && typeof out.total === 'number') {
    out.current += out.total;
  }
  if (classes.includes('stale-last-error')) out.last_error = staleError;
  return out;
}

/** How long the route's answer is held back. */
export const hostileDelayMs = (classes, routeKey) =>
  classes.includes('slow-jobs') && routeKey === 'GET /api/jobs' ? slowJobsMs : 0;

/** Whether the route's answer goes out without "Cache-Control: no-store", so a web view may cache it. */
export const hostileCacheable = (classes, routeKey) => classes.includes('slow-jobs') && routeKey === 'GET /api/jobs';
