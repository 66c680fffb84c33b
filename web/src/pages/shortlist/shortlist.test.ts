import { describe, expect, it } from 'vitest';
import type { Job } from '../../stores/jobs';
import { albumOptionLabel, exportProgressText, exportRequest, selectedEntries, selectionsPath, weddingExports } from './shortlist';

const exportJob = (fields: Partial<Job>): Job => ({
  id: 'x',
  kind: 'export',
  title: 'Export shortlist',
  weddingId: 'w1',
  status: 'running',
  current: 0,
  total: 0,
  startedAt: 1,
  ...fields,
});

describe('shortlist rules', () => {
  it('keeps only entries selected exactly', () => {
    const entries = selectedEntries([
      { id: 1, selection_type: 'selected' },
      { id: 2, selection_type: 'rejected' },
      { id: 3, selection_type: 'Selected' },
      { id: 4 },
      { id: 5, selection_type: 'selected' },
    ]);
    expect(entries.map((entry) => entry.id)).toEqual([1, 5]);
    expect(selectedEntries(undefined)).toEqual([]);
  });

  it('labels an album with its count, 0 when absent', () => {
    expect(albumOptionLabel({ id: 1, name: 'Favourites', shortlist_count: 12 })).toBe('Favourites (12)');
    expect(albumOptionLabel({ id: 1, name: 'Firsts' })).toBe('Firsts (0)');
  });

  it('encodes the album id as a URI component', () => {
    expect(selectionsPath('a b&c/d')).toBe('/api/selections?albumId=a%20b%26c%2Fd');
  });

  it('builds the export request from the trimmed folder and the matching album', () => {
    const albums = [{ id: 7, name: 'Favourites' }];
    expect(exportRequest('7', '  /home/mira/Export  ', albums, 3)).toEqual({
      albumId: '7',
      exportDir: '/home/mira/Export',
      albumName: 'Favourites',
      total: 3,
    });
    expect(exportRequest('8', '/x', albums, 0)).toEqual({ albumId: '8', exportDir: '/x', total: 0 });
  });

  it('finds the wedding’s running and last finished exports only', () => {
    const jobs = [
      exportJob({ id: 'other-wedding', weddingId: 'w2' }),
      exportJob({ id: 'sync', kind: 'sync' }),
      exportJob({ id: 'done-new', status: 'done', message: 'Exported 1' }),
      exportJob({ id: 'running' }),
      exportJob({ id: 'done-old', status: 'cancelled' }),
    ];
    const { running, lastFinished } = weddingExports(jobs, 'w1');
    expect(running?.id).toBe('running');
    expect(lastFinished?.id).toBe('done-new');
    expect(weddingExports(jobs, 'w3')).toEqual({ running: undefined, lastFinished: undefined });
  });

  it('writes the progress line with the file only when there is one', () => {
    expect(exportProgressText(exportJob({ current: 2, total: 5, file: 'a.jpg' }))).toBe('Downloading 2 / 5 — a.jpg');
    expect(exportProgressText(exportJob({}))).toBe('Downloading 0 / 0');
  });
});
