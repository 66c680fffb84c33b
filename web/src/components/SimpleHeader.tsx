import { LogOut } from 'lucide-react';
import { BrandLink, headerBarClass, headerRowClass } from './BrandLink';
import { joinClasses } from './classes';

export interface SimpleHeaderProps {
  showSignOut?: boolean;
  onSignOut?: () => void;
  className?: string;
}

/** The header of the wedding choice: the logo and, when asked for, "Sign out". */
export function SimpleHeader({ showSignOut = false, onSignOut, className }: SimpleHeaderProps) {
  return (
    <header className={joinClasses(headerBarClass, className)}>
      <div className={headerRowClass}>
        <BrandLink to="/login" />
        {showSignOut && onSignOut && (
          <button
            type="button"
            onClick={onSignOut}
            className="flex items-center gap-2 rounded-md px-3 py-2 text-sm font-medium text-[#4b5563] transition-colors hover:text-[#db2777]"
          >
            <LogOut className="h-4 w-4" />
            Sign out
          </button>
        )}
      </div>
    </header>
  );
}
