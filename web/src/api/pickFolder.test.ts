import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeInternals, BridgeWindow } from '../bridge/globals';
import { pickFolder } from './folderPicker';
import { answer, refused, stubFetch } from '../test/networkDoubles';

const bridgeWindow = window as unknown as BridgeWindow;

function sidecarBodies(fetchMock: ReturnType<typeof stubFetch>) {
  return fetchMock.mock.calls.map(([url, init]) => [new URL(String(url)).pathname, init?.method, init?.body]);
}

describe('pickFolder inside the host', () => {
  const invoke = vi.fn<BridgeInternals['invoke']>();
  beforeEach(() => {
    invoke.mockReset();
    bridgeWindow.__DOVRA_INTERNALS__ = { invoke };
  });
  afterEach(() => {
    delete bridgeWindow.__DOVRA_INTERNALS__;
    vi.unstubAllGlobals();
  });

  it('opens the native folder dialog and returns its answer as received', async () => {
    const fetchMock = stubFetch(() => answer(200, { success: true, path: '/wrong' }));
    invoke.mockResolvedValue(' /home/mira/Weddings ');
    expect(await pickFolder('  /home/mira  ', 'Choose sync folder')).toBe(' /home/mira/Weddings ');
    expect(invoke).toHaveBeenCalledWith('plugin:dialog|open', {
      options: { directory: true, multiple: false, title: 'Choose sync folder', defaultPath: '/home/mira' },
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('leaves out an empty start folder and names the export folder by default', async () => {
    stubFetch(() => answer(200, {}));
    invoke.mockResolvedValue('/x');
    await pickFolder('   ');
    await pickFolder();
    for (const [, args] of invoke.mock.calls) {
      expect(args).toStrictEqual({ options: { directory: true, multiple: false, title: 'Choose export folder' } });
    }
  });

  it.each([null, '', '   ', ['/a']])('treats the answer %j as a cancel without asking the sidecar', async (cancelled) => {
    const fetchMock = stubFetch(() => answer(200, { success: true, path: '/from-sidecar' }));
    invoke.mockResolvedValue(cancelled);
    expect(await pickFolder('/start')).toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('falls back to the sidecar when the bridge refuses the command', async () => {
    const fetchMock = stubFetch(() => answer(200, { success: true, path: '/from-sidecar' }));
    invoke.mockRejectedValue('Command plugin:dialog|open not allowed by ACL');
    expect(await pickFolder(' /start ')).toBe('/from-sidecar');
    expect(sidecarBodies(fetchMock)).toEqual([['/api/pick-folder', 'POST', '{"initial_dir":"/start"}']]);
  });
});

describe('pickFolder in a plain browser', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('asks the sidecar, sending a blank start folder as null', async () => {
    const fetchMock = stubFetch(() => answer(200, { success: true, path: '/chosen' }));
    expect(await pickFolder('   ')).toBe('/chosen');
    expect(sidecarBodies(fetchMock)).toEqual([['/api/pick-folder', 'POST', '{"initial_dir":null}']]);
  });

  it.each([
    ['success false', () => answer(200, { success: false, path: '/x' })],
    ['success absent', () => answer(200, { path: '/x' })],
    ['an empty path', () => answer(200, { success: true, path: '' })],
    ['a blank path', () => answer(200, { success: true, path: '  ' })],
    ['no path', () => answer(200, { success: true })],
    ['an error answer', () => answer(500, { detail: 'dialog failed' })],
  ])('returns null for %s', async (_case, reply) => {
    stubFetch(reply);
    expect(await pickFolder('/start')).toBeNull();
  });

  it('returns null when the sidecar cannot be reached', async () => {
    vi.useFakeTimers();
    try {
      stubFetch(refused);
      const picked = pickFolder();
      await vi.runAllTimersAsync();
      expect(await picked).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
