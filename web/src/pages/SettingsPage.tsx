import { FolderOpen } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { pickFolder } from '../api/folderPicker';
import { normalizeDirection, syncDirections, useSyncConfig } from '../api/syncConfig';
import type { SyncDirection } from '../api/types';
import { Button } from '../components/Button';
import { Card } from '../components/Card';
import { SectionHeader } from '../components/SectionHeader';
import { SelectField } from '../components/SelectField';
import { TextField } from '../components/TextField';
import { useSessionStore } from '../stores/session';
import { failureText, lastSyncText, settingsView } from './settings/settingsState';

export const syncFolderDialogTitle = 'Choose sync folder';

const noteClass = 'rounded-lg px-3 py-2 text-xs';

/** The wedding's sync folder and sync type. */
export function SettingsPage() {
  const weddingId = useSessionStore((state) => state.weddingId);
  const config = useSyncConfig(weddingId);
  const { savedPath, direction, saveDirection, saveFolderAndDirection } = config;
  const savedFolderRaw = config.data?.sync_folder_path;
  const savedDirectionRaw = config.data?.sync_direction;

  const [folderText, setFolderText] = useState('');
  const [chosen, setChosen] = useState<SyncDirection>('both');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  // Browse saves after its dialog closes, with the sync type chosen by then.
  const chosenNow = useRef(chosen);
  chosenNow.current = chosen;

  // The fields follow the saved values whenever those change, after a save included.
  useEffect(() => {
    setFolderText(typeof savedFolderRaw === 'string' ? savedFolderRaw : '');
    setChosen(normalizeDirection(savedDirectionRaw));
    setError('');
  }, [savedFolderRaw, savedDirectionRaw]);

  const view = settingsView({
    folderText,
    chosen,
    savedPath,
    savedDirection: direction,
    directionPending: saveDirection.isPending,
    saving,
    firstLoad: config.isLoading,
  });
  const lastSync = lastSyncText(config.data?.last_sync_at);
  const chosenRow = syncDirections.find((row) => row.value === chosen);

  async function save(path: string, fallback: string) {
    setSaving(true);
    try {
      await saveFolderAndDirection(path, chosenNow.current);
      setError('');
    } catch (failure) {
      setError(failureText(failure, fallback));
    } finally {
      setSaving(false);
    }
  }

  async function browse() {
    const picked = await pickFolder(folderText || undefined, syncFolderDialogTitle);
    if (picked === null) return;
    setFolderText(picked);
    await save(picked, 'Failed to save sync folder');
  }

  function chooseType(value: string) {
    const next = normalizeDirection(value);
    setChosen(next);
    setError('');
    if (savedPath !== '' && next !== direction) {
      saveDirection.mutate(next, { onError: (failure) => setError(failureText(failure, '')) });
    }
  }

  return (
    <div className="max-w-xl">
      <SectionHeader title="Settings" subtitle="Sync folder and direction for this wedding" />
      <Card className="flex flex-col gap-5">
        <section className="flex flex-col gap-3">
          <h3 className="font-display font-bold text-ink">Folder sync</h3>
          <p className="text-sm text-ink-faint">
            Choose a local folder to keep in sync with this wedding gallery. Run sync from the Gallery page.
          </p>
          <TextField
            label="Sync folder"
            placeholder="/path/to/photos"
            className="font-mono text-sm"
            value={folderText}
            disabled={config.isLoading}
            onChange={(event) => {
              setFolderText(event.target.value);
              setError('');
            }}
          />
          {view.showUnsavedNote && (
            <p className={`${noteClass} bg-status-amberSoft text-[#b45309]`}>Unsaved changes — click Save settings.</p>
          )}
          {error && (
            <p role="alert" className={`${noteClass} bg-status-redSoft text-status-red`}>
              {error}
            </p>
          )}
          <div className="flex flex-wrap gap-2">
            <Button variant="secondary" size="sm" disabled={view.busy} onClick={() => void browse()}>
              <FolderOpen size={16} />
              Browse
            </Button>
            <Button
              variant="primary"
              size="sm"
              loading={view.busy}
              disabled={!view.canSave}
              onClick={() => void save(folderText.trim(), 'Failed to save settings')}
            >
              Save settings
            </Button>
          </div>
          {lastSync && <p className="text-xs text-ink-faint">Last sync: {lastSync}</p>}
        </section>
        <section className="flex flex-col gap-2 border-t border-[#e5e7eb] pt-5">
          <SelectField
            label="Sync type"
            value={chosen}
            disabled={view.typeDisabled}
            onChange={(event) => chooseType(event.target.value)}
          >
            {syncDirections.map((row) => (
              <option key={row.value} value={row.value}>
                {row.label}
              </option>
            ))}
          </SelectField>
          {chosenRow && <p className="text-xs text-ink-faint">{chosenRow.description}</p>}
          {view.showNoFolderNote && (
            <p className="text-xs text-[#b45309]">Save a sync folder before choosing sync type.</p>
          )}
        </section>
      </Card>
    </div>
  );
}
