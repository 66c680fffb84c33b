// What the settings page derives from its own values and the saved configuration.
import type { SyncDirection } from '../../api/types';

export interface SettingsInputs {
  folderText: string;
  chosen: SyncDirection;
  savedPath: string;
  savedDirection: SyncDirection;
  directionPending: boolean;
  saving: boolean;
  firstLoad: boolean;
}

export interface SettingsView {
  folderChanged: boolean;
  hasChanges: boolean;
  busy: boolean;
  showUnsavedNote: boolean;
  canSave: boolean;
  typeDisabled: boolean;
  showNoFolderNote: boolean;
}

export function settingsView(input: SettingsInputs): SettingsView {
  const folder = input.folderText.trim();
  const folderChanged = folder !== input.savedPath;
  const hasChanges = folderChanged || input.chosen !== input.savedDirection;
  const busy = input.directionPending || input.saving;
  return {
    folderChanged,
    hasChanges,
    busy,
    showUnsavedNote: folderChanged && folder !== '',
    canSave: hasChanges && folder !== '',
    typeDisabled: input.firstLoad || busy || input.savedPath === '',
    showNoFolderNote: input.savedPath === '',
  };
}

/** The failure's own message, or the page's fallback when it carries none. */
export function failureText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : '';
  return message !== '' ? message : fallback;
}

/** The moment of the last sync in the user's locale; nothing when there was none. */
export function lastSyncText(value: unknown): string {
  // Only a text or a number can name a moment; anything else is no last sync.
  if ((typeof value !== 'string' && typeof value !== 'number') || value === '') return '';
  const moment = new Date(value);
  return Number.isNaN(moment.getTime()) ? String(value) : moment.toLocaleString();
}
