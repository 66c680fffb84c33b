import { displayUrl, isImageUrl, isVideoItem, mediaFileName, type MediaItem } from './media';

// One item, full window. A click anywhere closes it, except on the video
// player, whose clicks belong to its own controls.
export function MediaViewer({ item, onClose }: { item: MediaItem; onClose: () => void }) {
  const videoUrl = isVideoItem(item) ? displayUrl(item) : undefined;
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={mediaFileName(item) || 'Media viewer'}
      onClick={onClose}
      className="fixed inset-0 z-[60] flex items-center justify-center bg-black/90 p-4"
    >
      {videoUrl ? (
        <video
          src={videoUrl}
          poster={isImageUrl(item.thumbnail_url) ? item.thumbnail_url : undefined}
          controls
          autoPlay
          playsInline
          onClick={(event) => event.stopPropagation()}
          className="max-h-full max-w-full rounded-lg"
        />
      ) : (
        <img
          src={item.preview_url || item.file_url || item.thumbnail_url}
          alt={mediaFileName(item)}
          className="max-h-full max-w-full rounded-lg object-contain"
        />
      )}
    </div>
  );
}
