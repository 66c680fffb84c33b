import { describe, expect, it } from 'vitest';
import { cleanBaseUrl, loginBody, sessionAfterLogin } from './loginRules';

describe('sign-in rules', () => {
  it.each([
    ['  https://api.harvenne.test/  ', 'https://api.harvenne.test'],
    ['https://api.harvenne.test//', 'https://api.harvenne.test/'],
    ['https://api.harvenne.test', 'https://api.harvenne.test'],
    ['   ', ''],
    ['/', ''],
  ])('cleans %j to %j', (typed, stored) => {
    expect(cleanBaseUrl(typed)).toBe(stored);
  });

  it('sends email, password and base_url in that order, texts as typed', () => {
    expect(loginBody(' a@b ', '', '')).toBe('{"email":" a@b ","password":"","base_url":""}');
  });

  it('marks the cached session signed in and keeps its chosen wedding', () => {
    const user = { name: 'Mira' };
    expect(sessionAfterLogin(undefined, user, 'https://x')).toEqual({
      authenticated: true,
      user,
      base_url: 'https://x',
      wedding_id: null,
    });
    expect(sessionAfterLogin({ authenticated: false, wedding_id: 3, other: 1 }, user, 'https://x')).toEqual({
      authenticated: true,
      user,
      base_url: 'https://x',
      wedding_id: 3,
      other: 1,
    });
  });
});
