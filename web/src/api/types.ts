// Answers of the sidecar that more than one module reads.

/** A wedding identifier exactly as the sidecar gives it (kept with its JSON type). */
export type WeddingId = string | number;

/** The signed-in user as the sign-in answer gives it; kept whole. */
export interface User {
  name?: string;
  email?: string;
  [key: string]: unknown;
}

/** GET /api/auth/session */
export interface Session {
  authenticated?: boolean;
  wedding_id?: WeddingId | null;
  [key: string]: unknown;
}

/** POST /api/auth/login */
export interface LoginAnswer {
  user?: User;
  [key: string]: unknown;
}

export type JobKind = 'sync' | 'export';
export type JobStatus = 'running' | 'done' | 'error' | 'cancelled';

/** One entry of the `jobs` list of GET /api/jobs. */
export interface ServerJob {
  id: string;
  kind: JobKind;
  title: string;
  weddingId: WeddingId;
  status: JobStatus;
  phase?: string;
  current: number;
  total: number;
  uploaded?: number;
  downloaded?: number;
  exported?: number;
  skipped?: number;
  failed?: number;
  file?: string;
  fileStatus?: string;
  lastError?: string;
  message?: string;
  startedAt: number;
  finishedAt?: number | null;
}

/** GET /api/jobs */
export interface JobsAnswer {
  jobs?: ServerJob[];
}

/** The outcome carried by a job stream's done event. */
export interface JobResult {
  exported?: number;
  skipped?: number;
  failed?: number;
  total?: number | null;
  upload?: { uploaded?: number } | null;
  download?: { downloaded?: number } | null;
  uploaded?: number | null;
  downloaded?: number | null;
}

/** One message of a job's event stream. Counts may arrive as numeric texts. */
export interface JobEvent {
  phase?: string;
  cancelled?: boolean;
  done?: boolean;
  result?: JobResult;
  error?: string;
  current?: number | string;
  total?: number | string;
  exported?: number | string;
  uploaded?: number | string;
  downloaded?: number | string;
  skipped?: number | string;
  failed?: number | string;
  file?: string;
  file_status?: string;
  last_error?: string;
}

/** The direction of a sync: both ways, upload only or download only. */
export type SyncDirection = 'both' | 'up' | 'down';
