// What the job tray, job card and sync progress panel show of a job, worked
// out from the job record alone so every drawing sees the current store.
import { CheckCircle2, MinusCircle, XCircle } from 'lucide-react';
import type { ReactElement } from 'react';
import { sameId } from '../api/records';
import type { WeddingId } from '../api/types';
import { cancellingMessage } from '../jobs/runner';
import type { BadgeTone } from './Badge';
import type { Job } from '../stores/jobs';

/** How long a finished job stays on screen after its `finishedAt`. */
export const recentWindowMs = 120_000;

export function phaseLabel(phase: string | null | undefined): string {
  switch (phase) {
    case 'upload':
      return 'Uploading';
    case 'download':
      return 'Downloading';
    case 'starting':
      return 'Starting';
    default:
      return 'Syncing';
  }
}

const fileStatusLabels: Record<string, string> = {
  uploading: 'Uploading',
  uploaded: 'Uploaded',
  downloading: 'Downloading',
  downloaded: 'Downloaded',
  skipped: 'Skipped',
  failed: 'Failed',
};

export function fileStatusLabel(status: string | null | undefined): string {
  return (status && Object.hasOwn(fileStatusLabels, status) && fileStatusLabels[status]) || '';
}

export function fileStatusIcon(status: string | null | undefined): ReactElement | null {
  switch (status) {
    case 'uploaded':
    case 'downloaded':
      return <CheckCircle2 size={14} className="shrink-0 text-status-green" />;
    case 'skipped':
      return <MinusCircle size={14} className="shrink-0 text-ink-faint" />;
    case 'failed':
      return <XCircle size={14} className="shrink-0 text-status-red" />;
    default:
      return null;
  }
}

export const isRunning = (job: Job) => job.status === 'running';

export const isCancelPending = (job: Job) => isRunning(job) && job.message === cancellingMessage;

/** Running, or finished less than two minutes before `now`. */
export function isRecent(job: Job, now: number): boolean {
  if (isRunning(job)) return true;
  return typeof job.finishedAt === 'number' && now - job.finishedAt < recentWindowMs;
}

/** The tray's jobs: every wedding's recent jobs that are not syncs, in store order. */
export function trayJobs(jobs: readonly Job[], now: number): Job[] {
  return jobs.filter((job) => job.kind !== 'sync' && isRecent(job, now));
}

/** The dock's job: the current wedding's first recent sync. */
export function dockJob(jobs: readonly Job[], weddingId: WeddingId | null, now: number): Job | undefined {
  return jobs.find((job) => job.kind === 'sync' && sameId(job.weddingId, weddingId) && isRecent(job, now));
}

export function statusBadge(job: Job, place: 'card' | 'panel'): { tone: BadgeTone; text: string } {
  switch (job.status) {
    case 'running':
      if (isCancelPending(job)) return { tone: 'brand', text: 'Cancelling' };
      return { tone: 'brand', text: place === 'card' ? 'Running' : phaseLabel(job.phase) };
    case 'done':
      return { tone: 'success', text: 'Done' };
    case 'error':
      return { tone: 'error', text: 'Failed' };
    default:
      return { tone: 'default', text: 'Cancelled' };
  }
}

/**
 * The total as shown: never below the count done. The sidecar may report more
 * done than in all (a finished two-way sync counts both phases against the
 * last phase's total).
 */
export function shownTotal(job: Pick<Job, 'current' | 'total'>): number {
  return Math.max(job.total, job.current);
}

/** The card's progress line; empty when there is nothing to say. */
export function cardProgressLine(job: Job): string {
  if (!isRunning(job)) return job.message ?? '';
  const total = shownTotal(job);
  if (job.kind === 'export') return `${job.current}/${total}${job.file ? ` · ${job.file}` : ''}`;
  return `${job.phase || 'working'} ${job.current}/${total ? total : '…'}`;
}

const given = (value: number | null | undefined) => value !== undefined && value !== null;

export function exportCounts(job: Job): string {
  return `${job.exported ?? 0} saved · ${job.skipped ?? 0} skipped · ${job.failed ?? 0} failed`;
}

/** The card's export counts, shown once the job carries any. */
export function exportCountsLine(job: Job): string | null {
  if (job.kind !== 'export' || !(given(job.exported) || given(job.failed))) return null;
  return exportCounts(job);
}

/** The panel's counts line; empty when no part applies. */
export function syncCountsLine(job: Job): string {
  const parts: string[] = [];
  const downloaded = job.downloaded ?? 0;
  const uploaded = job.uploaded ?? 0;
  if (job.phase === 'download' || downloaded !== 0) parts.push(`↓ ${downloaded} downloaded`);
  if (job.phase === 'upload' || uploaded !== 0) parts.push(`↑ ${uploaded} uploaded`);
  if ((job.skipped ?? 0) !== 0) parts.push(`${job.skipped} skipped`);
  if ((job.failed ?? 0) !== 0) parts.push(`${job.failed} failed`);
  return parts.join(' · ');
}

export const isFileBusy = (job: Job) => job.fileStatus === 'uploading' || job.fileStatus === 'downloading';

/** The minimised pill's text. */
export function pillText(job: Job): string {
  if (isRunning(job) && job.file) return `${phaseLabel(job.phase)} ${job.file}`;
  return job.message || job.title;
}
