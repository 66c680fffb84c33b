// Starts and follows the sidecar's long-running jobs (sync and export): each
// job gets a local record in the jobs store and its own event stream.
import { apiRequest } from '../api/client';
import { countOf, idText, idValue, isRecord, numberOf, recordsOf, sameId, textOf } from '../api/records';
import { openEventStream } from '../api/eventStream';
import type { JobEvent, JobKind, JobsAnswer, ServerJob, Session, SyncDirection, WeddingId } from '../api/types';
import { patchJobFromEvent, useJobsStore, type Job, type JobFields } from '../stores/jobs';
import { useSessionStore } from '../stores/session';

export type { JobEvent } from '../api/types';

export interface ExportRequest {
  albumId: string | number;
  exportDir: string;
  albumName?: string;
  total?: number;
}

/** A running job's message while its cancel request is under way. */
export const cancellingMessage = 'Cancelling…';

/** Close functions of the open job streams, by job identifier. */
export const jobStreams = new Map<string, () => void>();

const syncWords: Record<SyncDirection, string> = { both: 'Sync', up: 'Upload', down: 'Download' };

/** A count as the sidecar may send it: a number, a numeric text, or else 0. */
const count = (value: unknown): number => countOf(value) ?? 0;

export function jobPercent(job: Pick<Job, 'current' | 'total'>): number {
  if (!(job.total > 0)) return 0;
  // Scale before dividing: 23 / 40 * 100 is 57.49999… in binary, 2300 / 40 is 57.5.
  return Math.min(100, Math.round((job.current * 100) / job.total));
}

/**
 * The page's record of one entry of the sidecar's job list. Each field is
 * read by its type: texts only as texts, counts as numbers (numeric texts
 * included), the id in its text form, so a malformed record draws as gaps.
 */
export function fromServerJob(serverRecord: ServerJob | Record<string, unknown>): Job {
  const record = serverRecord as Record<string, unknown>;
  return {
    id: idText(record.id),
    kind: textOf(record.kind),
    title: textOf(record.title),
    weddingId: idValue(record.weddingId),
    status: textOf(record.status),
    phase: textOf(record.phase),
    current: countOf(record.current) ?? 0,
    total: countOf(record.total) ?? 0,
    uploaded: countOf(record.uploaded),
    downloaded: countOf(record.downloaded),
    exported: countOf(record.exported),
    skipped: countOf(record.skipped),
    failed: countOf(record.failed),
    file: textOf(record.file),
    fileStatus: textOf(record.fileStatus),
    lastError: textOf(record.lastError),
    message: textOf(record.message),
    startedAt: numberOf(record.startedAt),
    finishedAt: numberOf(record.finishedAt),
  } as Job;
}

/** GET /api/jobs as page records; fails when the answer holds no job list. */
async function fetchServerJobs(): Promise<Job[]> {
  const answer = await apiRequest<JobsAnswer>('/api/jobs');
  if (!isRecord(answer) || !Array.isArray(answer.jobs)) throw new Error('No job list');
  // A record without an id can be neither merged nor followed.
  return recordsOf(answer.jobs)
    .filter((record) => idText(record.id) !== undefined)
    .map(fromServerJob);
}

export async function refreshJobs(): Promise<void> {
  if (useSessionStore.getState().weddingId == null) return;
  try {
    useJobsStore.getState().syncFromServer(await fetchServerJobs());
  } catch {
    // The next poll tries again; the store keeps what it has.
  }
}

function doneMessage(job: Job | undefined, result: Record<string, unknown>): string {
  if (job?.kind === 'export') {
    let message = `Exported ${count(result.exported)}, skipped ${count(result.skipped)}, failed ${count(result.failed)}`;
    const total = countOf(result.total);
    if (total !== undefined) message += ` of ${total}`;
    return message;
  }
  if (job?.kind === 'sync') {
    const parts: string[] = [];
    const { upload, download } = result;
    if (upload !== undefined) parts.push(`↑ ${count(isRecord(upload) ? upload.uploaded : undefined)} uploaded`);
    if (download !== undefined) parts.push(`↓ ${count(isRecord(download) ? download.downloaded : undefined)} downloaded`);
    const uploaded = countOf(result.uploaded);
    if (parts.length === 0 && uploaded !== undefined) {
      parts.push(`↑ ${uploaded} uploaded, ↓ ${count(result.downloaded)} downloaded`);
    }
    return parts.length > 0 ? parts.join(' · ') : 'Sync completed';
  }
  return 'Completed';
}

// The count that each known progress phase moves.
const phaseCounts: Record<string, 'exported' | 'uploaded' | 'downloaded'> = {
  export: 'exported',
  upload: 'uploaded',
  download: 'downloaded',
};

function progressPatch(event: Record<string, unknown>): JobFields {
  const phase = textOf(event.phase);
  const patch: JobFields = { phase, current: count(event.current), total: count(event.total) };
  if (phase === undefined || !Object.hasOwn(phaseCounts, phase)) return patch;
  const countField = phaseCounts[phase];
  patch[countField] = count(event[countField]);
  patch.skipped = count(event.skipped);
  patch.failed = count(event.failed);
  const file = textOf(event.file);
  if (file !== undefined) patch.file = file;
  const fileStatus = textOf(event.file_status);
  if (fileStatus !== undefined && phase !== 'export') patch.fileStatus = fileStatus;
  const lastError = textOf(event.last_error);
  if (lastError !== undefined) patch.lastError = lastError;
  return patch;
}

