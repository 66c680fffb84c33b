// The people page's reading of person records and its naming request.

export interface Person {
  id: string | number;
  name?: string | null;
  person_tag?: string | null;
  photo_count?: number;
}

export interface PeopleAnswer {
  people?: Person[];
}

/** The answer of a clustering run; shown whole, two counts read when numeric. */
export type ClusterResult = Record<string, unknown>;

export function personInitial(person: Person): string {
  const source = person.name || person.person_tag || '?';
  return Array.from(source)[0].toUpperCase();
}

// The id goes into the path as the sidecar gave it; only the name is encoded.
export function personNamePath(id: string | number, name: string): string {
  return `/api/people/${id}/name?name=${encodeURIComponent(name.trim())}`;
}
