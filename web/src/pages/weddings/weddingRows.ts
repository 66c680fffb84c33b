// How the wedding choice reads the entries of GET /api/weddings.
import { idText, idValue, isRecord, listField, nonEmptyText } from '../../api/records';
import type { Session, WeddingId } from '../../api/types';

/** One entry of the wedding list as the sidecar sent it; read only through the functions below. */
export interface Wedding {
  id?: unknown;
  wedding_id?: unknown;
  name?: unknown;
  title?: unknown;
  subdomain?: unknown;
  [key: string]: unknown;
}

export interface WeddingsAnswer {
  weddings?: unknown;
}

/** The weddings of an answer: its object entries, in order. */
export function weddingsOf(answer: unknown): Wedding[] {
  return listField(answer, 'weddings');
}

export interface WeddingSelectAnswer {
  wedding_id?: WeddingId | null;
}

// Each field counts only with its own type: an id as a text or a number
// (0 included), a name as a text; anything else falls through to the next.
const firstText = (...values: unknown[]) => values.map(nonEmptyText).find((value) => value !== undefined);

export function weddingRowKey(wedding: Wedding): string {
  return idText(wedding.id) ?? idText(wedding.wedding_id) ?? nonEmptyText(wedding.subdomain) ?? '';
}

export function weddingShownName(wedding: Wedding): string {
  return firstText(wedding.name, wedding.title) ?? 'Wedding';
}

export function weddingSubline(wedding: Wedding): string {
  return nonEmptyText(wedding.subdomain) ?? weddingRowKey(wedding);
}

/** The identifier the sidecar selects by, kept with its JSON type. */
export function weddingIdOf(wedding: Wedding): WeddingId {
  const id = idValue(wedding.id) ?? idValue(wedding.wedding_id);
  if (id === undefined) throw new Error('Wedding is missing an id');
  return id;
}

/** The wedding the sidecar says it chose, else the one sent. */
export function chosenWeddingId(answer: unknown, sentId: WeddingId): WeddingId {
  return idValue(isRecord(answer) ? answer.wedding_id : undefined) ?? sentId;
}

export function weddingNameToStore(wedding: Wedding, chosenId: WeddingId): string {
  return firstText(wedding.name, wedding.title, wedding.subdomain) ?? String(chosenId);
}

export function weddingSelectPath(id: WeddingId): string {
  return `/api/weddings/select?wedding_id=${encodeURIComponent(String(id))}`;
}

/** The cached session once a wedding is chosen. */
export function sessionAfterChoice(previous: Session | undefined, weddingId: WeddingId): Session {
  return { ...(previous ?? {}), authenticated: true, wedding_id: weddingId };
}
