import { describe, expect, it } from 'vitest';
import { displayNameOf, formatWeddingDate, initialsOf, statusPillClasses } from './headerText';

describe('user display name and initials', () => {
  it.each([
    [{ name: 'Mira Harvenne', email: 'mira@harvenne.test' }, 'Mira Harvenne'],
    [{ name: '', email: 'mira@harvenne.test' }, 'mira@harvenne.test'],
    [{ email: '' }, 'User'],
    [null, 'User'],
  ])('shows %j as %s', (user, shown) => {
    expect(displayNameOf(user)).toBe(shown);
  });

  it.each([
    ['Mira Anne Harvenne', 'MA'],
    ['mira@harvenne.test', 'M'],
    ['User', 'U'],
    ['  mira  harvenne', 'MH'],
    ['élodie', 'É'],
    ['', ''],
  ])('takes the initials of %j as %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe('wedding date', () => {
  it('shows a date-only text as that calendar day west of Greenwich too', () => {
    const zone = process.env.TZ;
    process.env.TZ = 'America/Los_Angeles';
    try {
      expect(formatWeddingDate('2026-06-14')).toBe(new Date(2026, 5, 14).toLocaleDateString());
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it('drops the time of a date-time text', () => {
    expect(formatWeddingDate('2026-06-14T15:30:00')).toBe(new Date(2026, 5, 14, 15, 30).toLocaleDateString());
  });

  it.each(['next summer', '', 'soon', 'Summer 2027', 'June 13, 2026', '2026-02-30', '2026-13-01'])('shows %j unchanged when it is no date', (text) => {
    expect(formatWeddingDate(text)).toBe(text);
  });
});

describe('plan status colours', () => {
  it.each([
    ['active', 'bg-[#dcfce7] text-[#15803d]'],
    ['ACTIVE', 'bg-[#dcfce7] text-[#15803d]'],
    ['Trial', 'bg-[#fef9c3] text-[#a16207]'],
    ['exPired', 'bg-[#fee2e2] text-[#b91c1c]'],
    ['cancelled', 'bg-[#e5e7eb] text-[#374151]'],
    ['past_due', 'bg-[#f3f4f6] text-[#374151]'],
    ['', 'bg-[#f3f4f6] text-[#374151]'],
  ])('colours %j', (status, classes) => {
    expect(statusPillClasses(status)).toBe(classes);
  });
});
