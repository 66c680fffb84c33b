import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeInternals, BridgeWindow } from '../bridge/globals';
import { useSessionStore } from '../stores/session';
import { answer, stubFetch } from '../test/networkDoubles';
import { SettingsPage } from './SettingsPage';

const bridgeWindow = window as unknown as BridgeWindow;

/** A sidecar that keeps the configuration it is given and can refuse direction saves. */
function stubConfigSidecar(
  initial: Record<string, unknown>,
  {
    refuseDirection = false,
    failReloadAfterSave = false,
    pickFolder,
  }: { refuseDirection?: boolean; failReloadAfterSave?: boolean; pickFolder?: () => Promise<Response> } = {},
) {
  let config = { ...initial };
  const puts: string[] = [];
  const fetchMock = stubFetch((path, init) => {
    if (path === '/api/pick-folder' && pickFolder) return pickFolder();
    if (path !== '/api/sync/config') return answer(404, { detail: 'Not found' });
    if (failReloadAfterSave && puts.length > 0 && init?.method !== 'PUT') {
      return answer(503, { detail: 'Configuration unavailable' });
    }
    if (init?.method === 'PUT') {
      const body = String(init.body);
      puts.push(body);
      const next = JSON.parse(body);
      if (refuseDirection && next.sync_direction !== config.sync_direction) {
        return answer(400, { detail: 'Sync type cannot change now' });
      }
      config = { ...config, ...next };
      return answer(200, config);
    }
    return answer(200, config);
  });
  return { fetchMock, puts };
}

function renderPage() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <SettingsPage />
    </QueryClientProvider>,
  );
}

describe('SettingsPage', () => {
  beforeEach(() => useSessionStore.setState({ weddingId: 'w1', weddingName: 'Ana & Tom' }));
  afterEach(() => {
    delete bridgeWindow.__DOVRA_INTERNALS__;
    vi.unstubAllGlobals();
  });

  it('saves a typed folder, then follows the saved values and unlocks the sync type', async () => {
    const { puts } = stubConfigSidecar({});
    const user = userEvent.setup();
    renderPage();
    const folder = await screen.findByLabelText('Sync folder');
    await waitFor(() => expect(folder).toBeEnabled());
    const syncType = screen.getByLabelText('Sync type');
    const saveButton = screen.getByRole('button', { name: 'Save settings' });
    expect(syncType).toBeDisabled();
    expect(saveButton).toBeDisabled();
    expect(screen.getByText('Save a sync folder before choosing sync type.')).toBeInTheDocument();

    await user.type(folder, '  /photos/ana  ');
    expect(screen.getByText('Unsaved changes — click Save settings.')).toBeInTheDocument();
    await user.click(saveButton);

    await waitFor(() => expect(syncType).toBeEnabled());
    expect(puts).toEqual(['{"sync_enabled":true,"sync_folder_path":"/photos/ana","sync_direction":"both"}']);
    expect(folder).toHaveValue('/photos/ana');
    expect(screen.queryByText('Unsaved changes — click Save settings.')).not.toBeInTheDocument();
    expect(screen.queryByText('Save a sync folder before choosing sync type.')).not.toBeInTheDocument();
  });

  it('keeps a refused sync type chosen, shows the error and lets Save settings send it', async () => {
    const { puts } = stubConfigSidecar({ sync_folder_path: ' /photos ', sync_direction: 'both' }, { refuseDirection: true });
    const user = userEvent.setup();
    renderPage();
    const folder = screen.getByLabelText('Sync folder');
    await waitFor(() => expect(folder).toHaveValue(' /photos '));
    expect(screen.getByRole('button', { name: 'Save settings' })).toBeDisabled();

    await user.selectOptions(screen.getByLabelText('Sync type'), 'up');
    expect(await screen.findByText('Sync type cannot change now')).toBeInTheDocument();
    expect(screen.getByText('Send local folder files to Harvenne')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Save settings' })).toBeEnabled();
    expect(folder).toHaveValue(' /photos ');
    expect(puts).toEqual(['{"sync_enabled":true,"sync_folder_path":"/photos","sync_direction":"up"}']);
  });

  it('reports a reload that fails after a save', async () => {
    stubConfigSidecar({ sync_folder_path: '/old' }, { failReloadAfterSave: true });
    const user = userEvent.setup();
    renderPage();
    const folder = screen.getByLabelText('Sync folder');
    await waitFor(() => expect(folder).toHaveValue('/old'));
    await user.clear(folder);
    await user.type(folder, '/new');
    await user.click(screen.getByRole('button', { name: 'Save settings' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Configuration unavailable');
  });

  it('Browse saves the native dialog path as received; a cancelled dialog changes nothing', async () => {
    const { fetchMock, puts } = stubConfigSidecar({ sync_folder_path: '/old' });
    const invoke = vi.fn<BridgeInternals['invoke']>().mockResolvedValueOnce(null).mockResolvedValueOnce('/new folder ');
    bridgeWindow.__DOVRA_INTERNALS__ = { invoke };
    const user = userEvent.setup();
    renderPage();
    const folder = screen.getByLabelText('Sync folder');
    await waitFor(() => expect(folder).toHaveValue('/old'));
    const browse = screen.getByRole('button', { name: 'Browse' });

    await user.click(browse);
    await waitFor(() => expect(invoke).toHaveBeenCalledTimes(1));
    expect(folder).toHaveValue('/old');
    expect(puts).toEqual([]);
    expect(fetchMock.mock.calls.every(([url]) => !String(url).includes('pick-folder'))).toBe(true);

    await user.click(browse);
    await waitFor(() => expect(folder).toHaveValue('/new folder '));
    expect(invoke.mock.calls[1][1]).toStrictEqual({
      options: { directory: true, multiple: false, title: 'Choose sync folder', defaultPath: '/old' },
    });
    expect(puts).toEqual(['{"sync_enabled":true,"sync_folder_path":"/new folder ","sync_direction":"both"}']);
  });

  it('Browse saves the sync type chosen while the folder dialog was open', async () => {
    let pick: (reply: Response) => void = () => {};
    const { puts } = stubConfigSidecar(
      { sync_folder_path: '/old', sync_direction: 'both' },
      { pickFolder: () => new Promise((resolve) => (pick = resolve)) },
    );
    const user = userEvent.setup();
    renderPage();
    const folder = screen.getByLabelText('Sync folder');
    await waitFor(() => expect(folder).toHaveValue('/old'));
    const syncType = screen.getByLabelText('Sync type');
    await waitFor(() => expect(syncType).toBeEnabled());

    await user.click(screen.getByRole('button', { name: 'Browse' }));
    await user.selectOptions(syncType, 'down');
    await waitFor(() => expect(puts).toHaveLength(1));
    await waitFor(() => expect(syncType).toBeEnabled());

    pick(answer(200, { success: true, path: '/new' }));
    await waitFor(() => expect(puts).toHaveLength(2));
    expect(JSON.parse(puts[1])).toEqual({ sync_enabled: true, sync_folder_path: '/new', sync_direction: 'down' });
    await waitFor(() => expect(folder).toHaveValue('/new'));
    expect(syncType).toHaveValue('down');
  });
});
