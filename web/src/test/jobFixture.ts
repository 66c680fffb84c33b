import type { Job } from '../stores/jobs';

// A running sync job of wedding "w1", started a second before `now`; a test
// sets only the fields it looks at.
export function runningSyncJob(now: number, fields: Partial<Job> = {}): Job {
  return {
    id: 'j1',
    kind: 'sync',
    title: 'Sync sync',
    weddingId: 'w1',
    status: 'running',
    current: 0,
    total: 0,
    startedAt: now - 1000,
    ...fields,
  };
}
