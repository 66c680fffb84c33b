import { useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { mediaGridClass } from '../../components/classes';
import { readGeometry, rowsInView, sameGeometry, type GridGeometry, type RowRange } from './gridWindow';
import type { MediaItem } from './media';
import { MediaTile } from './MediaTile';

// Tiles drawn before the grid has been measured: enough for a first screen.
const unmeasuredTiles = 72;

/**
 * The media grid, drawing only the rows near the visible area. The block keeps
 * the whole list's height, so the page scrolls and pages as if every tile were
 * there; the drawn rows sit at their own place inside it.
 */
export function MediaGrid({ items, onOpen }: { items: readonly MediaItem[]; onOpen: (item: MediaItem) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  // undefined: not measured yet; null: no layout to measure, so everything is drawn.
  const [geometry, setGeometry] = useState<GridGeometry | null | undefined>(undefined);
  const [range, setRange] = useState<RowRange | null>(null);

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
    window.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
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

  return (
    <div ref={box} style={boxStyle} data-media-count={items.length}>
      <div ref={grid} className={mediaGridClass()} data-first-index={start}>
        {items.slice(start, end).map((item, offset) => (
          <MediaTile key={item.id ?? `at-${start + offset}`} item={item} onOpen={onOpen} />
        ))}
      </div>
    </div>
  );
}
