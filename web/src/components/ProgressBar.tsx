import { clampPercent, joinClasses } from './classes';

export interface ProgressBarProps {
  /** Percent; clamped to 0–100. */
  value: number;
  tone?: string;
  className?: string;
}

export function ProgressBar({ value, tone = 'brand', className }: ProgressBarProps) {
  const percent = clampPercent(value);
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      className={joinClasses('own:h-2 own:overflow-hidden own:rounded-full own:bg-brand-accentSoft', className)}
    >
      <div
        className={joinClasses(
          'h-full rounded-full transition-[width] duration-300',
          tone === 'error' ? 'bg-status-red' : 'bg-btn-gradient',
        )}
        style={{ width: `${percent}%` }}
      />
    </div>
  );
}
