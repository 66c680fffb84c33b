import { describe, expect, it } from 'vitest';
import { clampPercent, fieldId, joinClasses, mediaGridClass, mediaGridLayout } from './classes';

describe('joinClasses', () => {
  it.each([
    [['a', 'b'], 'a b'],
    [['a', '', 'b'], 'a b'],
    [['a', false, undefined, null, 'b'], 'a b'],
    [[' a ', '  ', 'b  c'], 'a b  c'],
    [[], ''],
    [[false, ''], ''],
  ] as const)('%j gives %j', (parts, expected) => {
    expect(joinClasses(...parts)).toBe(expected);
  });
});

describe('mediaGridClass', () => {
  it('has 3, 4, 5 and 6 columns by breakpoint and wider gaps from sm', () => {
    const classes = mediaGridClass().split(' ');
    expect(classes).toEqual(
      expect.arrayContaining(['grid', 'grid-cols-3', 'sm:grid-cols-4', 'md:grid-cols-5', 'lg:grid-cols-6', 'gap-0.5', 'sm:gap-1']),
    );
  });

  it('appends the caller classes that are set', () => {
    expect(mediaGridClass('mt-4', false)).toBe(`${mediaGridLayout} mt-4`);
  });
});

describe('clampPercent', () => {
  it.each([
    [-5, 0],
    [0, 0],
    [42.5, 42.5],
    [100, 100],
    [140, 100],
    [Number.NaN, 0],
    [Infinity, 100],
    [-Infinity, 0],
  ])('%d gives %d', (value, expected) => {
    expect(clampPercent(value)).toBe(expected);
  });
});

describe('fieldId', () => {
  it.each([
    [undefined, 'Sync folder', 'sync-folder'],
    [undefined, 'Export  \t folder', 'export-folder'],
    ['given', 'Sync folder', 'given'],
    [undefined, undefined, undefined],
    [undefined, '', undefined],
  ])('id %j, label %j gives %j', (id, label, expected) => {
    expect(fieldId(id, label)).toBe(expected);
  });
});
