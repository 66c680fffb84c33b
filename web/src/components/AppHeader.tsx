import { Heart, LayoutGrid, LogOut, Menu, Settings, X, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { NavLink, useLocation, useNavigate } from 'react-router-dom';
import { useSessionStore } from '../stores/session';
import { BrandLink, headerBarClass, headerRowClass } from './BrandLink';
import { joinClasses } from './classes';
import { displayNameOf, initialsOf } from './headerText';
import { useSignOut } from './useSignOut';

export interface NavRow {
  name: string;
  to: string;
  icon: LucideIcon;
}

export const navItems: readonly NavRow[] = [
  { name: 'Gallery', to: '/gallery', icon: LayoutGrid },
  { name: 'Shortlist', to: '/shortlist', icon: Heart },
];

export interface NavItemProps extends NavRow {
  onChoose?: () => void;
}

/** An in-page link that is active on its own path and every path below it. */
export function NavItem({ to, name, icon: Icon, onChoose }: NavItemProps) {
  return (
    <NavLink
      to={to}
      onClick={onChoose}
      className={({ isActive }) =>
        joinClasses(
          'flex items-center gap-2 rounded-md px-3 py-2 text-sm font-medium transition-colors',
          isActive ? 'text-[#db2777]' : 'text-[#4b5563] hover:text-[#db2777]',
        )
      }
    >
      <Icon className="h-4 w-4" />
      {name}
    </NavLink>
  );
}

const menuEntryClass =
  'flex w-full items-center gap-2 px-4 py-2 text-left text-sm text-[#374151] transition-colors hover:bg-[#f3f4f6]';

/** The application header: logo, navigation and the user menu. */
export function AppHeader() {
  const user = useSessionStore((state) => state.user);
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const signOut = useSignOut();
  const [menuOpen, setMenuOpen] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const menuArea = useRef<HTMLDivElement>(null);
  const displayName = displayNameOf(user);

  // Any change of path closes the narrow-screen panel, whatever caused it.
  useEffect(() => setPanelOpen(false), [pathname]);

  useEffect(() => {
    if (!menuOpen) return;
    const closeOutside = (event: MouseEvent) => {
      if (!menuArea.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [menuOpen]);

  function go(to: string) {
    setMenuOpen(false);
    navigate(to);
  }

  return (
    <header className={headerBarClass}>
      <div className={headerRowClass}>
        <BrandLink to="/gallery" />
        <nav aria-label="Main" className="hidden items-center gap-1 md:flex">
          {navItems.map((item) => (
            <NavItem key={item.to} {...item} />
          ))}
        </nav>
        <div className="flex items-center gap-2">
          <div ref={menuArea} className="relative">
            <button
              type="button"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((open) => !open)}
              className="flex items-center gap-2 rounded-lg p-1 transition-colors hover:bg-[#f3f4f6]"
            >
              <span className="flex h-8 w-8 items-center justify-center rounded-full bg-gradient-to-br from-[#f472b6] to-[#9333ea] text-sm font-semibold text-white">
                {initialsOf(displayName)}
              </span>
              <span className="hidden max-w-32 truncate text-sm font-medium text-[#374151] sm:block">{displayName}</span>
            </button>
            {menuOpen && (
              <div
                role="menu"
                className="absolute right-0 z-50 mt-2 w-52 overflow-hidden rounded-md border border-[#e5e7eb] bg-white py-1 shadow-lg"
              >
                <button type="button" role="menuitem" className={menuEntryClass} onClick={() => go('/weddings')}>
                  <Heart className="h-4 w-4" />
                  Switch wedding
                </button>
                <button type="button" role="menuitem" className={menuEntryClass} onClick={() => go('/settings')}>
                  <Settings className="h-4 w-4" />
                  Settings
                </button>
                <button
                  type="button"
                  role="menuitem"
                  className={menuEntryClass}
                  onClick={() => void signOut(() => setMenuOpen(false))}
                >
                  <LogOut className="h-4 w-4" />
                  Sign out
                </button>
              </div>
            )}
          </div>
          <button
            type="button"
            aria-label={panelOpen ? 'Close menu' : 'Open menu'}
            aria-expanded={panelOpen}
            onClick={() => setPanelOpen((open) => !open)}
            className="rounded-md p-1 text-[#4b5563] md:hidden"
          >
            {panelOpen ? <X className="h-6 w-6" /> : <Menu className="h-6 w-6" />}
          </button>
        </div>
      </div>
      {panelOpen && (
        <nav aria-label="Main" className="flex flex-col gap-1 border-t border-[#e5e7eb] bg-white px-4 py-2 md:hidden">
          {navItems.map((item) => (
            <NavItem key={item.to} {...item} onChoose={() => setPanelOpen(false)} />
          ))}
        </nav>
      )}
    </header>
  );
}
