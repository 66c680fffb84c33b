import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BridgeWindow } from '../bridge/globals';
import { isInsideHost } from './folderPicker';

const bridgeWindow = window as unknown as BridgeWindow;

describe('isInsideHost', () => {
  afterEach(() => {
    delete bridgeWindow.__DOVRA_INTERNALS__;
    delete bridgeWindow.__DOVRA__;
    vi.unstubAllGlobals();
  });

  it('is false in a plain browser', () => {
    expect(isInsideHost()).toBe(false);
  });

  it('is true under the internal bridge global', () => {
    bridgeWindow.__DOVRA_INTERNALS__ = { invoke: vi.fn() };
    expect(isInsideHost()).toBe(true);
  });

  it('is true under the public bridge global', () => {
    bridgeWindow.__DOVRA__ = {};
    expect(isInsideHost()).toBe(true);
  });

  it('is false without a window', () => {
    vi.stubGlobal('window', undefined);
    expect(isInsideHost()).toBe(false);
  });
});
