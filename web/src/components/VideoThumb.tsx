import { useRef, useState } from 'react';
import { joinClasses } from './classes';
import { NoPreview } from './NoPreview';
import { ShimmerOverlay } from './ShimmerOverlay';
import { useGiveUpLoad } from './useGiveUpLoad';

export interface VideoThumbProps {
  src?: string | null;
  poster?: string | null;
  className?: string;
}

/** A muted, still video frame; a video that fails only ends the shimmer. */
export function VideoThumb(props: VideoThumbProps) {
  return <VideoThumbFrame key={`${props.src ?? ''}\n${props.poster ?? ''}`} {...props} />;
}

function VideoThumbFrame({ src, poster, className }: VideoThumbProps) {
  const [loaded, setLoaded] = useState(false);
  const video = useRef<HTMLVideoElement>(null);
  useGiveUpLoad(video, src ?? '', poster || undefined);
  if (!src) return <NoPreview />;
  const done = () => setLoaded(true);
  return (
    <div className="relative h-full w-full">
      {!loaded && <ShimmerOverlay />}
      <video
        ref={video}
        src={src}
        poster={poster || undefined}
        muted
        playsInline
        preload="metadata"
        onLoadedData={done}
        onLoadedMetadata={done}
        onError={done}
        className={joinClasses(
          'h-full w-full object-cover transition-opacity duration-300',
          loaded ? 'opacity-100' : 'opacity-0',
          className,
        )}
      />
    </div>
  );
}
