import { useQuery } from '@tanstack/react-query';
import { FolderOpen } from 'lucide-react';
import { useState } from 'react';
import { apiRequest } from '../api/client';
import { pickFolder } from '../api/folderPicker';
import { queryKeys } from '../api/queryKeys';
import { Badge } from '../components/Badge';
import { Button } from '../components/Button';
import { Card } from '../components/Card';
import { EmptyState } from '../components/EmptyState';
import { ImageThumb } from '../components/ImageThumb';
import { MediaGridSkeleton } from '../components/MediaGridSkeleton';
import { ProgressBar } from '../components/ProgressBar';
import { SectionHeader } from '../components/SectionHeader';
import { SelectField } from '../components/SelectField';
import { TextField } from '../components/TextField';
import { mediaGridClass } from '../components/classes';
import { exportCounts } from '../components/jobStatus';
import { jobPercent, startExport } from '../jobs/runner';
import { useShallow } from 'zustand/react/shallow';
import { useJobsStore } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import {
  albumOptionLabel,
  albumsOf,
  exportProgressText,
  exportRequest,
  selectedEntries,
  selectionsPath,
  weddingExports,
  type AlbumsAnswer,
  type SelectionsAnswer,
} from './shortlist/shortlist';

export function ShortlistPage() {
  const weddingId = useSessionStore((state) => state.weddingId);
  const [albumId, setAlbumId] = useState('');
  const [folder, setFolder] = useState('');

  const [shownWedding, setShownWedding] = useState(weddingId);
  if (shownWedding !== weddingId) {
    setShownWedding(weddingId);
    setAlbumId('');
  }

  const albumsQuery = useQuery({
    queryKey: queryKeys.albums(weddingId),
    queryFn: () => apiRequest<AlbumsAnswer>('/api/albums'),
    enabled: weddingId != null,
  });
  const albums = albumsOf(albumsQuery.data);

  const selectionsQuery = useQuery({
    queryKey: queryKeys.selections(weddingId, albumId),
    queryFn: () => apiRequest<SelectionsAnswer>(selectionsPath(albumId)),
    enabled: weddingId != null && albumId !== '',
  });
  const entries = selectedEntries(selectionsQuery.data);
  const selectionsLoading =
    albumId !== '' &&
    ((selectionsQuery.isPending && selectionsQuery.isFetching) || (selectionsQuery.isFetching && entries.length === 0));

  const { running, lastFinished } = useJobsStore(useShallow((state) => weddingExports(state.jobs, weddingId)));
  const exporting = running !== undefined;
  const canExport = albumId !== '' && folder.trim() !== '' && !exporting;
  const percent = running ? jobPercent(running) : 0;

  async function browse() {
    const path = await pickFolder(folder || undefined, 'Choose export folder');
    if (path) setFolder(path);
  }

  function exportOriginals() {
    if (!canExport) return;
    void startExport(exportRequest(albumId, folder, albums, entries.length));
  }

  let albumArea;
  if (albumId === '') {
    albumArea = (
      <EmptyState title="Select an album" description="Choose a shortlist album to view and export selected images." />
    );
  } else if (selectionsLoading) {
    albumArea = <MediaGridSkeleton count={12} />;
  } else if (entries.length === 0) {
    albumArea = <EmptyState title="No shortlisted photos" description="This album has no selected items yet." />;
  } else {
    albumArea = (
      <div className={mediaGridClass()}>
        {entries.map((entry, index) => (
          <div key={entry.id ?? `at-${index}`} className="relative aspect-square overflow-hidden rounded-lg bg-gray-100">
            <ImageThumb src={entry.media?.thumbnail_url || entry.media?.file_url} />
          </div>
        ))}
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-5">
      <SectionHeader
        title="Photo Selection"
        subtitle="Export shortlisted originals to a folder"
        action={
          albumId !== '' && !selectionsLoading && entries.length > 0 ? (
            <Badge tone="brand">♥ {entries.length} shortlisted</Badge>
          ) : undefined
        }
      />

      <Card className="flex flex-col gap-4">
        <div className="grid gap-4 md:grid-cols-2">
          <SelectField label="Shortlist album" value={albumId} onChange={(event) => setAlbumId(event.target.value)}>
            <option value="">Select album</option>
            {albums.map((album, index) => (
              // An album without an id can be neither fetched nor exported.
              <option key={album.id ?? `no-id-${index}`} value={album.id ?? ''} disabled={album.id === undefined}>
                {albumOptionLabel(album)}
              </option>
            ))}
          </SelectField>
          <div className="flex flex-col gap-2">
            <TextField
              label="Export folder"
              placeholder="Choose or enter folder path"
              className="font-mono text-sm"
              value={folder}
              readOnly={exporting}
              onChange={(event) => setFolder(event.target.value)}
            />
            <div>
              <Button variant="secondary" size="sm" disabled={exporting} onClick={() => void browse()}>
                <FolderOpen size={16} />
                Browse…
              </Button>
            </div>
          </div>
        </div>
        <div>
          <Button disabled={!canExport} onClick={exportOriginals}>
            {exporting ? 'Exporting…' : 'Export originals'}
          </Button>
        </div>
      </Card>

      {running && (
        <Card padding="md" className="flex max-w-xl flex-col gap-2" aria-label="Export progress">
          <p className="text-sm text-ink-faint">Safe to switch tabs — progress stays in the bar above.</p>
          <div className="flex items-center justify-between gap-3 text-sm text-ink">
            <span className="min-w-0 truncate">{exportProgressText(running)}</span>
            <span className="shrink-0">{percent}%</span>
          </div>
          <ProgressBar value={percent} />
          <p className="text-sm text-ink-faint">{exportCounts(running)}</p>
        </Card>
      )}
      {!running && lastFinished?.message && <p className="text-sm text-ink-faint">{lastFinished.message}</p>}

      {albumArea}
    </div>
  );
}
