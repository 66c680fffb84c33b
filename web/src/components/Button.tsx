import type { ButtonHTMLAttributes } from 'react';
import { joinClasses } from './classes';

export type ButtonVariant = 'primary' | 'secondary' | 'outline' | 'ghost';
export type ButtonSize = 'sm' | 'md' | 'lg';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
}

const sizeClasses: Record<ButtonSize, string> = {
  sm: 'own:px-4 own:py-2 own:text-sm own:rounded-md own:min-h-9',
  md: 'own:px-6 own:py-2.5 own:text-[15px] own:rounded-lg own:min-h-11',
  lg: 'own:px-8 own:py-3 own:text-[17px] own:rounded-xl own:min-h-12',
};

// Only primary looks different when disabled; the others just stop responding.
const variantClasses: Record<ButtonVariant, string> = {
  primary:
    'own:bg-btn-gradient own:text-white own:font-semibold own:shadow-soft own:hover:opacity-95 own:active:scale-[0.98] own:disabled:opacity-60',
  secondary:
    'own:bg-card own:text-brand-g1 own:font-semibold own:border own:border-brand-accentSoft own:hover:bg-brand-accentSoft/40',
  outline: 'own:bg-transparent own:text-brand-g1 own:font-semibold own:border-[1.5px] own:border-brand-g1',
  ghost: 'own:bg-transparent own:text-ink-soft own:font-normal own:hover:bg-brand-accentSoft/50',
};

/** Spinner ring in the current text colour. */
export function Spinner({ className }: { className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={joinClasses(
        'inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent',
        className,
      )}
    />
  );
}

/** A button that never submits a form; `loading` replaces its content with a spinner and disables it. */
export function Button({
  variant = 'primary',
  size = 'md',
  loading = false,
  disabled,
  className,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type="button"
      disabled={Boolean(disabled) || loading}
      aria-busy={loading || undefined}
      className={joinClasses(
        'inline-flex items-center justify-center gap-2 transition-all duration-150 disabled:pointer-events-none',
        sizeClasses[size],
        variantClasses[variant],
        className,
      )}
    >
      {loading ? <Spinner /> : children}
    </button>
  );
}
