import { describe, expect, it } from 'vitest';
import { personInitial, personNamePath } from './people';

describe('people rules', () => {
  it.each([
    [{ id: 1, name: 'mira', person_tag: 'person_1' }, 'M'],
    [{ id: 1, name: '', person_tag: 'person_2' }, 'P'],
    [{ id: 1 }, '?'],
    [{ id: 1, name: null, person_tag: '' }, '?'],
  ])('initial of %j is %s', (person, initial) => expect(personInitial(person)).toBe(initial));

  it('encodes the trimmed name and leaves the id as given', () => {
    expect(personNamePath('p/1', '  Ana & Luis O’Neil ')).toBe('/api/people/p/1/name?name=Ana%20%26%20Luis%20O%E2%80%99Neil');
    expect(personNamePath(42, "it's (me)!")).toBe("/api/people/42/name?name=it's%20(me)!");
  });
});
