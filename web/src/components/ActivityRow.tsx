import { memo } from 'react';
import type { FileHistoryEntry } from '../stores/jobs';
import { fileStatusIcon, fileStatusLabel } from './jobStatus';

// Entries never change once made, so a row draws once for as long as it is listed.
export const ActivityRow = memo(function ActivityRow({ entry }: { entry: FileHistoryEntry }) {
  return (
    <li className="flex items-start gap-2 border-b border-ink-faint/10 py-1.5 last:border-b-0">
      <span className="mt-0.5 flex">{fileStatusIcon(entry.status)}</span>
      <div className="min-w-0 flex-1">
        <p className="truncate text-xs text-ink" title={entry.file}>
          {entry.file}
        </p>
        <p className="text-[10px] text-ink-faint">{fileStatusLabel(entry.status)}</p>
        {/* An error belongs to a failed file only, whatever the entry carries. */}
        {entry.status === 'failed' && entry.error && (
          <p className="truncate text-[10px] text-status-red" title={entry.error}>
            {entry.error}
          </p>
        )}
      </div>
    </li>
  );
});
