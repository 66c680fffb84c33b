import { mediaGridClass } from './classes';

export interface MediaGridSkeletonProps {
  count?: number;
  className?: string;
}

export function MediaGridSkeleton({ count = 18, className }: MediaGridSkeletonProps) {
  const tiles = Math.max(0, Math.floor(count));
  return (
    <div className={mediaGridClass(className)} aria-busy="true" aria-label="Loading media">
      {Array.from({ length: tiles }, (_, index) => (
        <div
          key={index}
          className="skeleton-shimmer aspect-square rounded-lg border border-[#f3f4f6] bg-[#e5e7eb]"
        />
      ))}
    </div>
  );
}
