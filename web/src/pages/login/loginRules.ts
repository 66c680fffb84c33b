// Rules of the sign-in page that need no screen.
import type { Session, User } from '../../api/types';

/** Blanks at both ends go, then one trailing "/". */
export function cleanBaseUrl(text: string): string {
  const trimmed = text.trim();
  return trimmed.endsWith('/') ? trimmed.slice(0, -1) : trimmed;
}

export function loginBody(email: string, password: string, baseUrl: string): string {
  return JSON.stringify({ email, password, base_url: baseUrl });
}

/** The cached session once the sidecar has signed the user in. */
export function sessionAfterLogin(previous: Session | undefined, user: User | undefined, baseUrl: string): Session {
  return {
    ...(previous ?? {}),
    authenticated: true,
    user,
    base_url: baseUrl,
    wedding_id: previous?.wedding_id ?? null,
  };
}
