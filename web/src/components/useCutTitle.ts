import { useLayoutEffect, useRef, useState } from 'react';

/**
 * The whole text as a tooltip for an element that cuts it with an ellipsis,
 * only while it is actually cut: a tooltip over a text shown whole is noise
 * (and a desktop web view pops one up under a resting pointer).
 */
export function useCutTitle<T extends HTMLElement>(text: string) {
  const ref = useRef<T>(null);
  const [cut, setCut] = useState(false);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setCut(element.scrollWidth > element.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [text]);
  return { ref, title: cut ? text : undefined };
}
