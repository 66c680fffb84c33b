import { memo } from 'react';
import { Link } from 'react-router-dom';
import { cancelJob, jobPercent } from '../jobs/runner';
import { useJobsStore, type Job } from '../stores/jobs';
import { Badge } from './Badge';
import { Card } from './Card';
import { ProgressBar } from './ProgressBar';
import { cardProgressLine, exportCountsLine, isCancelPending, isRunning, statusBadge } from './jobStatus';

const tints: Partial<Record<Job['status'], string>> = {
  error: 'border-status-red/30 bg-status-redSoft/40',
  done: 'border-status-green/30 bg-status-greenSoft/40',
  cancelled: 'border-ink-faint/30 bg-[#f9fafb]/80',
};

export const JobCard = memo(function JobCard({ job }: { job: Job }) {
  const dismissJob = useJobsStore((state) => state.dismissJob);
  const running = isRunning(job);
  const pending = isCancelPending(job);
  const badge = statusBadge(job, 'card');
  const progress = cardProgressLine(job);
  const counts = exportCountsLine(job);
  const percent = jobPercent(job);

  return (
    <Card padding="md" className={tints[job.status]} data-job-id={job.id}>
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <div className="flex min-w-0 items-center gap-2">
            <h3 className="truncate text-sm font-semibold text-ink">{job.title}</h3>
            <Badge tone={badge.tone}>{badge.text}</Badge>
          </div>
          {progress && (
            <p className="mt-0.5 truncate text-xs text-ink-faint" title={progress}>
              {progress}
            </p>
          )}
          {counts && <p className="mt-0.5 text-xs text-ink-faint">{counts}</p>}
          {running && job.lastError && (
            <p className="mt-0.5 truncate font-mono text-xs text-status-red" title={job.lastError}>
              {job.lastError}
            </p>
          )}
        </div>
        <div className="flex shrink-0 items-center gap-3">
          {running ? (
            <button
              type="button"
              className="text-xs font-semibold text-status-red disabled:opacity-50"
              disabled={pending}
              onClick={() => void cancelJob(job.id)}
            >
              {pending ? 'Cancelling…' : 'Cancel'}
            </button>
          ) : (
            <button
              type="button"
              className="text-xs text-ink-faint transition-colors hover:text-ink-soft"
              onClick={() => dismissJob(job.id)}
            >
              Dismiss
            </button>
          )}
          <Link
            to={job.kind === 'export' ? '/shortlist' : '/gallery'}
            className="text-xs font-semibold text-brand-g1 transition-colors hover:text-brand-g2"
          >
            View
          </Link>
        </div>
      </div>
      {running && job.total > 0 && (
        <div className="mt-2 flex items-center gap-2">
          <ProgressBar value={percent} tone="brand" className="flex-1" />
          <span className="w-8 text-right text-xs text-ink-faint">{percent}%</span>
        </div>
      )}
    </Card>
  );
});
