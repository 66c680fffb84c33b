import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useJobsStore, type Job, type JobFields } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { answer, FakeEventSource, refused, stubFetch } from '../test/networkDoubles';
import {
  cancelJob,
  fromServerJob,
  handleJobEvent,
  jobPercent,
  jobStreams,
  newJobId,
  refreshJobs,
  startExport,
  startSync,
  watchJob,
} from './runner';

const job = (id: string) => useJobsStore.getState().jobs.find((held) => held.id === id) as Job;
const put = (id: string, fields: JobFields = {}) =>
  useJobsStore.getState().upsertJob(id, { kind: 'sync', title: 'Sync sync', weddingId: 1, ...fields });
const serverJob = (id: string, fields: Record<string, unknown> = {}) => ({
  id, kind: 'sync', title: 'Sync sync', weddingId: 1, status: 'running', current: 0, total: 0, startedAt: 1, ...fields,
});

/** The sidecar: /api/jobs lists `jobs`; /api/auth/session gives `session` (a Response, or a function that throws). */
function sidecar(jobs: unknown[] = [], session: () => Response = () => answer(200, { authenticated: true })) {
  return stubFetch((path) => {
    if (path === '/api/jobs') return answer(200, { jobs });
    if (path === '/api/auth/session') return session();
    return answer(200, {});
  });
}

const requested = (fetchMock: ReturnType<typeof stubFetch>) =>
  fetchMock.mock.calls.map(([url]) => new URL(String(url)).pathname);

