import { useLayoutEffect, type RefObject } from 'react';

/**
 * Gives up the image's or video's load when it leaves the document. The browser
 * goes on loading a removed element (or keeps it queued behind its few
 * connections to the sidecar) for as long as the element still has a source,
 * so tiles scrolled past would hold up the page's requests and the tiles in view.
 */
export function useGiveUpLoad(
  target: RefObject<HTMLImageElement | HTMLVideoElement | null>,
  src: string,
  poster?: string,
) {
  // A layout effect: its cleanup runs while the element is still in the
  // document. Chromium keeps an element alive for good when its source is
  // cleared only after it was taken out.
  useLayoutEffect(() => {
    const media = target.current;
    if (!media) return;
    // The element outlived a cleanup (development runs effects twice): load it again.
    if (!media.hasAttribute('src')) {
      media.setAttribute('src', src);
      if (poster) media.setAttribute('poster', poster);
    }
    return () => {
      media.removeAttribute('src');
      if (media instanceof HTMLVideoElement) {
        media.removeAttribute('poster');
        // A video stops fetching only when its load starts over without a source.
        media.load();
      }
    };
  }, [target, src, poster]);
}
