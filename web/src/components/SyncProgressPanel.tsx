import { ChevronDown, ChevronUp, CircleCheck, CircleX, Download, Loader2, Upload, X } from 'lucide-react';
import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { cancelJob, jobPercent } from '../jobs/runner';
import type { FileHistoryEntry, Job } from '../stores/jobs';
import { ActivityRow } from './ActivityRow';
import { Badge } from './Badge';
import { Button } from './Button';
import { ProgressBar } from './ProgressBar';
import {
  fileStatusLabel,
  isCancelPending,
  isFileBusy,
  isRunning,
  pillText,
  shownTotal,
  statusBadge,
  syncCountsLine,
} from './jobStatus';

// Entries are never changed once made, so the entry itself is its row's
// identity; a file, status and time can repeat within one millisecond.
const rowKeys = new WeakMap<FileHistoryEntry, number>();
let lastRowKey = 0;

function rowKey(entry: FileHistoryEntry): number {
  let key = rowKeys.get(entry);
  if (key === undefined) {
    key = ++lastRowKey;
    rowKeys.set(entry, key);
  }
  return key;
}

// During a burst every frame brings rows that are all new, so only the rows
// near the visible part of the list are drawn; the rest wait, as a spacer of
// about their height, until the list is scrolled towards them.
const rowHeightGuess = 44;
const firstRows = 30;

function StatusIcon({ job }: { job: Job }) {
  if (isRunning(job)) return <Loader2 size={16} className="shrink-0 animate-spin text-brand-g1" />;
  if (job.status === 'done') return <CircleCheck size={16} className="shrink-0 text-status-green" />;
  return <CircleX size={16} className="shrink-0 text-status-red" />;
}

