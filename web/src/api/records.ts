// Readers for the records in the sidecar's answers. The page draws what these
// give, so a malformed answer (null entries, wrong types) can make a field
// fall back but can never make a render throw.

/** A JSON object (not a list, not null). */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The object entries of a list; anything that is no list has none. */
export function recordsOf(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

/** A field's list of records, read from an answer of any shape. */
export function listField(answer: unknown, field: string): Record<string, unknown>[] {
  return isRecord(answer) ? recordsOf(answer[field]) : [];
}

/** A text, or undefined for anything else. */
export function textOf(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A text that is not empty, or undefined. */
export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** A finite number, or undefined. */
export function numberOf(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** A count as the sidecar may send it: a number or a numeric text; else undefined. */
export function countOf(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value);
    if (Number.isFinite(parsed)) return parsed;
  }
  return undefined;
}

/**
 * An identifier in its text form: a non-empty text as it is, a finite number
 * in decimal. Anything else is no identifier, so it never reaches a path as
 * "undefined", "null" or "[object Object]".
 */
export function idText(value: unknown): string | undefined {
  if (typeof value === 'string') return value === '' ? undefined : value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

/** An identifier kept with its JSON type, when it is one (a text or a number). */
export function idValue(value: unknown): string | number | undefined {
  return idText(value) === undefined ? undefined : (value as string | number);
}

/** Whether two identifiers name the same record: 17 and "17" do. */
export function sameId(a: unknown, b: unknown): boolean {
  const left = idText(a);
  return left !== undefined && left === idText(b);
}
