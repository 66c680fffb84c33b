import type { OpenDialogOptions } from '../bridge/dialog';
import type { BridgeWindow } from '../bridge/globals';
import { apiRequest } from './client';

// True when the page runs inside the desktop host, that is when the host's
// script bridge is on the window under either of its two globals.
export function isInsideHost(): boolean {
  if (typeof window === 'undefined') return false;
  const w = window as BridgeWindow;
  return w.__DOVRA_INTERNALS__ != null || w.__DOVRA__ != null;
}

/** The sidecar's answer to its own folder dialog. */
export interface FolderPickResult {
  success?: boolean;
  path?: string;
}

function isFolderText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

async function pickWithSidecar(start: string): Promise<string | null> {
  try {
    const result = await apiRequest<FolderPickResult>('/api/pick-folder', {
      method: 'POST',
      body: JSON.stringify({ initial_dir: start === '' ? null : start }),
    });
    return result?.success === true && isFolderText(result.path) ? result.path : null;
  } catch {
    return null;
  }
}

/**
 * Lets the user choose one folder: the host's native dialog when the page
 * runs inside the host, else (or when that dialog cannot be used) the
 * sidecar's. Returns the path, or null when nothing was chosen; never fails.
 */
export async function pickFolder(startFolder?: string | null, title = 'Choose export folder'): Promise<string | null> {
  const start = (startFolder ?? '').trim();
  if (isInsideHost()) {
    let answer: unknown;
    try {
      // The dialog module is only needed once a folder is picked, so it loads on first use.
      const { open } = await import('../bridge/dialog');
      const options: OpenDialogOptions = { directory: true, multiple: false, title };
      if (start !== '') options.defaultPath = start;
      answer = await open(options);
    } catch {
      return pickWithSidecar(start);
    }
    // A cancelled dialog is an answer too: the sidecar is not asked then.
    return isFolderText(answer) ? answer : null;
  }
  return pickWithSidecar(start);
}
