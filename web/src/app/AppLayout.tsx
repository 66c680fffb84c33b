import { Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { AppHeader } from '../components/AppHeader';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { JobTray } from '../components/JobTray';
import { SyncProgressDock } from '../components/SyncProgressDock';
import { WeddingHeader } from '../components/WeddingHeader';
import { useJobPolling } from '../jobs/useJobPolling';
import { GalleryPage } from '../pages/GalleryPage';
import { PeoplePage } from '../pages/PeoplePage';
import { ScenesPage } from '../pages/ScenesPage';
import { SettingsPage } from '../pages/SettingsPage';
import { ShortlistPage } from '../pages/ShortlistPage';
import { useSessionStore } from '../stores/session';
import { mainRegionKey } from './sessionRules';

/** The signed-in frame: headers, job overlays and the screen of the chosen wedding. */
export function AppLayout() {
  useJobPolling();
  const weddingId = useSessionStore((state) => state.weddingId);
  const { pathname } = useLocation();
  // Each part that draws sidecar data fails on its own; moving to another
  // screen starts that screen's part over.
  return (
    <div className="flex min-h-screen flex-col bg-paper">
      <AppHeader />
      <ErrorBoundary>
        <JobTray />
      </ErrorBoundary>
      <ErrorBoundary>
        <SyncProgressDock />
      </ErrorBoundary>
      <main key={mainRegionKey(weddingId)} className="mx-auto w-full max-w-7xl flex-1 px-4 py-6 sm:px-6 lg:px-8">
        <ErrorBoundary>
          <WeddingHeader />
        </ErrorBoundary>
        <ErrorBoundary resetKey={pathname}>
          <Routes>
            <Route path="gallery" element={<GalleryPage />} />
            <Route path="settings" element={<SettingsPage />} />
            <Route path="sync" element={<Navigate to="/settings" replace />} />
            <Route path="shortlist" element={<ShortlistPage />} />
            <Route path="people" element={<PeoplePage />} />
            <Route path="clusters" element={<ScenesPage />} />
            <Route path="*" element={<GalleryPage />} />
          </Routes>
        </ErrorBoundary>
      </main>
    </div>
  );
}
