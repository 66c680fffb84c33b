// The people page's reading of person records and its naming request.
import { countOf, idText, idValue, listField, textOf } from '../../api/records';

export interface Person {
  /** Absent when the sidecar gave none that a path can hold: such a person cannot be named. */
  id?: string | number;
  name?: string | null;
  person_tag?: string | null;
  photo_count?: number;
}

export interface PeopleAnswer {
  people?: unknown;
}

/** The people of an answer: object entries only, each field by its type. */
export function peopleOf(answer: unknown): Person[] {
  return listField(answer, 'people').map((record) => ({
    id: idValue(record.id),
    name: textOf(record.name),
    person_tag: textOf(record.person_tag),
    photo_count: countOf(record.photo_count) ?? 0,
  }));
}

/** A person's id in its text form; undefined when there is none to name them by. */
export const personIdText = (person: Person): string | undefined => idText(person.id);

/** The answer of a clustering run; shown whole, two counts read when numeric. */
export type ClusterResult = Record<string, unknown>;

export function personInitial(person: Person): string {
  const source = person.name || person.person_tag || '?';
  return Array.from(source)[0].toUpperCase();
}

// The id is encoded too: an id holding "/", "?" or ".." must not lead the
// request to another path of the sidecar.
export function personNamePath(id: string | number, name: string): string {
  return `/api/people/${encodeURIComponent(String(id))}/name?name=${encodeURIComponent(name.trim())}`;
}
