import { describe, expect, it } from 'vitest';
import {
  chosenWeddingId,
  sessionAfterChoice,
  weddingIdOf,
  weddingNameToStore,
  weddingRowKey,
  weddingSelectPath,
  weddingShownName,
  weddingSubline,
  weddingsOf,
  type Wedding,
} from './weddingRows';

describe('wedding row values', () => {
  // entry, identity, shown name, subline, stored name (for a choice with the entry's id)
  const rows: [Wedding, string, string, string][] = [
    [{ id: 7, wedding_id: 'w-7', name: 'Ana & Tom', title: 'T', subdomain: 'ana-tom' }, '7', 'Ana & Tom', 'ana-tom'],
    [{ wedding_id: 'w-8', title: 'Lake party' }, 'w-8', 'Lake party', 'w-8'],
    [{ id: 0, name: '' }, '0', 'Wedding', '0'],
    [{ subdomain: 'only-sub' }, 'only-sub', 'Wedding', 'only-sub'],
    [{}, '', 'Wedding', ''],
    [{ id: 'x', name: '   ' }, 'x', '   ', 'x'],
    // Fields of the wrong type count as missing.
    [{ id: 12, name: 2026, title: 'Garden' }, '12', 'Garden', '12'],
    [{ id: { n: 1 }, wedding_id: 9, name: { first: 'A' }, subdomain: 5 }, '9', 'Wedding', '9'],
    [{ id: true, subdomain: ['s'], title: null }, '', 'Wedding', ''],
  ];

  it.each(rows)('reads %j', (entry, identity, shown, subline) => {
    expect(weddingRowKey(entry)).toBe(identity);
    expect(weddingShownName(entry)).toBe(shown);
    expect(weddingSubline(entry)).toBe(subline);
  });

  it('takes the id with its JSON type, id before wedding_id', () => {
    expect(weddingIdOf({ id: 7, wedding_id: 'w-7' })).toBe(7);
    expect(weddingIdOf({ wedding_id: 'w-8' })).toBe('w-8');
    expect(weddingIdOf({ id: 0 })).toBe(0);
  });

  it.each([{ subdomain: 'only-sub' }, { id: null, wedding_id: '' }, {}, { id: { n: 1 }, wedding_id: true }])('refuses %j without an id', (entry) => {
    expect(() => weddingIdOf(entry)).toThrow('Wedding is missing an id');
  });

  it.each([
    [{ id: 1, name: 'Ana & Tom', title: 'T', subdomain: 's' }, 'Ana & Tom'],
    [{ id: 1, title: 'T', subdomain: 's' }, 'T'],
    [{ id: 1, subdomain: 's' }, 's'],
    [{ id: 1 }, '42'],
    [{ id: 1, name: 7, title: ['T'], subdomain: 's' }, 's'],
  ])('stores the name of %j', (entry, stored) => {
    expect(weddingNameToStore(entry, 42)).toBe(stored);
  });

  it('lists only the object entries of the answer', () => {
    expect(weddingsOf({ weddings: [null, { id: 1 }, 'w', 3, { name: 'b' }] })).toEqual([{ id: 1 }, { name: 'b' }]);
    for (const answer of [null, [], { weddings: null }, { weddings: { id: 1 } }]) expect(weddingsOf(answer)).toEqual([]);
  });

  it.each([
    [{ wedding_id: 17 }, 17],
    [{ wedding_id: '17' }, '17'],
    [{ wedding_id: null }, 'sent'],
    [{ wedding_id: { id: 1 } }, 'sent'],
    [{}, 'sent'],
    ['ok', 'sent'],
    [null, 'sent'],
  ])('takes the chosen wedding from the answer %j when it is an id', (answer, chosen) => {
    expect(chosenWeddingId(answer, 'sent')).toBe(chosen);
  });

  it('encodes the id in the select query', () => {
    expect(weddingSelectPath('a b&c')).toBe('/api/weddings/select?wedding_id=a%20b%26c');
    expect(weddingSelectPath(12)).toBe('/api/weddings/select?wedding_id=12');
  });

  it('marks the session signed in on the chosen wedding, keeping other fields', () => {
    expect(sessionAfterChoice(undefined, 5)).toEqual({ authenticated: true, wedding_id: 5 });
    expect(sessionAfterChoice({ authenticated: false, wedding_id: 1, extra: 'x' }, 'w2')).toEqual({
      authenticated: true,
      wedding_id: 'w2',
      extra: 'x',
    });
  });
});
