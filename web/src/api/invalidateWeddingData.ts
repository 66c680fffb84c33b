import type { QueryClient } from '@tanstack/react-query';
import { weddingScopedKeyNames } from './queryKeys';

/**
 * Marks the server data of every wedding stale (entries in use refetch) and
 * resolves once all of it is done; `session` and `weddings` stay untouched.
 * A refetch that fails does not fail the call.
 */
export async function invalidateWeddingData(client: QueryClient): Promise<void> {
  await Promise.all(weddingScopedKeyNames.map((name) => client.invalidateQueries({ queryKey: [name] })));
}
