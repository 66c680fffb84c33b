import { act, fireEvent, render, screen } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, useLocation, useNavigationType } from 'react-router-dom';
import { routerFuture } from './routerFuture';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiRequest, waitForBackend } from '../api/client';
import type { Session } from '../api/types';
import { useJobPolling } from '../jobs/useJobPolling';
import { useSessionStore } from '../stores/session';
import { SessionGate } from './SessionGate';

const galleryMounts = vi.hoisted(() => ({ count: 0 }));

vi.mock('../api/client', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../api/client')>()),
  waitForBackend: vi.fn(),
  apiRequest: vi.fn(),
}));
vi.mock('../jobs/useJobPolling', () => ({ useJobPolling: vi.fn() }));
vi.mock('../pages/LoginPage', () => ({ LoginPage: () => 'screen:login' }));
vi.mock('../pages/WeddingsPage', () => ({ WeddingsPage: () => 'screen:weddings' }));
vi.mock('../pages/GalleryPage', async () => {
  const { useEffect } = await import('react');
  return {
    GalleryPage: () => {
      useEffect(() => {
        galleryMounts.count += 1;
      }, []);
      return 'screen:gallery';
    },
  };
});
vi.mock('../pages/SettingsPage', () => ({ SettingsPage: () => 'screen:settings' }));
vi.mock('../pages/ShortlistPage', () => ({ ShortlistPage: () => 'screen:shortlist' }));
vi.mock('../pages/PeoplePage', () => ({ PeoplePage: () => 'screen:people' }));
vi.mock('../pages/ScenesPage', () => ({ ScenesPage: () => 'screen:clusters' }));
vi.mock('../components/AppHeader', () => ({ AppHeader: () => 'app-header ' }));
vi.mock('../components/WeddingHeader', () => ({ WeddingHeader: () => 'wedding-header ' }));
vi.mock('../components/JobTray', () => ({ JobTray: () => null }));
vi.mock('../components/SyncProgressDock', () => ({ SyncProgressDock: () => null }));

const seen = { path: '', navigation: '' };
function LocationProbe() {
  seen.path = useLocation().pathname;
  seen.navigation = useNavigationType();
  return null;
}

function renderGate(path: string) {
  const client = new QueryClient();
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[path]} future={routerFuture}>
        <SessionGate />
        <LocationProbe />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return client;
}

const screenText = () => document.body.textContent?.match(/screen:(\w+)/)?.[1] ?? null;

beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(waitForBackend).mockResolvedValue(undefined);
  useSessionStore.setState({ weddingId: null, weddingName: null });
  galleryMounts.count = 0;
});

afterEach(() => {
  vi.useRealTimers();
});

const out: Session = { authenticated: false };
const inNoWedding: Session = { authenticated: true, wedding_id: '' };
const inWedding: Session = { authenticated: true, wedding_id: 7 };

describe('SessionGate routes', () => {
  it.each([
    // path, session, stored wedding, shown screen, final path, replaced?
    ['/login', out, null, 'login', '/login', false],
    ['/login', inWedding, 'w1', 'login', '/login', false],
    ['/weddings', out, null, 'login', '/login', true],
    ['/weddings', inNoWedding, null, 'weddings', '/weddings', false],
    ['/weddings', inWedding, null, 'weddings', '/weddings', false],
    ['/gallery', out, 'w1', 'login', '/login', true],
    ['/gallery', inNoWedding, null, 'weddings', '/weddings', true],
    ['/settings', inNoWedding, 'w1', 'settings', '/settings', false],
    ['/', inWedding, null, 'gallery', '/', false],
    ['/no/such/screen', inWedding, null, 'gallery', '/no/such/screen', false],
    ['/sync', inWedding, null, 'settings', '/settings', true],
    ['/shortlist', inWedding, null, 'shortlist', '/shortlist', false],
    ['/people', inWedding, null, 'people', '/people', false],
    ['/clusters', inWedding, null, 'clusters', '/clusters', false],
  ] as const)('%s with %j, stored %j → %s at %s', async (path, session, stored, shown, finalPath, replaced) => {
    useSessionStore.setState({ weddingId: stored });
    vi.mocked(apiRequest).mockResolvedValue(session);
    renderGate(path);
    await screen.findByText(new RegExp(`screen:${shown}`));
    expect(seen.path).toBe(finalPath);
    expect(seen.navigation).toBe(replaced ? 'REPLACE' : 'POP');
    expect(vi.mocked(apiRequest)).toHaveBeenCalledWith('/api/auth/session');
  });

  it('runs job polling under the layout and rebuilds the screen when the stored wedding changes', async () => {
    useSessionStore.setState({ weddingId: 'w1' });
    vi.mocked(apiRequest).mockResolvedValue(inWedding);
    renderGate('/gallery');
    await screen.findByText(/screen:gallery/);
    expect(useJobPolling).toHaveBeenCalled();
    expect(galleryMounts.count).toBe(1);

    act(() => useSessionStore.setState({ weddingId: 'w1' }));
    expect(galleryMounts.count).toBe(1);
    act(() => useSessionStore.setState({ weddingId: 'w2' }));
    expect(galleryMounts.count).toBe(2);
    expect(screen.getByText(/wedding-header/)).toBeInTheDocument();
  });
});

describe('SessionGate wait and failure', () => {
  it('shows an error answer after one attempt; Retry fetches again and routes', async () => {
    vi.mocked(apiRequest).mockRejectedValueOnce(new Error('Service unavailable'));
    renderGate('/gallery');
    await screen.findByText('Service unavailable');
    expect(apiRequest).toHaveBeenCalledTimes(1);
    expect(screenText()).toBeNull();

    vi.mocked(apiRequest).mockResolvedValueOnce(out);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText(/screen:login/);
    expect(seen.path).toBe('/login');
  });

  it('counts through the retries of a starting sidecar and then fails', async () => {
    vi.useFakeTimers();
    const startingText = 'Backend is starting… Please wait a moment and try again.';
    // Each readiness wait gives up after 20 s here; attempts run at 0–20, 24–44 and 48–68 s.
    vi.mocked(waitForBackend).mockImplementation(
      () => new Promise((_, reject) => setTimeout(() => reject(new Error(startingText)), 20_000)),
    );
    renderGate('/');
    const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
    const shown = (text: string) => expect(screen.getByRole('status')).toHaveTextContent(text);

    shown('Starting Dovra backend…');
    await advance(7_000);
    shown('Starting Dovra backend…');
    await advance(1_000);
    shown('First launch may take a minute while the backend prepares…');
    await advance(37_000);
    shown('Still starting… On first launch this can take up to 4 minutes.');
    expect(waitForBackend).toHaveBeenCalledTimes(2);
    await advance(22_000);
    expect(waitForBackend).toHaveBeenCalledTimes(3);
    shown('Still starting…');
    await advance(1_000);
    expect(screen.getByRole('alert')).toHaveTextContent(startingText);
    expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument();
    expect(apiRequest).not.toHaveBeenCalled();

    // Retry starts a new fetch and the count starts over.
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await advance(0);
    shown('Starting Dovra backend…');
    expect(waitForBackend).toHaveBeenCalledTimes(4);
  });
});
