import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  apiErrorText,
  apiRequest,
  isBackendStarting,
  startupMessage,
  waitForBackend,
} from './client';
import { answer, refused, stubFetch } from '../test/networkDoubles';

const unreachable = 'Cannot reach Dovra backend. It may still be starting — wait a moment and try again.';

/** Settles a promise under fake timers, reporting whether it has settled yet. */
function track<T>(promise: Promise<T>) {
  const state: { settled: boolean; value?: T; error?: Error } = { settled: false };
  promise.then(
    (value) => Object.assign(state, { settled: true, value }),
    (error: Error) => Object.assign(state, { settled: true, error }),
  );
  return state;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('waitForBackend', () => {
  it('probes /health bare, at least 500 ms apart, until it answers with success', async () => {
    const probeTimes: number[] = [];
    let probes = 0;
    const fetchMock = stubFetch(() => {
      probeTimes.push(Date.now());
      return ++probes < 3 ? refused() : answer(200);
    });
    const wait = track(waitForBackend(10_000));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(wait).toEqual({ settled: true, value: undefined });
    expect(probeTimes).toHaveLength(3);
    expect(probeTimes[1] - probeTimes[0]).toBeGreaterThanOrEqual(500);
    expect(probeTimes[2] - probeTimes[1]).toBeGreaterThanOrEqual(500);
    expect(fetchMock.mock.calls[0]).toEqual(['http://127.0.0.1:8787/health']);
  });

  it('fails at once without a probe when the budget is 0', async () => {
    const fetchMock = stubFetch(() => answer(200));
    await expect(waitForBackend(0)).rejects.toThrow(
      /^Backend is starting… Please wait a moment and try again\.$/,
    );
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('names the last status once the budget is spent, and the starting text after a refusal', async () => {
    stubFetch(() => answer(503));
    const notReady = track(waitForBackend(2_000));
    await vi.advanceTimersByTimeAsync(2_500);
    expect(notReady.error?.message).toBe('Backend not ready (503) Please wait a moment and try again.');

    let probes = 0;
    stubFetch(() => (++probes === 1 ? answer(503) : refused()));
    const starting = track(waitForBackend(1_000));
    await vi.advanceTimersByTimeAsync(1_500);
    expect(starting.error?.message).toBe('Backend is starting… Please wait a moment and try again.');
  });
});

describe('apiRequest', () => {
  it('retries refused connections after 500 and 1,000 ms and returns the third answer', async () => {
    let calls = 0;
    const fetchMock = stubFetch(() => (++calls < 3 ? refused() : answer(200, { ok: 1 })));
    const request = track(apiRequest('/api/wedding'));
    await vi.advanceTimersByTimeAsync(499);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(999);
    expect(request.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(request).toEqual({ settled: true, value: { ok: 1 } });
  });

  it('gives up with the connection text after three refusals', async () => {
    const fetchMock = stubFetch(refused);
    const request = track(apiRequest('/api/jobs'));
    await vi.advanceTimersByTimeAsync(1_500);
    expect(request.error?.message).toBe(unreachable);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it.each([
    [404, { detail: 'Job not found' }, false, 'Job not found'],
    [500, '<html><body>Internal error</body></html>', true, 'Request failed (500)'],
    [401, { message: 'Not signed in' }, false, 'Not signed in'],
  ])('fails a %i answer at once, without another attempt', async (status, body, raw, text) => {
    const fetchMock = stubFetch(() => answer(status, body, raw));
    await expect(apiRequest('/api/x')).rejects.toThrow(text);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['an empty body', ''],
    ['a body that is no JSON', 'OK'],
  ])('resolves a success with %s as an empty object', async (_, body) => {
    stubFetch(() => answer(200, body, true));
    await expect(apiRequest('/api/auth/logout', { method: 'POST' })).resolves.toEqual({});
  });

  it('returns any JSON value unchanged', async () => {
    stubFetch(() => answer(200, [1, 'two']));
    await expect(apiRequest('/api/x')).resolves.toEqual([1, 'two']);
  });

  it('sends JSON Content-Type on every request, without credentials or the HTTP cache; caller headers win', async () => {
    const fetchMock = stubFetch(() => answer(200));
    await apiRequest('/api/media?limit=60&offset=0');
    await apiRequest('/api/sync/config', {
      method: 'PUT',
      body: '{"a":1}',
      headers: { 'content-type': 'text/plain', 'X-Extra': 'y' },
    });
    const [[firstUrl, first], [, second]] = fetchMock.mock.calls as [string, RequestInit][];
    expect(firstUrl).toBe('http://127.0.0.1:8787/api/media?limit=60&offset=0');
    expect(first.method).toBe('GET');
    expect(first.credentials).toBe('omit');
    expect(first.cache).toBe('no-store');
    expect(second.cache).toBe('no-store');
    expect(new Headers(first.headers).get('Content-Type')).toBe('application/json');
    expect(second).toMatchObject({ method: 'PUT', body: '{"a":1}' });
    expect(new Headers(second.headers).get('Content-Type')).toBe('text/plain');
    expect(new Headers(second.headers).get('X-Extra')).toBe('y');
  });
});

describe('apiErrorText', () => {
  it.each([
    ['a non-blank message wins over detail', { message: 'Bad login', detail: 'ignored' }, 'Bad login'],
    ['message is kept untrimmed', { message: '  spaced  ' }, '  spaced  '],
    ['a blank message falls to a detail text', { message: '   ', detail: 'Wedding not found' }, 'Wedding not found'],
    [
      'a detail list renders each entry',
      { detail: [{ loc: ['body', 'items', 0, 'name'], msg: 'field required' }, 'bad value', 42] },
      'body.items.0.name: field required; bad value; 42',
    ],
    ['an entry with an empty loc gives its msg', { detail: [{ loc: [], msg: 'value missing' }] }, 'value missing'],
    ['an entry whose loc is no list gives its msg', { detail: [{ loc: 'body', msg: 'x' }] }, 'x'],
    ['an object entry without msg renders as JSON', { detail: [{ a: 1 }, null] }, '{"a":1}; null'],
    ['an empty detail list falls back to the status', { detail: [] }, 'Request failed (422)'],
    ['a blank detail text falls back', { detail: ' ' }, 'Request failed (422)'],
    ['a body that is a list', ['message'], 'Request failed (422)'],
    ['a body that is null', null, 'Request failed (422)'],
    ['a body that is a text', 'message', 'Request failed (422)'],
  ])('%s', (_, body, text) => {
    expect(apiErrorText(body, 422)).toBe(text);
  });
});

describe('start-up texts', () => {
  it.each([
    [0, 'Starting Dovra backend…'],
    [7, 'Starting Dovra backend…'],
    [8, 'First launch may take a minute while the backend prepares…'],
    [44, 'First launch may take a minute while the backend prepares…'],
    [45, 'Still starting… On first launch this can take up to 4 minutes.'],
  ])('startupMessage(%i)', (seconds, text) => {
    expect(startupMessage(seconds)).toBe(text);
  });

  it.each([
    [new Error('Backend is starting… Please wait a moment and try again.'), true],
    [new Error('Backend not ready (503) Please wait a moment and try again.'), true],
    [new Error(unreachable), true],
    ['Cannot reach Dovra backend', true],
    [new Error('Request failed (500)'), false],
    [new Error('Not signed in'), false],
  ])('isBackendStarting(%s) is %s', (error, expected) => {
    expect(isBackendStarting(error)).toBe(expected);
  });
});
