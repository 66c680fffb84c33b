import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useJobsStore } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { answer, stubFetch } from '../test/networkDoubles';
import { useJobPolling } from './useJobPolling';

let listed: unknown[] = [];
let fetchMock: ReturnType<typeof stubFetch>;
const polls = () => fetchMock.mock.calls.length;
const runningJob = (weddingId: unknown) => ({
  id: 'j', kind: 'sync', title: 'Sync sync', weddingId, status: 'running', current: 0, total: 0, startedAt: 1,
});

beforeEach(() => {
  vi.useFakeTimers();
  listed = [];
  fetchMock = stubFetch(() => answer(200, { jobs: listed }));
  useJobsStore.setState({ jobs: [] });
  useSessionStore.setState({ weddingId: 'w1' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('useJobPolling', () => {
  it('polls at once, every 8 s while idle, every 2 s while a job of the wedding runs, then 8 s again', async () => {
    renderHook(() => useJobPolling());
    await vi.advanceTimersByTimeAsync(0);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(7_999);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(2);

    listed = [runningJob('w1')];
    await vi.advanceTimersByTimeAsync(8_000);
    expect(polls()).toBe(3);
    await vi.advanceTimersByTimeAsync(6_000);
    expect(polls()).toBe(6);

    listed = [{ ...runningJob('w1'), status: 'done' }];
    await vi.advanceTimersByTimeAsync(2_000);
    expect(polls()).toBe(7);
    await vi.advanceTimersByTimeAsync(7_999);
    expect(polls()).toBe(7);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(8);
  });

  it.each([
    ['only another wedding has a running job', 'w2', 1],
    ['the sidecar names the wedding 1 in text form', '1', 4],
  ])('keeps the pace that fits when %s', async (_, jobWedding, pollsIn7s) => {
    useJobsStore.setState({ jobs: [runningJob(jobWedding) as never] });
    useSessionStore.setState({ weddingId: 1 });
    renderHook(() => useJobPolling());
    await vi.advanceTimersByTimeAsync(7_999);
    expect(polls()).toBe(pollsIn7s);
  });

  it('polls at once for a new wedding, stops when the wedding is cleared or the layout goes away', async () => {
    const { unmount } = renderHook(() => useJobPolling());
    await vi.advanceTimersByTimeAsync(4_000);
    useSessionStore.setState({ weddingId: 'w2' });
    await vi.advanceTimersByTimeAsync(0);
    expect(polls()).toBe(2);
    await vi.advanceTimersByTimeAsync(8_000);
    expect(polls()).toBe(3);

    useSessionStore.setState({ weddingId: null });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(polls()).toBe(3);

    useSessionStore.setState({ weddingId: 'w3' });
    await vi.advanceTimersByTimeAsync(0);
    expect(polls()).toBe(4);
    unmount();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(polls()).toBe(4);
  });
});
