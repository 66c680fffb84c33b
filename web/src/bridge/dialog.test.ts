import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { BridgeInternals, BridgeWindow } from './globals';
import { ask, confirm, message, open, save } from './dialog';

const bridgeWindow = window as unknown as BridgeWindow;

describe('dialog page module', () => {
  let invoke: Mock<BridgeInternals['invoke']>;

  beforeEach(() => {
    invoke = vi.fn<BridgeInternals['invoke']>();
    bridgeWindow.__DOVRA_INTERNALS__ = { invoke };
  });
  afterEach(() => {
    delete bridgeWindow.__DOVRA_INTERNALS__;
  });

  it('sends open and save with their options under `options`', async () => {
    invoke.mockResolvedValueOnce('/home/anna/Weddings').mockResolvedValueOnce(null);
    const folder = await open({ directory: true, multiple: false, title: 'Choose export folder', defaultPath: '/home/anna' });
    const file = await save({ title: 'Save as' });
    expect(folder).toBe('/home/anna/Weddings');
    expect(file).toBeNull();
    expect(invoke.mock.calls).toEqual([
      ['plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Choose export folder', defaultPath: '/home/anna' } }],
      ['plugin:dialog|save', { options: { title: 'Save as' } }],
    ]);
  });

  it.each([
    ['message', () => message('Saved', 'Dovra'), { message: 'Saved', title: 'Dovra', buttons: 'Ok' }],
    ['ask', () => ask('Start over?', { kind: 'warning' }), { message: 'Start over?', kind: 'warning', buttons: 'YesNo' }],
    ['confirm', () => confirm('Delete?'), { message: 'Delete?', buttons: 'OkCancel' }],
    [
      'confirm with own labels',
      () => confirm('Delete?', { okLabel: 'Delete', cancelLabel: 'Keep' }),
      { message: 'Delete?', buttons: { ok: 'Delete', cancel: 'Keep' } },
    ],
  ])('sends %s through plugin:dialog|message', async (_name, call, args) => {
    invoke.mockResolvedValue(true);
    await call();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][0]).toBe('plugin:dialog|message');
    expect(invoke.mock.calls[0][1]).toStrictEqual(args);
  });

  it('answers ask and confirm with true only for an affirmative answer', async () => {
    invoke.mockResolvedValueOnce(true).mockResolvedValueOnce(false).mockResolvedValueOnce(null);
    expect(await ask('a')).toBe(true);
    expect(await confirm('b')).toBe(false);
    expect(await confirm('c')).toBe(false);
  });

  it('fails with the host error text as an Error', async () => {
    invoke.mockRejectedValue('Command plugin:dialog|open not allowed by ACL');
    await expect(open({ directory: true })).rejects.toThrow(new Error('Command plugin:dialog|open not allowed by ACL'));
  });

  it('fails when the bridge is missing', async () => {
    delete bridgeWindow.__DOVRA_INTERNALS__;
    await expect(open()).rejects.toThrow('The desktop bridge is not available');
  });
});
