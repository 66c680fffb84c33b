import { avatarLetter } from './avatarLetter';

/** A round badge with the first letter of the wedding's name. */
export function WeddingAvatar({ name }: { name: string }) {
  return (
    <div
      aria-hidden="true"
      className="flex h-11 w-11 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-[#fce7f3] to-[#f3e8ff] text-lg font-semibold text-[#db2777]"
    >
      {avatarLetter(name)}
    </div>
  );
}
