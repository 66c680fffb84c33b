import type { SelectHTMLAttributes } from 'react';
import { fieldId, joinClasses } from './classes';

export interface SelectFieldProps extends SelectHTMLAttributes<HTMLSelectElement> {
  label?: string;
}

/** A labelled select box; the options come from the caller. */
export function SelectField({ label, id, className, children, ...rest }: SelectFieldProps) {
  const selectId = fieldId(id, label);
  return (
    <label htmlFor={selectId} className="block text-sm">
      {label && <span className="block font-medium text-ink-soft">{label}</span>}
      <select {...rest} id={selectId} className={joinClasses('dovra-select block', label && 'mt-1', className)}>
        {children}
      </select>
    </label>
  );
}
