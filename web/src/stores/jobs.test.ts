import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useJobsStore, type Job, type JobFields } from './jobs';

const store = () => useJobsStore.getState();
const job = (id: string) => store().jobs.find((held) => held.id === id) as Job;
const ids = () => store().jobs.map((held) => held.id);

const syncJob = (id: string, extra: JobFields = {}) =>
  store().upsertJob(id, { kind: 'sync', title: 'Sync sync', weddingId: 1, ...extra });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000);
  useJobsStore.setState({ jobs: [] });
});
afterEach(() => vi.useRealTimers());

describe('upsertJob', () => {
  it('creates a running job with zero counts and the start time', () => {
    store().upsertJob('a', { kind: 'export', title: 'Export shortlist', weddingId: 'w1', phase: 'export' });
    expect(job('a')).toEqual({
      id: 'a', kind: 'export', title: 'Export shortlist', weddingId: 'w1',
      status: 'running', current: 0, total: 0, startedAt: 1_000, phase: 'export',
    });
  });

  it('keeps at most eight jobs, the first upserted falling off', () => {
    for (let n = 1; n <= 9; n++) syncJob(`j${n}`);
    expect(ids()).toEqual(['j9', 'j8', 'j7', 'j6', 'j5', 'j4', 'j3', 'j2']);
  });

  it('moves a held job to the front, keeps its start time and the identity fields carried without a value', () => {
    syncJob('a');
    vi.setSystemTime(5_000);
    syncJob('b');
    store().upsertJob('a', { kind: undefined, title: undefined, weddingId: undefined, message: 'again', id: 'other' } as JobFields);
    expect(ids()).toEqual(['a', 'b']);
    expect(job('a')).toMatchObject({ id: 'a', kind: 'sync', title: 'Sync sync', weddingId: 1, startedAt: 1_000, message: 'again' });
  });
});

describe('patchJob', () => {
  it('changes nothing for an unknown identifier', () => {
    syncJob('a');
    const before = store().jobs;
    store().patchJob('zzz', { status: 'done' });
    expect(store().jobs).toBe(before);
  });

  it('updates in place, keeping the order, and clears a field carried without a value', () => {
    syncJob('a', { message: 'hello' });
    syncJob('b');
    store().patchJob('a', { current: 3, message: undefined });
    expect(ids()).toEqual(['b', 'a']);
    expect(job('a').current).toBe(3);
    expect('message' in job('a') && job('a').message).toBe(undefined);
  });

  it('records each file once when it reaches a final state', () => {
    syncJob('a');
    store().patchJob('a', { file: 'a.jpg', fileStatus: 'uploading' });
    store().patchJob('a', { file: 'a.jpg', fileStatus: 'uploaded' });
    store().patchJob('a', { file: 'a.jpg', fileStatus: 'uploaded' });
    store().patchJob('a', { current: 5, uploaded: 1 });
    expect(job('a').fileHistory).toEqual([{ file: 'a.jpg', status: 'uploaded', at: 1_000 }]);
  });

  it('records a pair set by a job-list merge with the next patch, even one without file fields', () => {
    syncJob('a');
    store().patchJob('a', { file: 'a.jpg', fileStatus: 'uploaded' });
    store().syncFromServer([{ ...job('a'), file: 'c.jpg', fileStatus: 'skipped', fileHistory: undefined }]);
    vi.setSystemTime(2_000);
    store().patchJob('a', { current: 2 });
    expect(job('a').fileHistory).toEqual([
      { file: 'a.jpg', status: 'uploaded', at: 1_000 },
      { file: 'c.jpg', status: 'skipped', at: 2_000 },
    ]);
  });

  it("takes the entry's error from the patch, else from the job's stored last error", () => {
    syncJob('a', { lastError: 'disk full' });
    store().patchJob('a', { file: 'b.jpg', fileStatus: 'failed' });
    store().patchJob('a', { file: 'c.jpg', fileStatus: 'failed', lastError: 'timeout' });
    expect(job('a').fileHistory?.map((entry) => entry.error)).toEqual(['disk full', 'timeout']);
  });

  it("does not hang an error on a file that went through, stored or repeated with the event", () => {
    syncJob('a', { lastError: 'disk full' });
    store().patchJob('a', { file: 'b.jpg', fileStatus: 'uploaded' });
    store().patchJob('a', { file: 'c.jpg', fileStatus: 'skipped', lastError: 'quota exceeded' });
    store().patchJob('a', { file: 'd.jpg', fileStatus: 'downloaded', lastError: 'quota exceeded' });
    store().patchJob('a', { file: 'e.jpg', fileStatus: 'failed', lastError: 'quota exceeded' });
    expect(job('a').fileHistory?.map((entry) => entry.error)).toEqual([undefined, undefined, undefined, 'quota exceeded']);
  });

  it.each([
    ['a working state', { file: 'a.jpg', fileStatus: 'downloading' }],
    ['an unknown state', { file: 'a.jpg', fileStatus: 'queued' }],
    ['an empty file', { file: '', fileStatus: 'uploaded' }],
  ])('records nothing for %s', (_, fields) => {
    syncJob('a');
    store().patchJob('a', fields);
    expect(job('a').fileHistory ?? []).toEqual([]);
  });

  it('keeps the last 250 entries', () => {
    syncJob('a');
    for (let n = 1; n <= 251; n++) store().patchJob('a', { file: `f${n}`, fileStatus: 'downloaded' });
    const history = job('a').fileHistory ?? [];
    expect(history).toHaveLength(250);
    expect(history[0].file).toBe('f2');
    expect(history[249].file).toBe('f251');
  });
});

