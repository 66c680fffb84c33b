import { afterEach, describe, expect, it, vi } from 'vitest';
import { directionLabel, normalizeDirection, saveSyncConfig, savedPathOf } from './syncConfig';
import { answer, stubFetch } from '../test/networkDoubles';

afterEach(() => vi.unstubAllGlobals());

describe('sync types', () => {
  it.each([
    ['up', 'up'],
    ['down', 'down'],
    ['both', 'both'],
    ['UP', 'both'],
    ['Down', 'both'],
    ['', 'both'],
    [undefined, 'both'],
    [null, 'both'],
    [1, 'both'],
  ])('normalises %j to %s', (value, direction) => {
    expect(normalizeDirection(value)).toBe(direction);
  });

  it.each([
    ['both', 'Upload & download'],
    ['up', 'Upload only'],
    ['down', 'Download only'],
    ['UP', 'Sync'],
    [undefined, 'Sync'],
  ])('labels %j as %s', (value, label) => {
    expect(directionLabel(value)).toBe(label);
  });
});

describe('sync configuration', () => {
  it('writes sync_enabled first, then the fields in the given order', async () => {
    const fetchMock = stubFetch(() => answer(200, {}));
    await saveSyncConfig({ sync_folder_path: ' /p ', sync_direction: 'up' });
    await saveSyncConfig({ sync_direction: 'down', sync_folder_path: '/q', sync_enabled: false });
    const [first, second] = fetchMock.mock.calls.map(([, init]) => init);
    expect(first?.method).toBe('PUT');
    expect(first?.body).toBe('{"sync_enabled":true,"sync_folder_path":" /p ","sync_direction":"up"}');
    expect(second?.body).toBe('{"sync_enabled":false,"sync_direction":"down","sync_folder_path":"/q"}');
  });

  it('reports the saved path trimmed, empty when absent', () => {
    expect(savedPathOf({ sync_folder_path: '  /photos  ' })).toBe('/photos');
    expect(savedPathOf({ sync_folder_path: null })).toBe('');
    expect(savedPathOf(undefined)).toBe('');
  });
});
