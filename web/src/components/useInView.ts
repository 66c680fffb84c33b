import { useEffect, useState, type RefObject } from 'react';

// One observer for every watched element: a grid holds dozens of them.
type Listener = (visible: boolean) => void;
const listeners = new Map<Element, Listener>();
let observer: IntersectionObserver | null = null;
let observerKind: typeof IntersectionObserver | null = null;

function sharedObserver(): IntersectionObserver {
  // Made again only when the environment's observer itself was replaced (tests do that).
  if (!observer || observerKind !== IntersectionObserver) {
    observerKind = IntersectionObserver;
    observer = new IntersectionObserver((entries) => {
      for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
    });
  }
  return observer;
}

/**
 * Whether the element lies in the visible area. Without an intersection
 * observer (no layout engine) everything counts as visible.
 */
export function useInView(target: RefObject<Element | null>): boolean {
  const watchable = typeof IntersectionObserver !== 'undefined';
  const [visible, setVisible] = useState(!watchable);
  useEffect(() => {
    const element = target.current;
    if (!watchable || !element) return;
    listeners.set(element, setVisible);
    sharedObserver().observe(element);
    return () => {
      listeners.delete(element);
      observer?.unobserve(element);
    };
  }, [target, watchable]);
  return visible;
}
