import type { HTMLAttributes } from 'react';
import { joinClasses } from './classes';

export type BadgeTone = 'default' | 'success' | 'warning' | 'error' | 'brand';

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: BadgeTone;
}

const toneClasses: Record<BadgeTone, string> = {
  default: 'own:bg-brand-accentSoft own:text-brand-g1',
  success: 'own:bg-status-greenSoft own:text-status-green',
  warning: 'own:bg-status-amberSoft own:text-status-amber',
  error: 'own:bg-status-redSoft own:text-status-red',
  brand: 'own:bg-brand-g2 own:text-white',
};

export function Badge({ tone = 'default', className, children, ...rest }: BadgeProps) {
  return (
    <span
      {...rest}
      className={joinClasses(
        'own:inline-flex own:items-center own:rounded-full own:px-2 own:py-0.5 own:text-[11px] own:font-semibold own:uppercase own:tracking-wide',
        toneClasses[tone],
        className,
      )}
    >
      {children}
    </span>
  );
}
