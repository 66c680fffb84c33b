import { describe, expect, it } from 'vitest';
import { failureText, lastSyncText, settingsView, type SettingsInputs } from './settingsState';

const saved: SettingsInputs = {
  folderText: '/photos',
  chosen: 'both',
  savedPath: '/photos',
  savedDirection: 'both',
  directionPending: false,
  saving: false,
  firstLoad: false,
};

describe('settings page states', () => {
  it('shows nothing to save while the fields match the saved values', () => {
    expect(settingsView({ ...saved, folderText: '  /photos ' })).toMatchObject({
      folderChanged: false,
      hasChanges: false,
      showUnsavedNote: false,
      canSave: false,
      typeDisabled: false,
      showNoFolderNote: false,
    });
  });

  it('with no saved folder: type locked, note shown; a typed folder can be saved', () => {
    const none = { ...saved, savedPath: '', folderText: '' };
    expect(settingsView(none)).toMatchObject({ canSave: false, typeDisabled: true, showNoFolderNote: true, showUnsavedNote: false });
    expect(settingsView({ ...none, folderText: ' /new ' })).toMatchObject({ canSave: true, showUnsavedNote: true, typeDisabled: true });
    expect(settingsView({ ...none, folderText: '   ' })).toMatchObject({ canSave: false, showUnsavedNote: false });
  });

  it('a changed sync type alone enables saving without the folder note', () => {
    expect(settingsView({ ...saved, chosen: 'up' })).toMatchObject({ hasChanges: true, canSave: true, showUnsavedNote: false });
  });

  it.each([
    [{ directionPending: true }],
    [{ saving: true }],
  ])('is busy and locks the sync type while saving (%j)', (flags) => {
    expect(settingsView({ ...saved, ...flags })).toMatchObject({ busy: true, typeDisabled: true });
  });

  it('locks the sync type during the first load', () => {
    expect(settingsView({ ...saved, firstLoad: true }).typeDisabled).toBe(true);
  });

  it('uses the failure message, else the fallback', () => {
    expect(failureText(new Error('Disk full'), 'Failed to save settings')).toBe('Disk full');
    expect(failureText(new Error(''), 'Failed to save settings')).toBe('Failed to save settings');
    expect(failureText('odd', 'Failed to save sync folder')).toBe('Failed to save sync folder');
  });
});

describe('last sync line', () => {
  it('writes the moment in the locale, nothing without one, the text itself when it is no date', () => {
    expect(lastSyncText('2026-06-14T15:30:00')).toBe(new Date(2026, 5, 14, 15, 30).toLocaleString());
    expect(lastSyncText(undefined)).toBe('');
    expect(lastSyncText(null)).toBe('');
    expect(lastSyncText('')).toBe('');
    expect(lastSyncText('yesterday')).toBe('yesterday');
    for (const odd of [{ at: 1 }, ['2026-06-14'], true]) expect(lastSyncText(odd)).toBe('');
  });
});
