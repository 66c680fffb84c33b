import { describe, expect, it } from 'vitest';
import { countOf, idText, idValue, listField, nonEmptyText, numberOf, recordsOf, sameId, textOf } from './records';

// Every JSON shape a field may arrive in, malformed ones included.
const values: [string, unknown][] = [
  ['a text', 'abc'],
  ['the empty text', ''],
  ['a numeric text', ' 42 '],
  ['a number', 17],
  ['zero', 0],
  ['a fraction', 2.5],
  ['NaN', Number.NaN],
  ['infinity', Number.POSITIVE_INFINITY],
  ['true', true],
  ['null', null],
  ['undefined', undefined],
  ['an object', { a: 1 }],
  ['a list', [1]],
];

const expected: Record<string, [unknown, unknown, unknown, unknown, unknown]> = {
  //               textOf     nonEmptyText  numberOf   countOf    idText
  'a text': ['abc', 'abc', undefined, undefined, 'abc'],
  'the empty text': ['', undefined, undefined, undefined, undefined],
  'a numeric text': [' 42 ', ' 42 ', undefined, 42, ' 42 '],
  'a number': [undefined, undefined, 17, 17, '17'],
  zero: [undefined, undefined, 0, 0, '0'],
  'a fraction': [undefined, undefined, 2.5, 2.5, '2.5'],
  NaN: [undefined, undefined, undefined, undefined, undefined],
  infinity: [undefined, undefined, undefined, undefined, undefined],
  true: [undefined, undefined, undefined, undefined, undefined],
  null: [undefined, undefined, undefined, undefined, undefined],
  undefined: [undefined, undefined, undefined, undefined, undefined],
  'an object': [undefined, undefined, undefined, undefined, undefined],
  'a list': [undefined, undefined, undefined, undefined, undefined],
};

describe('field readers', () => {
  it.each(values)('read %s', (name, value) => {
    expect([textOf(value), nonEmptyText(value), numberOf(value), countOf(value), idText(value)]).toEqual(expected[name]);
    // An id keeps its JSON type when it is one.
    expect(idValue(value)).toBe(idText(value) === undefined ? undefined : value);
  });
});

describe('identifiers', () => {
  it.each([
    [17, '17', true],
    ['17', 17, true],
    ['wed-1', 'wed-1', true],
    [17, 18, false],
    ['017', 17, false],
    [null, null, false],
    [undefined, undefined, false],
    ['', '', false],
    [{ id: 1 }, '[object Object]', false],
    [null, 'null', false],
  ])('%j and %j name one record: %s', (a, b, same) => {
    expect(sameId(a, b)).toBe(same);
  });
});

describe('lists of records', () => {
  it('keeps only the object entries, in order', () => {
    const first = { id: 1 };
    const second = { name: 'b' };
    expect(recordsOf([null, first, 3, 'x', [], undefined, true, second])).toEqual([first, second]);
  });

  it.each([
    ['null', null],
    ['a text', 'list'],
    ['an object', { 0: { id: 1 } }],
    ['a number', 3],
  ])('reads %s as no list', (_, value) => {
    expect(recordsOf(value)).toEqual([]);
    expect(listField({ weddings: value }, 'weddings')).toEqual([]);
  });

  it('reads a field of an answer of any shape', () => {
    expect(listField({ people: [{ id: 1 }, null] }, 'people')).toEqual([{ id: 1 }]);
    for (const answer of [null, 'text', 4, [{ people: [] }]]) expect(listField(answer, 'people')).toEqual([]);
  });
});
