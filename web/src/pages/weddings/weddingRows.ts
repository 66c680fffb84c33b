// How the wedding choice reads the entries of GET /api/weddings.
import type { Session, WeddingId } from '../../api/types';

export interface Wedding {
  id?: WeddingId | null;
  wedding_id?: WeddingId | null;
  name?: string | null;
  title?: string | null;
  subdomain?: string | null;
  [key: string]: unknown;
}

export interface WeddingsAnswer {
  weddings?: Wedding[] | null;
}

export interface WeddingSelectAnswer {
  wedding_id?: WeddingId | null;
}

// An identifier of 0 is still an identifier; only missing and empty values fall through.
function given<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null && value !== '';
}

function firstGiven<T>(...values: (T | null | undefined)[]): T | undefined {
  return values.find(given) as T | undefined;
}

export function weddingRowKey(wedding: Wedding): string {
  return String(firstGiven<WeddingId>(wedding.id, wedding.wedding_id, wedding.subdomain) ?? '');
}

export function weddingShownName(wedding: Wedding): string {
  return firstGiven(wedding.name, wedding.title) ?? 'Wedding';
}

export function weddingSubline(wedding: Wedding): string {
  return firstGiven(wedding.subdomain) ?? weddingRowKey(wedding);
}

/** The identifier the sidecar selects by, kept with its JSON type. */
export function weddingIdOf(wedding: Wedding): WeddingId {
  const id = firstGiven(wedding.id, wedding.wedding_id);
  if (id === undefined) throw new Error('Wedding is missing an id');
  return id;
}

export function weddingNameToStore(wedding: Wedding, chosenId: WeddingId): string {
  return firstGiven(wedding.name, wedding.title, wedding.subdomain) ?? String(chosenId);
}

/** The first letter of the trimmed name in capitals, "W" for a blank name. */
export function avatarLetter(name: string): string {
  const first = Array.from(name.trim())[0];
  return first === undefined ? 'W' : first.toUpperCase();
}

export function weddingSelectPath(id: WeddingId): string {
  return `/api/weddings/select?wedding_id=${encodeURIComponent(String(id))}`;
}

/** The cached session once a wedding is chosen. */
export function sessionAfterChoice(previous: Session | undefined, weddingId: WeddingId): Session {
  return { ...(previous ?? {}), authenticated: true, wedding_id: weddingId };
}
