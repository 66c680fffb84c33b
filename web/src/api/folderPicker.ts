import type { BridgeWindow } from '../bridge/globals';

// True when the page runs inside the desktop host, that is when the host's
// script bridge is on the window under either of its two globals.
export function isInsideHost(): boolean {
  if (typeof window === 'undefined') return false;
  const w = window as BridgeWindow;
  return w.__DOVRA_INTERNALS__ != null || w.__DOVRA__ != null;
}
