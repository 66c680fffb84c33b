// Texts and colours of the application and wedding headers.
import type { User } from '../api/types';

/** The user's name, else the e-mail address, else "User". */
export function displayNameOf(user: User | null | undefined): string {
  if (typeof user?.name === 'string' && user.name !== '') return user.name;
  if (typeof user?.email === 'string' && user.email !== '') return user.email;
  return 'User';
}

/** First letters of the blank-separated pieces, in capitals, at most two. */
export function initialsOf(name: string): string {
  const letters = name
    .split(' ')
    .map((piece) => Array.from(piece)[0] ?? '')
    .join('')
    .toUpperCase();
  return Array.from(letters).slice(0, 2).join('');
}

// ISO date-only texts are read as UTC midnight; formatting them in UTC keeps
// the calendar day as written instead of the day before west of Greenwich.
const isoDateOnly = /^\d{4}(-\d{2}(-\d{2})?)?$/;

/** The date alone in the user's locale; a text that is no date is shown as given. */
export function formatWeddingDate(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return isoDateOnly.test(text.trim())
    ? date.toLocaleDateString(undefined, { timeZone: 'UTC' })
    : date.toLocaleDateString();
}

const pillColours: Record<string, string> = {
  active: 'bg-[#dcfce7] text-[#15803d]',
  trial: 'bg-[#fef9c3] text-[#a16207]',
  expired: 'bg-[#fee2e2] text-[#b91c1c]',
  cancelled: 'bg-[#e5e7eb] text-[#374151]',
};

/** Background and text colour of the plan status pill, by the status in lower case. */
export function statusPillClasses(status: string): string {
  return pillColours[String(status).toLowerCase()] ?? 'bg-[#f3f4f6] text-[#374151]';
}