beforeEach(() => {
  FakeEventSource.install();
  jobStreams.clear();
  useJobsStore.setState({ jobs: [] });
  useSessionStore.setState({ weddingId: 1, weddingName: 'One' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('jobPercent and fromServerJob', () => {
  it.each([
    [0, 0, 0], [1, 3, 33], [2, 3, 67], [1, 200, 1], [5, 4, 100], [3, -1, 0], [1, 8, 13], [23, 40, 58], [29, 200, 15],
  ])('%i of %i is %i %', (current, total, percent) => {
    expect(jobPercent({ current, total })).toBe(percent);
  });

  it('copies exactly the nineteen job fields in order, a null end time without a value', () => {
    const record = { ...serverJob('s1', { finishedAt: null, message: 'm' }), secret: 'x', fileHistory: [] };
    const made = fromServerJob(record);
    expect(Object.keys(made)).toEqual([
      'id', 'kind', 'title', 'weddingId', 'status', 'phase', 'current', 'total', 'uploaded', 'downloaded',
      'exported', 'skipped', 'failed', 'file', 'fileStatus', 'lastError', 'message', 'startedAt', 'finishedAt',
    ]);
    expect(made).toMatchObject({ id: 's1', message: 'm', finishedAt: undefined, phase: undefined });
  });

  it('reads a malformed record field by field: texts as texts, counts as numbers, the id as text', () => {
    const made = fromServerJob({
      id: 17, kind: 'sync', title: { text: 'x' }, weddingId: { id: 1 }, status: 'running', phase: 7,
      current: '3', total: 'many', uploaded: '2', skipped: null, file: ['a'], message: { m: 1 },
      lastError: 42, startedAt: '5', finishedAt: 'soon',
    });
    expect(made).toMatchObject({ id: '17', kind: 'sync', status: 'running', current: 3, total: 0, uploaded: 2 });
    for (const field of ['title', 'weddingId', 'phase', 'skipped', 'file', 'message', 'lastError', 'startedAt', 'finishedAt'] as const) {
      expect(made[field], field).toBeUndefined();
    }
  });

  it('makes distinct version-4 identifiers', () => {
    const [a, b] = [newJobId(), newJobId()];
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a).not.toBe(b);
  });
});

describe('handleJobEvent', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(50_000);
  });

  it.each([
    ['export', { exported: 10, skipped: 2, failed: 0, total: 12 }, 'Exported 10, skipped 2, failed 0 of 12'],
    ['export', { exported: 10 }, 'Exported 10, skipped 0, failed 0'],
    ['sync', { upload: { uploaded: 5 }, download: { downloaded: 3 } }, '↑ 5 uploaded · ↓ 3 downloaded'],
    ['sync', { upload: {} }, '↑ 0 uploaded'],
    ['sync', { uploaded: 4 }, '↑ 4 uploaded, ↓ 0 downloaded'],
    ['sync', {}, 'Sync completed'],
    ['sync', undefined, 'Sync completed'],
  ])('a done event of a %s job with result %j reads %s', (kind, result, message) => {
    put('j', { kind: kind as Job['kind'] });
    handleJobEvent('j', { done: true, result });
    expect(job('j')).toMatchObject({ status: 'done', message, finishedAt: 50_000 });
  });

  it.each([
    ['the result total', { total: 12 }, 40, 12, 40],
    ['the stored total', {}, 40, 40, 40],
    ['0 without either', { total: 0 }, 0, 0, 0],
    ['the result total, raising a smaller stored total', { total: 14 }, 6, 14, 14],
  ])('a done event sets current to %s', (_, result, storedTotal, current, total) => {
    put('j', { total: storedTotal, current: 3 });
    handleJobEvent('j', { done: true, result });
    expect(job('j')).toMatchObject({ current, total });
  });

  it('ends a job on cancelled or error and closes its stream', () => {
    for (const [id, event, status, message] of [
      ['c', { cancelled: true, error: 'ignored' }, 'cancelled', 'Cancelled'],
      ['e', { error: 'Folder not found', phase: 'upload' }, 'error', 'Folder not found'],
    ] as const) {
      put(id);
      watchJob(id, `/stream/${id}`);
      const source = FakeEventSource.last();
      handleJobEvent(id, event);
      expect(job(id)).toMatchObject({ status, message, finishedAt: 50_000 });
      expect(source.closed).toBe(true);
      expect(jobStreams.has(id)).toBe(false);
    }
  });

  it.each([
    ['a starting event, even with done set', { phase: 'starting', done: true, cancelled: true }],
    ['a heartbeat', { phase: 'heartbeat', current: 9 }],
    ['an empty error text', { phase: 'heartbeat', error: '' }],
  ])('ignores %s', (_, event) => {
    put('j', { phase: 'upload', current: 2, total: 5 });
    const before = job('j');
    handleJobEvent('j', event);
    expect(job('j')).toBe(before);
  });

  it('applies upload progress, keeping the stored file when the event has none', () => {
    put('j', { file: 'old.jpg', fileStatus: 'uploading', lastError: 'earlier' });
    handleJobEvent('j', { phase: 'upload', current: '3', total: 10, uploaded: 2, skipped: 1, failed: 'x', downloaded: 7 });
    expect(job('j')).toMatchObject({
      phase: 'upload', current: 3, total: 10, uploaded: 2, skipped: 1, failed: 0,
      file: 'old.jpg', fileStatus: 'uploading', lastError: 'earlier',
    });
    expect(job('j').downloaded).toBeUndefined();
  });

  it('applies download and export progress with their file fields', () => {
    put('d');
    handleJobEvent('d', { phase: 'download', current: 1, total: 2, downloaded: 1, file: 'a.mp4', file_status: 'downloaded', last_error: 'slow' });
    expect(job('d')).toMatchObject({ downloaded: 1, file: 'a.mp4', fileStatus: 'downloaded', lastError: 'slow' });
    // The error stays on the job; a file that went through carries none.
    expect(job('d').fileHistory).toEqual([{ file: 'a.mp4', status: 'downloaded', at: 50_000 }]);

    put('x', { kind: 'export' });
    handleJobEvent('x', { phase: 'export', current: 4, total: 9, exported: 3, file: 'b.jpg', file_status: 'skipped' });
    expect(job('x')).toMatchObject({ phase: 'export', exported: 3, skipped: 0, failed: 0, file: 'b.jpg' });
    expect(job('x').fileStatus).toBeUndefined();
  });

  it.each([
    ['an unfamiliar phase', { phase: 'scanning', current: 4, total: 8, uploaded: 3 }, { phase: 'scanning', current: 4, total: 8 }],
    ['no current and total', { phase: 'download' }, { phase: 'download', current: 0, total: 0 }],
    ['data that is no JSON object', 'ping', { phase: undefined, current: 0, total: 0 }],
    ['a list', [1, 2], { phase: undefined, current: 0, total: 0 }],
  ])('applies %s as bare progress', (_, event, expected) => {
    put('j', { phase: 'download', current: 5, total: 6, uploaded: 1 });
    handleJobEvent('j', event);
    expect(job('j')).toMatchObject({ ...expected, uploaded: 1 });
    expect(job('j').phase).toBe(expected.phase);
  });
});