export function handleJobEvent(id: string, raw: JobEvent | unknown): void {
  const event: Record<string, unknown> = isRecord(raw) ? raw : {};
  if (event.phase === 'starting') return;
  // The end of a job is drawn at once; progress waits for the next frame.
  const patchJob = (jobId: string, fields: JobFields) => useJobsStore.getState().patchJob(jobId, fields);
  if (event.cancelled) {
    patchJob(id, { status: 'cancelled', message: 'Cancelled', finishedAt: Date.now() });
    closeJobStream(id);
    return;
  }
  if (event.done) {
    const job = useJobsStore.getState().jobs.find((held) => held.id === id);
    const result = isRecord(event.result) ? event.result : {};
    const resultTotal = count(result.total);
    const storedTotal = job ? job.total : 0;
    const current = resultTotal !== 0 ? resultTotal : storedTotal;
    const patch: JobFields = { status: 'done', message: doneMessage(job, result), finishedAt: Date.now(), current };
    // A sync's result counts both phases while the stored total is the last
    // phase's; never leave a finished job reading more done than in all.
    if (current > storedTotal) patch.total = current;
    patchJob(id, patch);
    closeJobStream(id);
    return;
  }
  if (typeof event.error === 'string' && event.error !== '') {
    patchJob(id, { status: 'error', message: event.error, finishedAt: Date.now() });
    closeJobStream(id);
    return;
  }
  if (event.phase === 'heartbeat') return;
  patchJobFromEvent(id, progressPatch(event));
}

export function closeJobStream(id: string): void {
  const close = jobStreams.get(id);
  if (!close) return;
  jobStreams.delete(id);
  close();
}

async function lossMessage(): Promise<string> {
  try {
    const session = await apiRequest<Session>('/api/auth/session');
    return isRecord(session) && session.authenticated ? 'Connection lost' : 'Not authenticated — sign in again';
  } catch {
    return 'Sidecar unavailable';
  }
}

// Settles a job whose stream failed: the sidecar's job list says whether it
// still runs, finished, or was lost along with the stream.
async function handleStreamLoss(id: string, close: () => void): Promise<void> {
  const forget = () => {
    if (jobStreams.get(id) === close) jobStreams.delete(id);
  };
  let serverJobs: Job[] = [];
  try {
    serverJobs = await fetchServerJobs();
    useJobsStore.getState().syncFromServer(serverJobs);
  } catch {
    serverJobs = [];
  }
  const job = useJobsStore.getState().jobs.find((held) => held.id === id);
  if (!job || job.status !== 'running' || serverJobs.some((s) => s.id === id && s.status === 'running')) {
    forget();
    return;
  }
  const message = await lossMessage();
  useJobsStore.getState().patchJob(id, { status: 'error', message, finishedAt: Date.now() });
  forget();
}

export function watchJob(id: string, path: string): void {
  closeJobStream(id);
  const close = openEventStream(
    path,
    (event) => handleJobEvent(id, event),
    () => void handleStreamLoss(id, close),
  );
  jobStreams.set(id, close);
}

export function newJobId(): string {
  return crypto.randomUUID();
}

/** Whether the wedding has a job of this kind running. */
export function isKindRunning(jobs: readonly Job[], kind: JobKind, weddingId: WeddingId | null): boolean {
  return jobs.some((job) => job.kind === kind && job.status === 'running' && sameId(job.weddingId, weddingId));
}

export function hasRunningJob(kind: JobKind): boolean {
  return isKindRunning(useJobsStore.getState().jobs, kind, useSessionStore.getState().weddingId);
}

// Kinds whose start is being decided. The job-list refresh before a start can
// take seconds; a second start meanwhile would pass the running-job test too.
const startsUnderWay = new Set<JobKind>();

async function startOnce(kind: JobKind, begin: () => string): Promise<string | null> {
  if (startsUnderWay.has(kind)) return null;
  startsUnderWay.add(kind);
  try {
    await refreshJobs();
    if (hasRunningJob(kind)) return null;
    return begin();
  } finally {
    startsUnderWay.delete(kind);
  }
}

export function startSync(direction: SyncDirection): Promise<string | null> {
  return startOnce('sync', () => {
    const id = newJobId();
    const { weddingId } = useSessionStore.getState();
    useJobsStore.getState().upsertJob(id, {
      kind: 'sync',
      title: `${syncWords[direction]} sync`,
      weddingId: weddingId as WeddingId,
      status: 'running',
      phase: 'starting',
      current: 0,
      total: 0,
      fileHistory: [],
    });
    watchJob(id, `/api/sync/run/stream?direction=${direction}&jobId=${encodeURIComponent(id)}`);
    return id;
  });
}

export function startExport(request: ExportRequest): Promise<string | null> {
  return startOnce('export', () => {
    const id = newJobId();
    const { weddingId } = useSessionStore.getState();
    const title = request.albumName ? `Export · ${request.albumName}` : 'Export shortlist';
    useJobsStore.getState().upsertJob(id, {
      kind: 'export',
      title,
      weddingId: weddingId as WeddingId,
      status: 'running',
      phase: 'export',
      current: 0,
      total: request.total ?? 0,
      exported: 0,
      skipped: 0,
      failed: 0,
    });
    const query = new URLSearchParams({
      albumId: String(request.albumId),
      exportDir: request.exportDir.trim(),
      jobId: id,
      title,
    });
    watchJob(id, `/api/selections/export/stream?${query.toString()}`);
    return id;
  });
}

export async function cancelJob(id: string): Promise<void> {
  const { patchJob } = useJobsStore.getState();
  patchJob(id, { message: cancellingMessage });
  try {
    await apiRequest(`/api/jobs/${encodeURIComponent(id)}/cancel`, { method: 'POST' });
  } catch (error) {
    // A job that ended meanwhile keeps its closing message.
    const job = useJobsStore.getState().jobs.find((held) => held.id === id);
    if (job?.status !== 'running') return;
    const message = error instanceof Error && error.message ? error.message : 'Failed to cancel';
    patchJob(id, { message });
  }
}
