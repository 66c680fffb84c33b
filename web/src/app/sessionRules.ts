import { apiRequest, isBackendStarting, waitForBackend } from '../api/client';
import type { Session, WeddingId } from '../api/types';

/** Pause before another attempt at the session while the sidecar starts. */
export const sessionRetryDelayMs = 4_000;

/** Waits for the sidecar, then asks it for the session. */
export async function fetchSession(): Promise<Session> {
  await waitForBackend();
  return apiRequest<Session>('/api/auth/session');
}

/**
 * Only a starting sidecar is worth another try, and at most 3 attempts in all.
 * `failuresBefore` counts the failures before the one just seen.
 */
export function shouldRetrySession(failuresBefore: number, error: unknown): boolean {
  return failuresBefore < 2 && isBackendStarting(error);
}

function isSet(value: unknown): boolean {
  return value !== undefined && value !== null && value !== '';
}

export function isSignedIn(session: Session | undefined): boolean {
  return Boolean(session?.authenticated);
}

/** The sidecar's chosen wedding wins; a wedding remembered by the page counts as well. */
export function isWeddingKnown(session: Session | undefined, storedWeddingId: WeddingId | null): boolean {
  return isSet(session?.wedding_id) || isSet(storedWeddingId);
}

/** Identity of the layout's main region: a new wedding rebuilds everything below it. */
export function mainRegionKey(weddingId: WeddingId | null): string {
  return weddingId === null || weddingId === undefined ? 'none' : `${typeof weddingId}:${weddingId}`;
}