describe('syncFromServer and dismissJob', () => {
  const server = (id: string, startedAt: number, extra: JobFields = {}): JobFields => ({
    id, kind: 'sync', title: 'Sync sync', weddingId: 1, status: 'running', phase: undefined,
    current: 0, total: 0, message: undefined, startedAt, finishedAt: undefined, ...extra,
  });

  it('adds unknown jobs and lays records over held ones, keeping the file history', () => {
    syncJob('a', { message: 'Cancelling…' });
    store().patchJob('a', { file: 'x.jpg', fileStatus: 'uploaded' });
    store().syncFromServer([server('a', 1_000, { status: 'done', current: 9 }), server('b', 500)]);
    expect(ids()).toEqual(['a', 'b']);
    expect(job('a')).toMatchObject({ status: 'done', current: 9, message: undefined });
    expect(job('a').fileHistory).toHaveLength(1);
    expect(job('b')).toMatchObject({ status: 'running', startedAt: 500 });
  });

  it('sorts by start time, latest first and stable on ties, and keeps the latest eight', () => {
    for (let n = 1; n <= 8; n++) {
      vi.setSystemTime(n * 100);
      syncJob(`held${n}`);
    }
    store().syncFromServer([server('new-old', 50), server('new-late', 950), server('tie', 400)]);
    expect(ids()).toEqual(['new-late', 'held8', 'held7', 'held6', 'held5', 'held4', 'tie', 'held3']);
  });

  it.each(['done', 'error', 'cancelled'] as const)(
    'keeps a job that ended %s here ended when an older list still says running, and takes later news',
    (status) => {
      syncJob('a', { status, message: 'ended here', current: 14, total: 14, finishedAt: 900 });
      store().syncFromServer([server('a', 1_000, { status: 'running', phase: 'download', current: 3, total: 6 })]);
      expect(job('a')).toMatchObject({ status, message: 'ended here', current: 14, total: 14 });
      store().syncFromServer([server('a', 1_000, { status: 'done', message: 'from the list', current: 6, total: 6 })]);
      expect(job('a')).toMatchObject({ status: 'done', message: 'from the list' });
    },
  );

  it('brings back a dismissed job that the sidecar still lists', () => {
    syncJob('a', { status: 'done' });
    store().dismissJob('a');
    expect(ids()).toEqual([]);
    store().syncFromServer([server('a', 1_000, { status: 'done' })]);
    expect(ids()).toEqual(['a']);
  });
});