describe('starting jobs', () => {
  it('starts a sync titled by its direction on the stream of that direction', async () => {
    const fetchMock = sidecar();
    for (const [direction, title] of [['up', 'Upload sync'], ['down', 'Download sync'], ['both', 'Sync sync']] as const) {
      useJobsStore.setState({ jobs: [] });
      const id = (await startSync(direction)) as string;
      expect(job(id)).toMatchObject({
        kind: 'sync', title, weddingId: 1, status: 'running', phase: 'starting', current: 0, total: 0, fileHistory: [],
      });
      expect(FakeEventSource.last().url).toBe(
        `http://127.0.0.1:8787/api/sync/run/stream?direction=${direction}&jobId=${id}`,
      );
      expect(jobStreams.has(id)).toBe(true);
    }
    expect(requested(fetchMock)).toEqual(['/api/jobs', '/api/jobs', '/api/jobs']);
  });

  it('gives null while a sync of the chosen wedding runs, also one known only from the job list', async () => {
    sidecar([serverJob('elsewhere', { weddingId: 1 })]);
    expect(await startSync('both')).toBeNull();
    expect(FakeEventSource.instances).toHaveLength(0);
  });

  it('ignores other weddings and other kinds, and takes 1 and "1" for one wedding', async () => {
    sidecar([serverJob('s2', { weddingId: 2 }), serverJob('x1', { kind: 'export' })]);
    expect(await startSync('up')).toEqual(expect.any(String));
    useJobsStore.setState({ jobs: [] });
    sidecar([serverJob('s1', { weddingId: '1' })]);
    expect(await startSync('up')).toBeNull();
  });

  it('merges a job list with entries that are no objects or have no id, skipping those', async () => {
    sidecar([null, 7, 'job', [], serverJob('ok'), { ...serverJob(''), title: 'no id' }, { kind: 'sync' }]);
    await refreshJobs();
    expect(useJobsStore.getState().jobs.map((held) => held.id)).toEqual(['ok']);
  });

  it('starts one job per kind while a start is being decided, however often it is asked', async () => {
    // The job list answers only when the test lets it, as a busy sidecar would.
    const held: (() => void)[] = [];
    stubFetch(async () => {
      await new Promise<void>((resolve) => held.push(resolve));
      return answer(200, { jobs: [] });
    });
    const first = startSync('both');
    const exportStart = startExport({ albumId: 'a', exportDir: '/x' });
    expect(await startSync('both')).toBeNull();
    expect(await startSync('up')).toBeNull();
    await vi.waitFor(() => expect(held).toHaveLength(2));
    held.forEach((release) => release());
    expect(await first).toEqual(expect.any(String));
    expect(await exportStart).toEqual(expect.any(String));
    expect(FakeEventSource.instances.map((source) => new URL(source.url).pathname)).toEqual([
      '/api/sync/run/stream',
      '/api/selections/export/stream',
    ]);
  });

  it('starts an export with its query fields in order, the folder trimmed and form-encoded', async () => {
    sidecar();
    const id = (await startExport({ albumId: 77, exportDir: '  /home/me/My Exports/ä&b  ', total: 12 })) as string;
    expect(job(id)).toMatchObject({
      kind: 'export', title: 'Export shortlist', status: 'running', phase: 'export',
      current: 0, total: 12, exported: 0, skipped: 0, failed: 0,
    });
    expect(FakeEventSource.last().url).toBe(
      'http://127.0.0.1:8787/api/selections/export/stream?albumId=77&exportDir=%2Fhome%2Fme%2FMy+Exports%2F%C3%A4%26b' +
        `&jobId=${id}&title=Export+shortlist`,
    );
    const named = (await startExport({ albumId: 'a', exportDir: '/x', albumName: 'Family' })) as string | null;
    expect(named).toBeNull();
    useJobsStore.getState().patchJob(id, { status: 'done' });
    const second = (await startExport({ albumId: 'a', exportDir: '/x', albumName: 'Family' })) as string;
    expect(job(second)).toMatchObject({ title: 'Export · Family', total: 0 });
  });
});

