import type { InputHTMLAttributes, ReactNode } from 'react';
import { fieldId, joinClasses } from './classes';

export interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: string;
  hint?: ReactNode;
  error?: ReactNode;
}

/** A labelled text input; an error replaces the hint and reddens the border. */
export function TextField({ label, hint, error, id, className, ...rest }: TextFieldProps) {
  const inputId = fieldId(id, label);
  const hasError = error != null && error !== false && error !== '';
  return (
    <label htmlFor={inputId} className="block text-sm">
      {label && <span className="block font-medium text-ink-soft">{label}</span>}
      <input
        {...rest}
        id={inputId}
        aria-invalid={hasError || undefined}
        className={joinClasses(
          'dovra-input block',
          label && 'mt-1',
          hasError && 'border-status-red focus:border-brand-g2',
          className,
        )}
      />
      {hint && !hasError && <span className="mt-1 block text-xs text-ink-faint">{hint}</span>}
      {hasError && <span className="mt-1 block text-xs text-status-red">{error}</span>}
    </label>
  );
}
