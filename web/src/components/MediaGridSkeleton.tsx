import { useRef } from 'react';
import { mediaGridClass } from './classes';
import { useInView } from './useInView';

export interface MediaGridSkeletonProps {
  count?: number;
  className?: string;
}

export function MediaGridSkeleton({ count = 18, className }: MediaGridSkeletonProps) {
  const grid = useRef<HTMLDivElement>(null);
  // Rows waiting far below the visible area need not shimmer.
  const inView = useInView(grid);
  const tiles = Math.max(0, Math.floor(count));
  return (
    <div
      ref={grid}
      className={mediaGridClass(!inView && 'shimmer-still', className)}
      aria-busy="true"
      aria-label="Loading media"
    >
      {Array.from({ length: tiles }, (_, index) => (
        <div
          key={index}
          className="skeleton-shimmer aspect-square rounded-lg border border-[#f3f4f6] bg-[#e5e7eb]"
        />
      ))}
    </div>
  );
}