describe('stream loss', () => {
  async function lose(id: string, jobs: unknown[], session?: () => Response) {
    const fetchMock = sidecar(jobs, session);
    put(id, { current: 2 });
    watchJob(id, '/stream');
    FakeEventSource.last().fail();
    await vi.waitFor(() => expect(jobStreams.has(id)).toBe(false));
    return fetchMock;
  }

  it('leaves a job the sidecar still runs running, without a stream, and opens no new one', async () => {
    const fetchMock = await lose('j', [serverJob('j', { current: 7, total: 9 })]);
    expect(job('j')).toMatchObject({ status: 'running', current: 7 });
    expect(FakeEventSource.instances).toHaveLength(1);
    expect(requested(fetchMock)).toEqual(['/api/jobs']);
  });

  it('takes the record of a job the sidecar lists as finished', async () => {
    await lose('j', [serverJob('j', { status: 'done', message: '↑ 2 uploaded', finishedAt: 9 })]);
    expect(job('j')).toMatchObject({ status: 'done', message: '↑ 2 uploaded', finishedAt: 9 });
  });

  it.each([
    ['signed in', () => answer(200, { authenticated: true }), 'Connection lost'],
    ['not signed in', () => answer(200, { authenticated: false }), 'Not authenticated — sign in again'],
    ['without an authenticated field', () => answer(200, {}), 'Not authenticated — sign in again'],
    ['failing', () => answer(503, { detail: 'down' }), 'Sidecar unavailable'],
  ])('settles an unlisted job with the session %s as "%s"', async (_, session, message) => {
    const before = Date.now();
    await lose('j', [serverJob('other')], session);
    expect(job('j')).toMatchObject({ status: 'error', message });
    expect(job('j').finishedAt).toBeGreaterThanOrEqual(before);
  });

  it('counts an unreachable job list as empty', async () => {
    const fetchMock = stubFetch((path) => (path === '/api/jobs' ? answer(500) : answer(200, { authenticated: true })));
    put('j');
    watchJob('j', '/stream');
    FakeEventSource.last().fail();
    await vi.waitFor(() => expect(job('j').status).toBe('error'));
    expect(job('j').message).toBe('Connection lost');
    expect(requested(fetchMock)).toEqual(['/api/jobs', '/api/auth/session']);
  });

  it('runs no loss handling for a stream that a second watch replaced', async () => {
    const fetchMock = sidecar();
    put('j');
    watchJob('j', '/first');
    const first = FakeEventSource.last();
    watchJob('j', '/second');
    expect(first.closed).toBe(true);
    first.fail();
    await Promise.resolve();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(jobStreams.size).toBe(1);
    FakeEventSource.last().emitJson({ phase: 'upload', current: 1, total: 2 });
    expect(job('j')).toMatchObject({ phase: 'upload', current: 1 });
  });
});

describe('cancelJob', () => {
  it('shows "Cancelling…" at once and posts to the job\'s cancel path', async () => {
    const fetchMock = stubFetch(() => answer(200, {}));
    put('a b');
    const done = cancelJob('a b');
    expect(job('a b').message).toBe('Cancelling…');
    await done;
    expect(job('a b')).toMatchObject({ status: 'running', message: 'Cancelling…' });
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe('http://127.0.0.1:8787/api/jobs/a%20b/cancel');
    expect(init).toMatchObject({ method: 'POST' });
    expect(init.body).toBeUndefined();
  });

  it.each([
    ['the error text', () => answer(404, { detail: 'Job not found' }), 'Job not found'],
    ['the connection text', refused, 'Cannot reach Dovra backend. It may still be starting — wait a moment and try again.'],
  ])('replaces the message with %s when the request fails; the job stays running', async (_, reply, message) => {
    vi.useFakeTimers();
    stubFetch(reply);
    put('j');
    const done = cancelJob('j');
    await vi.advanceTimersByTimeAsync(1_500);
    await done;
    expect(job('j')).toMatchObject({ status: 'running', message });
  });

  it('keeps the closing message of a job that ended while the cancel was under way', async () => {
    let reply!: (response: Response) => void;
    stubFetch(() => new Promise<Response>((resolve) => (reply = resolve)));
    put('j');
    const done = cancelJob('j');
    handleJobEvent('j', { cancelled: true });
    reply(answer(404, { detail: 'Job not found' }));
    await done;
    expect(job('j')).toMatchObject({ status: 'cancelled', message: 'Cancelled' });
  });
});
