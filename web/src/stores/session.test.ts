import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const key = 'dovra-desktop';

/** Loads the store afresh, as a page start does, over what the key holds now. */
async function startPage() {
  vi.resetModules();
  return (await import('./session')).useSessionStore;
}

const stored = () => JSON.parse(localStorage.getItem(key) ?? 'null');
const fields = (store: Awaited<ReturnType<typeof startPage>>) => {
  const { baseUrl, user, weddingId, weddingName } = store.getState();
  return { baseUrl, user, weddingId, weddingName };
};
const defaults = { baseUrl: 'https://app.dovra.com', user: null, weddingId: null, weddingName: null };

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('session store persistence', () => {
  it('starts from the defaults without the key and writes nothing until the first action', async () => {
    const store = await startPage();
    expect(fields(store)).toEqual(defaults);
    expect(localStorage.getItem(key)).toBeNull();
  });

  it('writes its four fields in order with version 0 after every action, keeping wedding id types', async () => {
    const store = await startPage();
    store.getState().setUser({ name: 'Ana', email: 'ana@example.com' });
    store.getState().setWedding(42);
    expect(localStorage.getItem(key)).toBe(
      '{"state":{"baseUrl":"https://app.dovra.com","user":{"name":"Ana","email":"ana@example.com"},' +
        '"weddingId":42,"weddingName":null},"version":0}',
    );
    store.getState().setWedding('42', 'Mara & Tom');
    expect(stored().state).toMatchObject({ weddingId: '42', weddingName: 'Mara & Tom' });
  });

  it('keeps the service address through logout', async () => {
    const store = await startPage();
    store.getState().setBaseUrl('https://staging.example.com');
    store.getState().setUser({ name: 'Ana' });
    store.getState().setWedding(7, 'Seven');
    store.getState().logout();
    expect(stored()).toEqual({
      state: { baseUrl: 'https://staging.example.com', user: null, weddingId: null, weddingName: null },
      version: 0,
    });
  });

  it.each([
    ['version 0', { state: { baseUrl: 'https://b', weddingId: 3, weddingName: 'W' }, version: 0 }],
    ['no version', { state: { baseUrl: 'https://b', weddingId: 3, weddingName: 'W' } }],
    ['a version that is no number', { state: { baseUrl: 'https://b', weddingId: 3, weddingName: 'W' }, version: '1' }],
  ])('restores a record with %s', async (_, record) => {
    localStorage.setItem(key, JSON.stringify(record));
    const store = await startPage();
    expect(fields(store)).toEqual({ baseUrl: 'https://b', user: null, weddingId: 3, weddingName: 'W' });
  });

  it('restores a partial state over the defaults, and nothing but the four fields', async () => {
    localStorage.setItem(
      key,
      JSON.stringify({ state: { baseUrl: 'https://b', user: { name: 'U' }, weddingId: 'w1', logout: 1 }, version: 0 }),
    );
    const store = await startPage();
    expect(fields(store)).toEqual({ baseUrl: 'https://b', user: { name: 'U' }, weddingId: 'w1', weddingName: null });
    expect(typeof store.getState().logout).toBe('function');
  });

  it.each([
    ['version 1', JSON.stringify({ state: { baseUrl: 'https://b', weddingId: 3 }, version: 1 })],
    ['text that is no JSON', '{"state":'],
    ['JSON that is no object', '[1,2]'],
  ])('keeps the defaults over %s and leaves the text until the next write', async (_, text) => {
    localStorage.setItem(key, text);
    const store = await startPage();
    expect(fields(store)).toEqual(defaults);
    expect(localStorage.getItem(key)).toBe(text);
    store.getState().setWedding(5);
    expect(stored()).toEqual({ state: { ...defaults, weddingId: 5 }, version: 0 });
  });

  it('works in memory when local storage cannot be reached', async () => {
    const spy = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('blocked', 'SecurityError');
    });
    const store = await startPage();
    store.getState().setWedding(9, 'Nine');
    expect(fields(store)).toEqual({ ...defaults, weddingId: 9, weddingName: 'Nine' });
    spy.mockRestore();
    expect(localStorage.getItem(key)).toBeNull();
  });
});
