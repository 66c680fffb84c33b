// The wedding's sync folder and sync type, as the sidecar stores them.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { apiRequest } from './client';
import { queryKeys } from './queryKeys';
import type { SyncDirection, WeddingId } from './types';

export const syncDirections: readonly { value: SyncDirection; label: string; description: string }[] = [
  { value: 'both', label: 'Upload & download', description: 'Sync photos and videos both ways' },
  { value: 'up', label: 'Upload only', description: 'Send local folder files to Harvenne' },
  { value: 'down', label: 'Download only', description: 'Pull remote media into your folder' },
];

/** "up" and "down" exactly as written; everything else syncs both ways. */
export function normalizeDirection(value: unknown): SyncDirection {
  return value === 'up' || value === 'down' ? value : 'both';
}

export function directionLabel(direction: unknown): string {
  return syncDirections.find((row) => row.value === direction)?.label ?? 'Sync';
}

/** GET /api/sync/config, as far as the page reads and writes it. */
export interface SyncConfig {
  sync_folder_path?: string | null;
  sync_direction?: string | null;
  last_sync_at?: string | number | null;
  sync_enabled?: boolean;
  [key: string]: unknown;
}

export function fetchSyncConfig(): Promise<SyncConfig> {
  return apiRequest<SyncConfig>('/api/sync/config');
}

/** PUT /api/sync/config with `sync_enabled` first (true unless given), then the fields in the caller's order. */
export async function saveSyncConfig(fields: Partial<SyncConfig>): Promise<void> {
  const { sync_enabled, ...rest } = fields;
  await apiRequest('/api/sync/config', {
    method: 'PUT',
    body: JSON.stringify({ sync_enabled: sync_enabled ?? true, ...rest }),
  });
}

/** The saved folder without blanks around it; empty when there is none. */
export function savedPathOf(config: SyncConfig | undefined): string {
  const path = config?.sync_folder_path;
  return typeof path === 'string' ? path.trim() : '';
}

export function useSyncConfig(weddingId: WeddingId | null) {
  const queryClient = useQueryClient();
  const key = queryKeys.syncConfig(weddingId);
  const query = useQuery({
    queryKey: key,
    queryFn: fetchSyncConfig,
    enabled: weddingId !== null && weddingId !== undefined,
  });
  const savedPath = savedPathOf(query.data);
  const direction = normalizeDirection(query.data?.sync_direction);

  const saveDirection = useMutation({
    mutationFn: (next: SyncDirection) => saveSyncConfig({ sync_folder_path: savedPath, sync_direction: next }),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: key }),
  });

  const saveFolderAndDirection = useCallback(
    async (path: string, next: SyncDirection) => {
      await saveSyncConfig({ sync_folder_path: path, sync_direction: next });
      // A reload that fails is the caller's failure too.
      await queryClient.invalidateQueries({ queryKey: queryKeys.syncConfig(weddingId) }, { throwOnError: true });
    },
    [queryClient, weddingId],
  );

  return { ...query, savedPath, direction, saveDirection, saveFolderAndDirection };
}
