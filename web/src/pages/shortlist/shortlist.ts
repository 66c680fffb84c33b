// The shortlist page's reading of albums, selections and export jobs.
import { sameId } from '../../api/records';
import type { WeddingId } from '../../api/types';
import { shownTotal } from '../../components/jobStatus';
import type { ExportRequest } from '../../jobs/runner';
import type { Job } from '../../stores/jobs';
import type { MediaItem } from '../gallery/media';

export interface Album {
  id: string | number;
  name?: string;
  shortlist_count?: number;
}

export interface Selection {
  id: string | number;
  selection_type?: string;
  media?: MediaItem | null;
}

export interface AlbumsAnswer {
  albums?: Album[];
}

export interface SelectionsAnswer {
  selections?: Selection[];
}

/** Only entries marked exactly "selected" are shown, counted and exported. */
export function selectedEntries(selections: readonly Selection[] | null | undefined): Selection[] {
  return (selections ?? []).filter((entry) => entry?.selection_type === 'selected');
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
  const album = albums.find((entry) => String(entry.id) === albumId);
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

