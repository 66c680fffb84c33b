import { describe, expect, it } from 'vitest';
import { avatarLetter } from './avatarLetter';

describe('avatarLetter', () => {
  it.each([
    ['ana & tom', 'A'],
    ['  élodie', 'É'],
    ['   ', 'W'],
    ['', 'W'],
  ])('gives %j the avatar letter %s', (name, letter) => {
    expect(avatarLetter(name)).toBe(letter);
  });
});
