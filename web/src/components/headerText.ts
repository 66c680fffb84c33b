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

// The sidecar sends ISO dates. The platform's parser would also turn free
// text such as "Summer 2027" into some day, so only ISO texts are formatted.
const isoDate = /^(\d{4})-(\d{2})-(\d{2})(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;

/** The date alone in the user's locale; a text that is no date is shown as given. */
export function formatWeddingDate(text: string): string {
  const parts = isoDate.exec(text.trim());
  const date = new Date(text.trim());
  if (!parts || Number.isNaN(date.getTime())) return text;
  if (parts[0].length > 10) return date.toLocaleDateString();
  // A date alone reads as UTC midnight: keep its calendar day west of
  // Greenwich too, and refuse days the month does not have.
  if (date.getUTCDate() !== Number(parts[3])) return text;
  return date.toLocaleDateString(undefined, { timeZone: 'UTC' });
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
