// Which rows of the media grid to draw: the rows near the visible area, so the
// document holds a bounded number of tiles however long the list grows.

export interface GridGeometry {
  columns: number;
  /** Distance from one row's top to the next one's: a square tile plus the gap. */
  pitch: number;
  gap: number;
}

/** Rows first (inclusive) to end (exclusive). */
export interface RowRange {
  first: number;
  end: number;
}

const pxTrack = /^\d+(\.\d+)?px$/;

/**
 * Reads the laid-out grid's computed columns and row gap; null when the grid
 * is not laid out (no layout engine, or hidden), and then every tile is drawn.
 */
export function readGeometry(templateColumns: string, rowGap: string): GridGeometry | null {
  const tracks = templateColumns.trim().split(/\s+/);
  if (tracks.length === 0 || !tracks.every((track) => pxTrack.test(track))) return null;
  const width = parseFloat(tracks[0]);
  if (!(width > 0)) return null;
  const gap = Number.isFinite(parseFloat(rowGap)) ? Math.max(0, parseFloat(rowGap)) : 0;
  return { columns: tracks.length, pitch: width + gap, gap };
}

export const sameGeometry = (a: GridGeometry | null | undefined, b: GridGeometry | null) =>
  a === b || (!!a && !!b && a.columns === b.columns && a.pitch === b.pitch && a.gap === b.gap);

/**
 * The rows that meet the visible area widened by `overscan` pixels on each
 * side; `viewTop` and `viewBottom` are measured from the grid's top.
 */
export function rowsInView(
  geometry: GridGeometry,
  rowCount: number,
  viewTop: number,
  viewBottom: number,
  overscan: number,
): RowRange {
  const clamp = (row: number, low: number) => Math.min(rowCount, Math.max(low, row));
  const first = clamp(Math.floor((viewTop - overscan) / geometry.pitch), 0);
  const end = clamp(Math.ceil((viewBottom + overscan) / geometry.pitch), first);
  return { first, end };
}

/** Where the tile at `index` sits, measured from the grid's top left corner. */
export function tilePlace(geometry: GridGeometry, index: number): { top: number; left: number; size: number } {
  const row = Math.floor(index / geometry.columns);
  const column = index - row * geometry.columns;
  // Columns and rows share one gap, so a column's pitch is the row pitch.
  return { top: row * geometry.pitch, left: column * geometry.pitch, size: geometry.pitch - geometry.gap };
}

/**
 * How far to scroll so a tile spanning `top`..`bottom` of a view `height`
 * high shows whole: nothing when it already does, else it comes to the middle,
 * as a browser does for an element that takes the keyboard focus.
 */
export function revealScroll(top: number, bottom: number, height: number): number {
  if (top >= 0 && bottom <= height) return 0;
  return (top + bottom) / 2 - height / 2;
}
