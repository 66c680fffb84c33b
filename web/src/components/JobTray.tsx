import { useShallow } from 'zustand/react/shallow';
import { useJobsStore } from '../stores/jobs';
import { JobCard } from './JobCard';
import { trayJobs } from './jobStatus';

// No timer: the two-minute window is tested at each drawing, and the store
// changes (every poll replaces its list) often enough to redraw.
export function JobTray() {
  // A sync's progress leaves the shown jobs as they were, so the tray is not redrawn.
  const shown = useJobsStore(useShallow((state) => trayJobs(state.jobs, Date.now())));
  if (shown.length === 0) return null;
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed top-[4.25rem] right-4 z-40 flex w-[min(100%-2rem,22rem)] flex-col gap-2 sm:right-6 lg:right-8"
    >
      {shown.map((job) => (
        <div
          key={job.id}
          className="pointer-events-auto rounded-xl shadow-lg"
        >
          <JobCard job={job} />
        </div>
      ))}
    </div>
  );
}
