import { useEffect } from 'react';
import { sameId } from '../api/records';
import { useJobsStore } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { refreshJobs } from './runner';

export const runningPollMs = 2_000;
export const idlePollMs = 8_000;

/** Keeps the jobs store in step with the sidecar's job list while a wedding is chosen. */
export function useJobPolling(): void {
  const weddingId = useSessionStore((state) => state.weddingId);
  const running = useJobsStore((state) =>
    state.jobs.some((job) => job.status === 'running' && sameId(job.weddingId, weddingId)),
  );

  useEffect(() => {
    if (weddingId == null) return;
    void refreshJobs();
  }, [weddingId]);

  useEffect(() => {
    if (weddingId == null) return;
    const timer = setInterval(() => void refreshJobs(), running ? runningPollMs : idlePollMs);
    return () => clearInterval(timer);
  }, [weddingId, running]);
}
