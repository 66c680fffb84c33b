import { useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import { mediaGridClass } from '../../components/classes';
import {
  readGeometry,
  revealScroll,
  rowsInView,
  sameGeometry,
  tilePlace,
  type GridGeometry,
  type RowRange,
} from './gridWindow';
import type { MediaItem } from './media';
import { MediaTile } from './MediaTile';

// Tiles drawn before the grid has been measured: enough for a first screen.
const unmeasuredTiles = 72;

/**
 * The media grid, drawing only the rows near the visible area. The block keeps
 * the whole list's height, so the page scrolls and pages as if every tile were
 * there; the drawn rows sit at their own place inside it. The tile with the
 * keyboard focus stays in the document while it has it, drawn apart from the
 * rows at its own place when they scroll away, and Tab steps on from it to
 * its neighbours as if every tile were there.
 */
export function MediaGrid({ items, onOpen }: { items: readonly MediaItem[]; onOpen: (item: MediaItem) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  // undefined: not measured yet; null: no layout to measure, so everything is drawn.
  const [geometry, setGeometry] = useState<GridGeometry | null | undefined>(undefined);
  const [range, setRange] = useState<RowRange | null>(null);
  const [focused, setFocused] = useState<MediaItem | null>(null);
  const updateRange = useRef<() => void>(undefined);

  useLayoutEffect(() => {
    const measure = () => {
      if (!grid.current) return;
      const style = getComputedStyle(grid.current);
      const next = readGeometry(style.gridTemplateColumns, style.rowGap);
      setGeometry((previous) => (sameGeometry(previous, next) ? previous : next));
    };
    measure();
    // The column count and tile size follow the width; the height changes with
    // every scroll step and says nothing new.
    let width = -1;
    const observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            const seen = entries[entries.length - 1]?.contentRect.width ?? -1;
            if (seen === width) return;
            width = seen;
            measure();
          });
    if (observer && box.current) observer.observe(box.current);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, []);

  const rowCount = geometry ? Math.ceil(items.length / geometry.columns) : 0;

  useLayoutEffect(() => {
    if (!geometry) return;
    let synchronous = true;
    const update = () => {
      if (!box.current) return;
      const top = -box.current.getBoundingClientRect().top;
      const height = window.innerHeight;
      // Half a window (at least two rows) beyond each edge: fast scrolling and
      // keyboard focus moving to the next row find tiles already there.
      const overscan = Math.max(2 * geometry.pitch, height / 2);
      const next = rowsInView(geometry, rowCount, top, top + height, overscan);
      const apply = () => setRange((previous) => (previous && previous.first === next.first && previous.end === next.end ? previous : next));
      // Scrolling draws the new rows before the frame is painted.
      if (synchronous) apply();
      else flushSync(apply);
    };
    update();
    synchronous = false;
    updateRange.current = update;
    window.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      updateRange.current = undefined;
      window.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [geometry, rowCount]);

  let start = 0;
  let end = geometry === null ? items.length : Math.min(items.length, unmeasuredTiles);
  let boxStyle;
  if (geometry && range) {
    const first = Math.min(range.first, rowCount);
    start = first * geometry.columns;
    end = Math.min(items.length, Math.min(range.end, rowCount) * geometry.columns);
    boxStyle = {
      height: Math.max(0, rowCount * geometry.pitch - geometry.gap),
      paddingTop: first * geometry.pitch,
      overflowAnchor: 'none' as const,
    };
  }

  const windowed = !!geometry && !!range;
  const focusedIndex = focused ? items.indexOf(focused) : -1;
  const kept = windowed && focusedIndex >= 0 && (focusedIndex < start || focusedIndex >= end) ? focusedIndex : -1;
  const keptTile = useRef<HTMLDivElement>(null);
  const focusedTile = useRef<Element | null>(null);

  /** The element drawn for the item at `index`, if any. */
  const tileAt = (index: number): HTMLElement | null => {
    const slot = keptTile.current;
    if (slot && Number(slot.dataset.index) === index) return slot.firstElementChild as HTMLElement | null;
    const rows = grid.current;
    if (!rows) return null;
    return (rows.children[index - Number(rows.dataset.firstIndex)] as HTMLElement | undefined) ?? null;
  };

  // Moving the focused tile between the rows and its own place makes a new
  // element; the focus follows it there.
  useLayoutEffect(() => {
    if (focusedIndex < 0 || !focusedTile.current || focusedTile.current.isConnected) return;
    const active = document.activeElement;
    if (active && active !== document.body) return;
    tileAt(focusedIndex)?.focus({ preventScroll: true });
  });

  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    focusedTile.current = event.target;
    const rows = grid.current;
    let tile = event.target as Element | null;
    while (tile && tile.parentElement !== rows) tile = tile.parentElement;
    if (!rows || !tile) return;
    const item = items[Number(rows.dataset.firstIndex) + Array.prototype.indexOf.call(rows.children, tile)];
    if (item && item !== focused) setFocused(item);
  };

  // A tile being moved loses the focus only until the effect above gives it
  // back, so look once that has run.
  const onBlur = () => {
    queueMicrotask(() => {
      if (!box.current?.contains(document.activeElement)) setFocused(null);
    });
  };

  // Tab leaves the drawn rows (or the kept tile's place apart from them) in
  // document order; step to the neighbouring item instead, drawing its row.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey || !geometry || focusedIndex < 0) return;
    if (tileAt(focusedIndex) !== document.activeElement) return;
    const next = focusedIndex + (event.shiftKey ? -1 : 1);
    if (next < 0 || next >= items.length) return;
    if (kept < 0 && next >= start && next < end) return;
    event.preventDefault();
    if (box.current) {
      const place = tilePlace(geometry, next);
      const top = box.current.getBoundingClientRect().top + place.top;
      const by = revealScroll(top, top + place.size, window.innerHeight);
      if (by !== 0) window.scrollBy(0, by);
    }
    updateRange.current?.();
    let tile = tileAt(next);
    if (!tile) {
      flushSync(() => setFocused(items[next]));
      tile = tileAt(next);
    }
    tile?.focus();
  };

  const keptPlace = kept >= 0 && geometry ? tilePlace(geometry, kept) : null;
  const keptSlot = keptPlace && (
    <div
      ref={keptTile}
      data-index={kept}
      style={{ position: 'absolute', top: keptPlace.top, left: keptPlace.left, width: keptPlace.size }}
    >
      <MediaTile item={items[kept]} onOpen={onOpen} />
    </div>
  );

  return (
    <div
      ref={box}
      style={boxStyle && { ...boxStyle, position: 'relative' }}
      data-media-count={items.length}
      onFocus={onFocus}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
    >
      {kept >= 0 && kept < start && keptSlot}
      <div ref={grid} className={mediaGridClass()} data-first-index={start}>
        {items.slice(start, end).map((item, offset) => (
          <MediaTile key={item.id ?? `at-${start + offset}`} item={item} onOpen={onOpen} />
        ))}
      </div>
      {kept >= end && keptSlot}
    </div>
  );
}
