import type { ReactNode } from 'react';
import { joinClasses } from './classes';

export interface EmptyStateProps {
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  className?: string;
}

export function EmptyState({ title, description, action, className }: EmptyStateProps) {
  return (
    <div
      className={joinClasses(
        'own:rounded-xl own:border own:border-dashed own:border-brand-accentSoft own:bg-brand-accentSoft/30 own:px-6 own:py-10 own:text-center',
        className,
      )}
    >
      <h3 className="font-display text-lg font-bold text-ink">{title}</h3>
      {description && <p className="mx-auto mt-2 max-w-md text-sm text-ink-faint">{description}</p>}
      {action && <div className="mt-4">{action}</div>}
    </div>
  );
}
