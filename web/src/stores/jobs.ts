import { useStore, type StoreApi, type UseBoundStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { JobKind, ServerJob, WeddingId } from '../api/types';
import { batchPerFrame } from './frameBatch';

export const maxJobs = 8;
export const maxFileHistory = 250;

/** File states that end a file's work and so enter a job's file history. */
export const historyFileStatuses = ['uploaded', 'skipped', 'failed', 'downloaded'] as const;
export type HistoryFileStatus = (typeof historyFileStatuses)[number];

export interface FileHistoryEntry {
  file: string;
  status: HistoryFileStatus;
  error?: string;
  at: number;
}

/** A job as the page holds it: the sidecar's record plus the page's file history. */
export interface Job extends Omit<ServerJob, 'finishedAt'> {
  finishedAt?: number;
  fileHistory?: FileHistoryEntry[];
}

/**
 * Fields laid over a job. A key present with the value undefined clears the
 * stored field; a key left out keeps it.
 */
export type JobFields = { [K in keyof Job]?: Job[K] | undefined };

export interface JobsStore {
  jobs: Job[];
  upsertJob: (id: string, fields: JobFields) => void;
  patchJob: (id: string, fields: JobFields) => void;
  syncFromServer: (records: JobFields[]) => void;
  dismissJob: (id: string) => void;
}

function isHistoryStatus(status: string): status is HistoryFileStatus {
  return (historyFileStatuses as readonly string[]).includes(status);
}

/** The history entry that a patch adds to `old`, if any. */
function historyEntry(old: Job, fields: JobFields): FileHistoryEntry | null {
  const file = fields.file !== undefined ? fields.file : old.file;
  const status = fields.fileStatus !== undefined ? fields.fileStatus : old.fileStatus;
  if (!file || !status || !isHistoryStatus(status)) return null;
  if (fields.file === old.file && fields.fileStatus === old.fileStatus) return null;
  const history = old.fileHistory ?? [];
  const last = history[history.length - 1];
  if (last && last.file === file && last.status === status) return null;
  // The sidecar may repeat an earlier file's error on later events; only a
  // failed file carries an error, so a file that went through never shows one.
  const error = status !== 'failed' ? undefined : fields.lastError !== undefined ? fields.lastError : old.lastError;
  const entry: FileHistoryEntry = { file, status, at: Date.now() };
  if (error !== undefined) entry.error = error;
  return entry;
}

const endedStatuses: readonly string[] = ['done', 'error', 'cancelled'];
const isEnded = (job: Job) => endedStatuses.includes(job.status);

const startedAtOf = (job: Job) => (typeof job.startedAt === 'number' ? job.startedAt : 0);

const store = createStore<JobsStore>()((set, get) => ({
  jobs: [],

  upsertJob: (id, fields) =>
    set(({ jobs }) => {
      const held = jobs.find((job) => job.id === id);
      const base: Job = held ?? {
        id,
        kind: fields.kind as JobKind,
        title: fields.title as string,
        weddingId: fields.weddingId as WeddingId,
        status: 'running',
        current: 0,
        total: 0,
        startedAt: Date.now(),
      };
      const job = {
        ...base,
        ...fields,
        id,
        kind: fields.kind !== undefined ? fields.kind : base.kind,
        title: fields.title !== undefined ? fields.title : base.title,
        weddingId: fields.weddingId !== undefined ? fields.weddingId : base.weddingId,
      } as Job;
      return { jobs: [job, ...jobs.filter((other) => other.id !== id)].slice(0, maxJobs) };
    }),

  // Copy on write, but only once between two reads of the state: a burst of
  // events patches the same private copies in place instead of copying the
  // list and a 250-entry history for every event.
  patchJob: (id, fields) => {
    const { jobs } = get();
    const index = jobs.findIndex((job) => job.id === id);
    if (index < 0) return;
    const list = batch.isPrivate(jobs) ? jobs : batch.claim(jobs.slice());
    const old = list[index];
    const entry = historyEntry(old, fields);
    const history = old.fileHistory;
    const job = batch.isPrivate(old) ? Object.assign(old, fields) : batch.claim({ ...old, ...fields } as Job);
    if (entry) {
      if (history && batch.isPrivate(history)) {
        history.push(entry);
        if (history.length > maxFileHistory) history.shift();
        job.fileHistory = history;
      } else {
        job.fileHistory = batch.claim([...(history ?? []).slice(1 - maxFileHistory), entry]);
      }
    }
    list[index] = job;
    set({ jobs: list });
  },

  syncFromServer: (records) =>
    set((state) => {
      const jobs = [...state.jobs];
      for (const record of records) {
        const index = jobs.findIndex((job) => job.id === record.id);
        if (index < 0) {
          jobs.push(record as Job);
        } else {
          const held = jobs[index];
          // A job that has ended here stays ended: a list that still calls it
          // running was made before the end (or lags behind the stream).
          if (isEnded(held) && record.status === 'running') continue;
          jobs[index] = { ...held, ...record, fileHistory: held.fileHistory } as Job;
        }
      }
      jobs.sort((a, b) => startedAtOf(b) - startedAtOf(a));
      return { jobs: jobs.slice(0, maxJobs) };
    }),

  dismissJob: (id) => set(({ jobs }) => ({ jobs: jobs.filter((job) => job.id !== id) })),
}));

// Actions never change, so this one is kept without reading the state.
const { patchJob } = store.getState();
const batch = batchPerFrame(store);

export const useJobsStore: UseBoundStore<StoreApi<JobsStore>> = Object.assign(
  <U,>(selector?: (state: JobsStore) => U) => useStore(store, selector as (state: JobsStore) => U),
  store,
);

/**
 * `patchJob` for one event of a job's stream: applied to the state at once,
 * while the screens draw it with the next frame, together with the rest of
 * the burst.
 */
export function patchJobFromEvent(id: string, fields: JobFields): void {
  batch.deferred(() => patchJob(id, fields));
}
