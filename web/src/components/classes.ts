/** One class part: a class text, or nothing when it does not apply. */
export type ClassPart = string | false | null | undefined;

/** Joins the class parts that are set with single spaces. */
export function joinClasses(...parts: ClassPart[]): string {
  return parts.filter((part): part is string => typeof part === 'string' && part.trim() !== '').map((part) => part.trim()).join(' ');
}

/** The media grid: 3 columns, 4 from sm, 5 from md, 6 from lg; gaps widen from sm. */
export const mediaGridLayout = 'grid grid-cols-3 gap-0.5 sm:grid-cols-4 sm:gap-1 md:grid-cols-5 lg:grid-cols-6';

/** Class text of the media grid for screens that lay out tiles themselves. */
export function mediaGridClass(...extra: ClassPart[]): string {
  return joinClasses(mediaGridLayout, ...extra);
}

/** Clamps a percentage to 0–100; anything that is no number counts as 0. */
export function clampPercent(value: number): number {
  if (!Number.isFinite(value)) return value === Infinity ? 100 : 0;
  return Math.min(100, Math.max(0, value));
}

/** The id of a labelled field: the given id, else the label lower-cased with white-space runs as "-". */
export function fieldId(id: string | undefined, label: string | undefined): string | undefined {
  if (id) return id;
  if (!label) return undefined;
  return label.toLowerCase().replace(/\s+/g, '-');
}
