import { describe, expect, it } from 'vitest';
import { readGeometry, revealScroll, rowsInView, tilePlace } from './gridWindow';

describe('readGeometry', () => {
  it.each<[string, string, ReturnType<typeof readGeometry>]>([
    ['198.5px 198.5px 198.5px', '4px', { columns: 3, pitch: 202.5, gap: 4 }],
    ['100px', 'normal', { columns: 1, pitch: 100, gap: 0 }],
    ['none', '0px', null],
    ['repeat(6, minmax(0, 1fr))', '2px', null],
    ['0px 0px', '2px', null],
  ])('%j with gap %j', (columns, gap, geometry) => {
    expect(readGeometry(columns, gap)).toEqual(geometry);
  });
});

describe('rowsInView', () => {
  const geometry = { columns: 6, pitch: 100, gap: 4 };
  it.each<[string, number, number, number, number, { first: number; end: number }]>([
    ['the rows touching the view, widened by the overscan', 50, 1000, 1400, 200, { first: 8, end: 16 }],
    ['a row cut at the top edge counts', 50, 1050, 1149, 0, { first: 10, end: 12 }],
    ['nothing before the first row', 50, 0, 800, 400, { first: 0, end: 12 }],
    ['nothing after the last row', 10, 900, 1700, 400, { first: 5, end: 10 }],
    ['a view below the grid draws nothing', 10, 5000, 5800, 400, { first: 10, end: 10 }],
    ['an empty grid', 0, 0, 800, 400, { first: 0, end: 0 }],
  ])('%s', (_name, rows, top, bottom, overscan, range) => {
    expect(rowsInView(geometry, rows, top, bottom, overscan)).toEqual(range);
  });
});

describe('tilePlace', () => {
  it('puts a tile at its row and column, a tile wide', () => {
    const geometry = { columns: 6, pitch: 100, gap: 4 };
    expect(tilePlace(geometry, 0)).toEqual({ top: 0, left: 0, size: 96 });
    expect(tilePlace(geometry, 15)).toEqual({ top: 200, left: 300, size: 96 });
  });
});

describe('revealScroll', () => {
  it.each<[string, number, number, number]>([
    ['a tile in view stays', 0, 96, 0],
    ['one cut at the bottom edge comes to the middle', 750, 846, 398],
    ['one cut at the top edge comes to the middle', -10, 86, -362],
    ['one far above comes to the middle', -5000, -4904, -5352],
  ])('%s', (_name, top, bottom, scroll) => {
    expect(revealScroll(top, bottom, 800)).toBe(scroll);
  });
});
