import { useState } from 'react';
import { useJobsStore } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { SyncProgressPanel } from './SyncProgressPanel';
import { dockJob } from './jobStatus';

export function SyncProgressDock() {
  const weddingId = useSessionStore((state) => state.weddingId);
  // Only the shown job: progress of other jobs does not redraw the dock.
  const job = useJobsStore((state) => dockJob(state.jobs, weddingId, Date.now()));
  const [closedId, setClosedId] = useState<string | null>(null);
  const [seen, setSeen] = useState<string | null>(null);

  // A job seen running under a new id or status brings the panel back, so a
  // new sync always shows even after the last one's panel was closed.
  const seenKey = job ? `${job.id}\u0000${job.status}` : null;
  if (seenKey !== seen) {
    setSeen(seenKey);
    if (job?.status === 'running' && closedId !== null) setClosedId(null);
  }

  if (!job || job.id === closedId) return null;
  return (
    <div
      aria-live="polite"
      aria-label="Sync progress"
      className="pointer-events-none fixed right-4 bottom-4 z-50 flex flex-col items-end sm:right-6 lg:right-8"
    >
      <SyncProgressPanel job={job} onClose={() => setClosedId(job.id)} />
    </div>
  );
}
