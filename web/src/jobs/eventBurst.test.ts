import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { maxFileHistory, useJobsStore, type FileHistoryEntry, type Job } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { handleJobEvent, jobStreams } from './runner';

const job = () => useJobsStore.getState().jobs.find((held) => held.id === 'j1') as Job;

// A two-way sync's burst: n upload events, every third file skipped, the
// seventh failing with an error that a later failure must not inherit.
function burst(n: number, from = 1) {
  const events = [];
  for (let i = from; i < from + n; i++) {
    const status = i === 7 ? 'failed' : i % 3 === 0 ? 'skipped' : 'uploaded';
    const event: Record<string, unknown> = {
      phase: 'upload', current: i, total: 600, file: `f${i}.jpg`, file_status: status,
      uploaded: i - Math.floor(i / 3) - (i >= 7 ? 1 : 0), skipped: Math.floor(i / 3), failed: i >= 7 ? 1 : 0,
    };
    if (i === 7) event.last_error = 'Too large';
    events.push(event);
  }
  return events;
}

// What the history must hold after files 1..n, from the same rule as the burst.
function expectedHistory(n: number): Omit<FileHistoryEntry, 'at'>[] {
  const all: Omit<FileHistoryEntry, 'at'>[] = [];
  for (let i = 1; i <= n; i++) {
    const status = i === 7 ? 'failed' : i % 3 === 0 ? 'skipped' : 'uploaded';
    all.push(i === 7 ? { file: `f${i}.jpg`, status, error: 'Too large' } : { file: `f${i}.jpg`, status });
  }
  return all.slice(-maxFileHistory);
}

const withoutTimes = (history: FileHistoryEntry[] = []) => history.map(({ at: _at, ...rest }) => rest);

let published: Job[];
let told: number;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout', 'Date'] });
  jobStreams.clear();
  useSessionStore.setState({ weddingId: 1 });
  useJobsStore.setState({ jobs: [] });
  useJobsStore.getState().upsertJob('j1', { kind: 'sync', title: 'Sync sync', weddingId: 1, phase: 'starting', fileHistory: [] });
  told = 0;
  const unsubscribe = useJobsStore.subscribe((state) => {
    told += 1;
    published = state.jobs;
  });
  return unsubscribe;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('a burst of job events', () => {
  it.each([
    ['nobody reads the store meanwhile', false],
    ['the store is read after every event', true],
  ])('applies every event in order and tells subscribers once, at the next frame (%s)', (_case, readEach) => {
    for (const event of burst(600)) {
      handleJobEvent('j1', event);
      if (readEach) expect(job().current).toBe(event.current);
    }
    expect(told).toBe(0);
    expect(job()).toMatchObject({ phase: 'upload', current: 600, total: 600, uploaded: 399, skipped: 200, failed: 1, file: 'f600.jpg' });
    expect(withoutTimes(job().fileHistory)).toEqual(expectedHistory(600));

    vi.advanceTimersToNextFrame();
    expect(told).toBe(1);
    expect(published[0]).toBe(job());
    vi.advanceTimersByTime(1_000);
    expect(told).toBe(1);
  });

  it('loses nothing that arrives while a frame is pending, and never changes what was read before', () => {
    for (const event of burst(260)) handleJobEvent('j1', event);
    const read = job();
    const readHistory = read.fileHistory as FileHistoryEntry[];
    const readList = useJobsStore.getState().jobs;

    for (const event of burst(40, 261)) handleJobEvent('j1', event);
    expect(read.current).toBe(260);
    expect(readHistory).toHaveLength(maxFileHistory);
    expect(readHistory[maxFileHistory - 1].file).toBe('f260.jpg');
    expect(useJobsStore.getState().jobs).not.toBe(readList);

    vi.advanceTimersToNextFrame();
    expect(told).toBe(1);
    expect(published[0].current).toBe(300);
    expect(withoutTimes(published[0].fileHistory)).toEqual(expectedHistory(300));

    handleJobEvent('j1', burst(1, 301)[0]);
    expect(told).toBe(1);
    vi.advanceTimersToNextFrame();
    expect(told).toBe(2);
    expect(published[0].current).toBe(301);
  });

  it.each([
    ['done', { done: true, result: { upload: { uploaded: 3 }, total: 5 } }, { status: 'done', message: '↑ 3 uploaded', current: 5 }],
    ['cancelled', { cancelled: true }, { status: 'cancelled', message: 'Cancelled', current: 4 }],
    ['error', { error: 'Service unavailable' }, { status: 'error', message: 'Service unavailable', current: 4 }],
  ])('draws the end of a job (%s) at once, with the progress that came before it', (_case, end, expected) => {
    for (const event of burst(4)) handleJobEvent('j1', event);
    handleJobEvent('j1', end);
    expect(told).toBe(1);
    expect(published[0]).toMatchObject({ ...expected, skipped: 1, file: 'f4.jpg' });
    expect(withoutTimes(published[0].fileHistory)).toEqual(expectedHistory(4));
    vi.advanceTimersToNextFrame();
    expect(told).toBe(1);
  });

  it('tells subscribers of a hidden window, which gets no frames, within a short while', () => {
    vi.stubGlobal('requestAnimationFrame', () => 0);
    vi.stubGlobal('cancelAnimationFrame', () => {});
    handleJobEvent('j1', burst(1)[0]);
    vi.advanceTimersByTime(300);
    expect(told).toBe(1);
    expect(published[0].current).toBe(1);
  });
});
