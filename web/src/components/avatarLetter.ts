// The letter of a wedding's round badge.

/** The first letter of the trimmed name in capitals, "W" for a blank name. */
export function avatarLetter(name: string): string {
  const first = Array.from(name.trim())[0];
  return first === undefined ? 'W' : first.toUpperCase();
}
