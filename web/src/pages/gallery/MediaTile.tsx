import { memo } from 'react';
import { Badge } from '../../components/Badge';
import { ImageThumb } from '../../components/ImageThumb';
import { VideoThumb } from '../../components/VideoThumb';
import { displayUrl, isImageUrl, isVideoItem, mediaFileName, type MediaItem } from './media';

// Memoised: a new page or a scroll step leaves the tiles already drawn alone.
export const MediaTile = memo(function MediaTile({
  item,
  onOpen,
}: {
  item: MediaItem;
  onOpen: (item: MediaItem) => void;
}) {
  const name = mediaFileName(item);
  const video = isVideoItem(item);
  return (
    <button
      type="button"
      aria-label={name || undefined}
      data-media-id={item.id === undefined ? undefined : String(item.id)}
      onClick={() => onOpen(item)}
      className="relative block aspect-square w-full overflow-hidden rounded-lg bg-gray-100 transition-transform active:scale-[0.98]"
    >
      {video ? (
        <>
          <VideoThumb src={displayUrl(item)} poster={isImageUrl(item.thumbnail_url) ? item.thumbnail_url : undefined} />
          <Badge className="absolute top-1.5 right-1.5 bg-black/50 text-[10px] tracking-normal text-white normal-case">
            Video
          </Badge>
        </>
      ) : (
        <ImageThumb src={item.thumbnail_url || displayUrl(item)} />
      )}
    </button>
  );
});
