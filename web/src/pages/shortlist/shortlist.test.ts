import { describe, expect, it } from 'vitest';
import type { Job } from '../../stores/jobs';
import {
  albumOptionLabel,
  albumsOf,
  exportProgressText,
  exportRequest,
  selectedEntries,
  selectionsPath,
  weddingExports,
} from './shortlist';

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
  it('keeps only object entries selected exactly, reading their media field by field', () => {
    const entries = selectedEntries({
      selections: [
        { id: 1, selection_type: 'selected', media: { thumbnail_url: 7, file_url: 'https://x/1.jpg' } },
        { id: 2, selection_type: 'rejected' },
        null,
        { id: 3, selection_type: 'Selected' },
        { id: 4 },
        'selected',
        { id: 'five', selection_type: 'selected', media: 'not an object' },
        { selection_type: 'selected' },
      ],
    });
    expect(entries.map((entry) => entry.id)).toEqual(['1', 'five', undefined]);
    expect(entries.map((entry) => entry.media)).toEqual([{ file_url: 'https://x/1.jpg' }, undefined, undefined]);
    for (const answer of [undefined, null, { selections: null }, { selections: 'x' }]) expect(selectedEntries(answer)).toEqual([]);
  });

  it('reads albums field by field and labels each with its count, 0 when absent', () => {
    const albums = albumsOf({
      albums: [
        { id: 1, name: 'Favourites', shortlist_count: 12 },
        { id: 'firsts', name: 'Firsts' },
        null,
        { id: { x: 1 }, name: 42, shortlist_count: { n: 3 } },
      ],
    });
    expect(albums.map((album) => album.id)).toEqual(['1', 'firsts', undefined]);
    expect(albums.map(albumOptionLabel)).toEqual(['Favourites (12)', 'Firsts (0)', ' (0)']);
  });

  it('encodes the album id as a URI component', () => {
    expect(selectionsPath('a b&c/d')).toBe('/api/selections?albumId=a%20b%26c%2Fd');
  });

  it('builds the export request from the trimmed folder and the matching album', () => {
    const albums = [{ id: '7', name: 'Favourites' }, { name: 'No id' }];
    expect(exportRequest('7', '  /home/mira/Export  ', albums, 3)).toEqual({
      albumId: '7',
      exportDir: '/home/mira/Export',
      albumName: 'Favourites',
      total: 3,
    });
    expect(exportRequest('8', '/x', albums, 0)).toEqual({ albumId: '8', exportDir: '/x', total: 0 });
    expect(exportRequest('', '/x', albums, 0)).not.toHaveProperty('albumName');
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

  it('writes the progress line with the file only when there is one, never more done than in all', () => {
    expect(exportProgressText(exportJob({ current: 2, total: 5, file: 'a.jpg' }))).toBe('Downloading 2 / 5 — a.jpg');
    expect(exportProgressText(exportJob({}))).toBe('Downloading 0 / 0');
    expect(exportProgressText(exportJob({ current: 9, total: 4 }))).toBe('Downloading 9 / 9');
  });
});
