import type { HTMLAttributes } from 'react';
import { joinClasses } from './classes';

export type CardPadding = 'none' | 'md' | 'lg';

export interface CardProps extends HTMLAttributes<HTMLDivElement> {
  padding?: CardPadding;
}

const paddingClasses: Record<CardPadding, string> = { none: '', md: 'own:p-4', lg: 'own:p-5' };

export function Card({ padding = 'lg', className, children, ...rest }: CardProps) {
  return (
    <div
      {...rest}
      className={joinClasses(
        'own:rounded-xl own:bg-card own:border own:border-brand-accentSoft/60 own:shadow-card',
        paddingClasses[padding],
        className,
      )}
    >
      {children}
    </div>
  );
}
