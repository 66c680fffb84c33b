import { describe, expect, it } from 'vitest';
import { peopleOf, personIdText, personInitial, personNamePath } from './people';

describe('people rules', () => {
  it.each([
    [{ id: 1, name: 'mira', person_tag: 'person_1' }, 'M'],
    [{ id: 1, name: '', person_tag: 'person_2' }, 'P'],
    [{ id: 1 }, '?'],
    [{ id: 1, name: null, person_tag: '' }, '?'],
  ])('initial of %j is %s', (person, initial) => expect(personInitial(person)).toBe(initial));

  it('reads people field by field, skipping entries that are no objects', () => {
    const people = peopleOf({
      people: [
        null,
        { id: 3, name: 'Ana', person_tag: 'person_3', photo_count: 4 },
        7,
        { id: { n: 1 }, name: 12, person_tag: ['t'], photo_count: { n: 2 } },
        { name: null, photo_count: '5' },
      ],
    });
    expect(people).toEqual([
      { id: 3, name: 'Ana', person_tag: 'person_3', photo_count: 4 },
      { id: undefined, name: undefined, person_tag: undefined, photo_count: 0 },
      { id: undefined, name: undefined, person_tag: undefined, photo_count: 5 },
    ]);
    expect(people.map(personIdText)).toEqual(['3', undefined, undefined]);
    expect(people.map(personInitial)).toEqual(['A', '?', '?']);
    for (const answer of [null, 'x', { people: null }, { people: {} }]) expect(peopleOf(answer)).toEqual([]);
  });

  it('encodes the trimmed name and the id, so no id leads to another path', () => {
    expect(personNamePath('p/1', '  Ana & Luis O’Neil ')).toBe('/api/people/p%2F1/name?name=Ana%20%26%20Luis%20O%E2%80%99Neil');
    expect(personNamePath('../../auth/logout?x=', 'A')).toBe('/api/people/..%2F..%2Fauth%2Flogout%3Fx%3D/name?name=A');
    expect(personNamePath(42, "it's (me)!")).toBe("/api/people/42/name?name=it's%20(me)!");
  });
});
