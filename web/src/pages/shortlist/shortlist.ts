// The shortlist page's reading of albums, selections and export jobs.
import { countOf, idText, isRecord, listField, sameId, textOf } from '../../api/records';
import type { WeddingId } from '../../api/types';
import { shownTotal } from '../../components/jobStatus';
import type { ExportRequest } from '../../jobs/runner';
import type { Job } from '../../stores/jobs';
import { readMediaItem, type MediaItem } from '../gallery/media';

export interface Album {
  /** In text form, as the choice's values are; absent when the sidecar gave none. */
  id?: string;
  name?: string;
  shortlist_count?: number;
}

export interface Selection {
  id?: string;
  selection_type?: string;
  media?: MediaItem | null;
}

export interface AlbumsAnswer {
  albums?: unknown;
}

export interface SelectionsAnswer {
  selections?: unknown;
}

/** The albums of an answer: object entries only, each field by its type. */
export function albumsOf(answer: unknown): Album[] {
  return listField(answer, 'albums').map((record) => ({
    id: idText(record.id),
    name: textOf(record.name),
    shortlist_count: countOf(record.shortlist_count),
  }));
}

/** Only entries marked exactly "selected" are shown, counted and exported. */
export function selectedEntries(answer: unknown): Selection[] {
  return listField(answer, 'selections')
    .filter((record) => record.selection_type === 'selected')
    .map((record) => ({
      id: idText(record.id),
      selection_type: 'selected',
      media: isRecord(record.media) ? readMediaItem(record.media) : undefined,
    }));
}

export function albumOptionLabel(album: Album): string {
  return `${album.name ?? ''} (${album.shortlist_count ?? 0})`;
}

export function selectionsPath(albumId: string): string {
  return `/api/selections?albumId=${encodeURIComponent(albumId)}`;
}

export function exportRequest(
  albumId: string,
  folder: string,
  albums: readonly Album[],
  total: number,
): ExportRequest {
  const album = albums.find((entry) => entry.id !== undefined && entry.id === albumId);
  const request: ExportRequest = { albumId, exportDir: folder.trim(), total };
  if (album?.name !== undefined) request.albumName = album.name;
  return request;
}

/** The wedding's running export and its last finished one, in store order. */
export function weddingExports(jobs: readonly Job[], weddingId: WeddingId | null) {
  const exports = jobs.filter((job) => job.kind === 'export' && sameId(job.weddingId, weddingId));
  return {
    running: exports.find((job) => job.status === 'running'),
    lastFinished: exports.find((job) => job.status !== 'running'),
  };
}

export function exportProgressText(job: Job): string {
  return `Downloading ${job.current} / ${shownTotal(job)}${job.file ? ` — ${job.file}` : ''}`;
}

