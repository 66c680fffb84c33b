import { describe, expect, it } from 'vitest';
import { isSignedIn, isWeddingKnown, mainRegionKey, shouldRetrySession } from './sessionRules';

const starting = new Error('Backend is starting… Please wait a moment and try again.');
const unreachable = new Error('Cannot reach Dovra backend. It may still be starting — wait a moment and try again.');
const refused = new Error('Request failed (500)');

describe('shouldRetrySession', () => {
  it.each([
    [0, starting, true],
    [1, unreachable, true],
    [2, starting, false],
    [0, refused, false],
  ])('after %d earlier failures, %s → %s', (before, error, expected) => {
    expect(shouldRetrySession(before, error)).toBe(expected);
  });
});

describe('signed in and wedding known', () => {
  it.each([
    [{ authenticated: true, wedding_id: 5 }, null, true, true],
    [{ authenticated: true, wedding_id: '' }, null, true, false],
    [{ authenticated: true, wedding_id: null }, 'w1', true, true],
    [{ authenticated: true }, 0, true, true],
    [{ authenticated: 1 as unknown as boolean, wedding_id: 'w' }, null, true, true],
    [{ authenticated: false, wedding_id: 'w' }, 'w', false, true],
    [undefined, null, false, false],
  ])('session %j, stored %j', (session, stored, signedIn, known) => {
    expect(isSignedIn(session)).toBe(signedIn);
    expect(isWeddingKnown(session, stored)).toBe(known);
  });
});

describe('mainRegionKey', () => {
  it('is "none" without a wedding and tells a number from the same text', () => {
    expect(mainRegionKey(null)).toBe('none');
    expect(mainRegionKey(1)).not.toBe(mainRegionKey('1'));
    expect(mainRegionKey('none')).not.toBe('none');
  });
});
