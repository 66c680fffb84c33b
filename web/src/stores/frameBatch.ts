// Lets a store take a burst of updates (a sync's progress events arrive by the
// thousand) while the screens that subscribe to it hear of them at most once
// per frame. Every update still reaches the state at once and in order; only
// the telling of subscribers waits.
import type { StoreApi } from 'zustand';

/** Hidden windows get no animation frames; subscribers still hear within this. */
export const hiddenFrameMs = 250;

/** Calls `callback` once, at the next animation frame (or the fallback timer); gives a cancel. */
export function nextFrame(callback: () => void): () => void {
  let frame: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = timer = undefined;
  };
  const run = () => {
    cancel();
    callback();
  };
  if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(run);
  timer = setTimeout(run, hiddenFrameMs);
  return cancel;
}

export interface FrameBatch {
  /** Runs store updates whose subscribers are told at the next frame instead of at once. */
  deferred(update: () => void): void;
  /** Tells the subscribers now of changes still waiting for their frame. */
  publish(): void;
  /** Marks an object made by the store since anyone last read its state. */
  claim<O extends object>(value: O): O;
  /**
   * Whether `value` was claimed since anyone last read the state: nobody can
   * hold it yet, so it may be changed in place instead of copied.
   */
  isPrivate(value: object): boolean;
}

/**
 * Changes `api` in place: `subscribe` listeners are told of deferred updates
 * at the next frame, and every outside `getState` (screens, tests, other
 * modules) ends the store's right to change claimed objects in place, so
 * whatever was read stays as it was read.
 */
export function batchPerFrame<T>(api: StoreApi<T>, schedule: (callback: () => void) => () => void = nextFrame): FrameBatch {
  const readState = api.getState;
  const listeners = new Set<(state: T, previous: T) => void>();
  let lastPublished = readState();
  let changed = false;
  let deferring = 0;
  let cancelFrame: (() => void) | null = null;
  let claimed = new WeakSet<object>();

  const getState = () => {
    claimed = new WeakSet();
    return readState();
  };

  const publish = () => {
    cancelFrame?.();
    cancelFrame = null;
    if (!changed) return;
    changed = false;
    const previous = lastPublished;
    lastPublished = getState();
    for (const listener of [...listeners]) listener(lastPublished, previous);
  };

  api.subscribe((_state) => {
    changed = true;
    if (deferring > 0) cancelFrame ??= schedule(publish);
    else publish();
  });
  api.getState = getState;
  api.subscribe = (listener) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };

  return {
    deferred(update) {
      deferring += 1;
      try {
        update();
      } finally {
        deferring -= 1;
      }
    },
    publish,
    claim(value) {
      claimed.add(value);
      return value;
    },
    isPrivate: (value) => claimed.has(value),
  };
}
