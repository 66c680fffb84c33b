import { Link } from 'react-router-dom';

/** The small logo and, from 640px, the product word, as a link. */
export function BrandLink({ to }: { to: string }) {
  return (
    <Link to={to} className="flex items-center gap-2">
      <img src="/brand/dovra-logo.png" alt="" aria-hidden="true" className="h-7 w-auto rounded-md" />
      <span className="hidden font-display text-2xl font-bold italic text-ink sm:inline">Dovra</span>
    </Link>
  );
}

/** The header bar that sticks to the top of the window above everything else. */
export const headerBarClass = 'sticky top-0 z-50 border-b border-[#e5e7eb] bg-white shadow-xs';

/** The header's centred row: 4rem high, up to 80rem wide. */
export const headerRowClass = 'mx-auto flex h-16 max-w-7xl items-center justify-between px-4 sm:px-6 lg:px-8';
