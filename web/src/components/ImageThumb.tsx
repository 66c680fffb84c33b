import { useRef, useState } from 'react';
import { joinClasses } from './classes';
import { NoPreview } from './NoPreview';
import { ShimmerOverlay } from './ShimmerOverlay';
import { useGiveUpLoad } from './useGiveUpLoad';

export interface ImageThumbProps {
  src?: string | null;
  alt?: string;
  className?: string;
}

/** An image filling its box, shimmering until loaded, "No preview" when it fails. */
export function ImageThumb(props: ImageThumbProps) {
  // Keyed by the source so a new source starts over with fresh flags.
  return <ImageThumbFrame key={props.src ?? ''} {...props} />;
}

function ImageThumbFrame({ src, alt = '', className }: ImageThumbProps) {
  const [loaded, setLoaded] = useState(false);
  const [failed, setFailed] = useState(false);
  const image = useRef<HTMLImageElement>(null);
  useGiveUpLoad(image, src ?? '');
  if (!src || failed) return <NoPreview />;
  return (
    <div className="relative h-full w-full">
      {!loaded && <ShimmerOverlay />}
      <img
        ref={image}
        src={src}
        alt={alt}
        loading="lazy"
        decoding="async"
        onLoad={() => setLoaded(true)}
        onError={() => setFailed(true)}
        className={joinClasses(
          'h-full w-full object-cover transition-opacity duration-300',
          loaded ? 'opacity-100' : 'opacity-0',
          className,
        )}
      />
    </div>
  );
}
