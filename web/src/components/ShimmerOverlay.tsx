import { useRef } from 'react';
import { joinClasses } from './classes';
import { useInView } from './useInView';

/** The loading layer that covers a thumbnail's positioned box; it moves only while in view. */
export function ShimmerOverlay() {
  const layer = useRef<HTMLDivElement>(null);
  const inView = useInView(layer);
  return (
    <div
      ref={layer}
      aria-hidden="true"
      className={joinClasses(
        'skeleton-shimmer absolute inset-0 rounded-lg border border-[#f3f4f6] bg-[#e5e7eb]',
        !inView && 'shimmer-still',
      )}
    />
  );
}
