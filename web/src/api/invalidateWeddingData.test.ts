import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { invalidateWeddingData } from './invalidateWeddingData';
import { queryKeys } from './queryKeys';

describe('invalidateWeddingData', () => {
  it('marks the wedding-scoped data of every wedding stale and leaves session and weddings alone', async () => {
    const client = new QueryClient();
    const scoped = [
      queryKeys.wedding(1),
      queryKeys.wedding('2'),
      queryKeys.media(1),
      queryKeys.myUploads('2', 'newest'),
      queryKeys.syncConfig(1),
      queryKeys.albums(1),
      queryKeys.selections(1, 'a'),
      queryKeys.people('2'),
    ];
    const untouched = [queryKeys.session, queryKeys.weddings];
    for (const key of [...scoped, ...untouched]) client.setQueryData(key, { some: 'data' });

    await invalidateWeddingData(client);

    for (const key of scoped) expect(client.getQueryState(key)?.isInvalidated, JSON.stringify(key)).toBe(true);
    for (const key of untouched) expect(client.getQueryState(key)?.isInvalidated, JSON.stringify(key)).toBe(false);
  });

  it('resolves even when a refetch of an entry in use fails', async () => {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const observerKey = queryKeys.media(1);
    await client.prefetchQuery({ queryKey: observerKey, queryFn: () => ['a'] });
    const { QueryObserver } = await import('@tanstack/react-query');
    const observer = new QueryObserver(client, {
      queryKey: observerKey,
      queryFn: () => Promise.reject(new Error('sidecar down')),
      retry: false,
    });
    const unsubscribe = observer.subscribe(() => {});
    await expect(invalidateWeddingData(client)).resolves.toBeUndefined();
    expect(client.getQueryState(observerKey)?.status).toBe('error');
    unsubscribe();
  });
});