export function SyncProgressPanel({ job, onClose }: { job: Job; onClose: () => void }) {
  const [minimised, setMinimised] = useState(false);
  const listRef = useRef<HTMLUListElement>(null);
  const scrolledAway = useRef(false);
  const history = job.fileHistory;
  const count = history?.length ?? 0;
  const [drawnRows, setDrawnRows] = useState(firstRows);
  const newestFirst = useMemo(() => (history ?? []).slice(-drawnRows).reverse(), [history, drawnRows]);
  const running = isRunning(job);
  const pending = isCancelPending(job);
  const badge = statusBadge(job, 'panel');
  const counts = syncCountsLine(job);
  const percent = jobPercent(job);
  const busy = isFileBusy(job);
  const total = shownTotal(job);

  // The newest entry stands at the top of the list; keep it in view. The list
  // reports its own scrolling, so a list already at its top is left alone
  // instead of forcing a layout on every drawing.
  useLayoutEffect(() => {
    if (listRef.current && scrolledAway.current) listRef.current.scrollTop = 0;
  }, [count, job.file, job.fileStatus, minimised]);

  if (minimised) {
    return (
      <button
        type="button"
        onClick={() => setMinimised(false)}
        className="pointer-events-auto flex max-w-[min(100vw-2rem,24rem)] items-center gap-2 rounded-full border border-brand-accentSoft bg-card px-4 py-2 shadow-lg transition-colors hover:bg-[#f9fafb]"
      >
        <StatusIcon job={job} />
        <span className="min-w-0 flex-1 truncate text-left text-xs font-medium text-ink">{pillText(job)}</span>
        {job.total > 0 && (
          <span className="shrink-0 text-[10px] text-ink-faint">
            {job.current}/{total}
          </span>
        )}
        <ChevronUp size={14} className="shrink-0 text-ink-faint" />
      </button>
    );
  }

  const FileIcon = busy ? Loader2 : job.phase === 'download' ? Download : Upload;

  return (
    <section
      className="pointer-events-auto flex max-h-[min(70vh,32rem)] w-[min(100vw-2rem,26rem)] flex-col overflow-hidden rounded-xl border border-brand-accentSoft bg-card shadow-2xl"
      aria-label={job.title}
    >
      <header className="flex items-start gap-2 border-b border-ink-faint/10 bg-paper/80 px-4 py-3">
        <div className="min-w-0 flex-1">
          <div className="flex min-w-0 items-center gap-2">
            <Upload size={16} className="shrink-0 text-brand-g1" />
            <h2 className="truncate text-sm font-semibold text-ink">{job.title}</h2>
            <Badge tone={badge.tone}>{badge.text}</Badge>
          </div>
          {counts && <p className="mt-1 text-xs text-ink-faint">{counts}</p>}
        </div>
        <div className="flex shrink-0 items-center gap-1">
          <button
            type="button"
            aria-label="Minimize"
            onClick={() => setMinimised(true)}
            className="rounded-full p-1 text-ink-faint transition-colors hover:bg-brand-accentSoft/50 hover:text-ink-soft"
          >
            <ChevronDown size={16} />
          </button>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="rounded-full p-1 text-ink-faint transition-colors hover:bg-brand-accentSoft/50 hover:text-ink-soft"
          >
            <X size={16} />
          </button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1 flex-col gap-3 px-4 py-3">
        {job.total > 0 && (
          <div className="flex items-center gap-2">
            <ProgressBar value={percent} tone={job.status === 'error' ? 'error' : 'brand'} className="flex-1" />
            <span className="w-14 text-right text-xs text-ink-faint tabular-nums">
              {job.current}/{total}
            </span>
          </div>
        )}

        {running && job.file && (
          <div className="flex items-center gap-3 rounded-lg bg-brand-accentSoft/50 px-3 py-2">
            <FileIcon size={16} className={`shrink-0 text-brand-g1 ${busy ? 'animate-spin' : ''}`} />
            <div className="min-w-0 flex-1">
              <p className="text-[10px] font-semibold tracking-wide text-ink-faint uppercase">
                {busy ? fileStatusLabel(job.fileStatus) : 'Last file'}
              </p>
              <p className="truncate text-sm font-medium text-ink" title={job.file}>
                {job.file}
              </p>
            </div>
          </div>
        )}

        {running && job.lastError && (
          <p className="shrink-0 truncate text-xs text-status-red" title={job.lastError}>
            {job.lastError}
          </p>
        )}

        <div className="flex min-h-0 flex-1 flex-col">
          <p className="text-[10px] font-semibold text-ink-faint uppercase">Activity ({count})</p>
          <ul
            ref={listRef}
            className="mt-1 min-h-0 flex-1 overflow-y-auto"
            aria-label="Activity"
            onScroll={(event) => {
              const list = event.currentTarget;
              scrolledAway.current = list.scrollTop > 0;
              const needed = Math.ceil((list.scrollTop + 2 * list.clientHeight) / rowHeightGuess);
              if (needed > drawnRows && drawnRows < count) setDrawnRows(needed + firstRows);
            }}
          >
            {count === 0 ? (
              <li className="py-3 text-center text-xs text-ink-faint">Waiting for files…</li>
            ) : (
              newestFirst.map((entry) => <ActivityRow key={rowKey(entry)} entry={entry} />)
            )}
            {count > newestFirst.length && (
              <li aria-hidden style={{ height: (count - newestFirst.length) * rowHeightGuess }} />
            )}
          </ul>
        </div>
      </div>

      <footer className="flex items-center gap-3 border-t border-ink-faint/10 bg-paper/50 px-4 py-2.5">
        {running ? (
          <Button
            variant="ghost"
            size="sm"
            className="text-status-red hover:bg-status-redSoft"
            disabled={pending}
            onClick={() => void cancelJob(job.id)}
          >
            {pending ? 'Cancelling…' : 'Cancel sync'}
          </Button>
        ) : (
          <>
            <p className="min-w-0 flex-1 text-xs text-ink-faint">{job.message}</p>
            <Button variant="secondary" size="sm" className="ml-auto" onClick={onClose}>
              Close
            </Button>
          </>
        )}
      </footer>
    </section>
  );
}
