import { useInfiniteQuery, useQueryClient } from '@tanstack/react-query';
import { RefreshCw } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { apiRequest } from '../api/client';
import { isRecord } from '../api/records';
import { queryKeys } from '../api/queryKeys';
import { directionLabel, useSyncConfig } from '../api/syncConfig';
import { Button } from '../components/Button';
import { EmptyState } from '../components/EmptyState';
import { MediaGridSkeleton } from '../components/MediaGridSkeleton';
import { SelectField } from '../components/SelectField';
import { joinClasses } from '../components/classes';
import { isKindRunning, startSync } from '../jobs/runner';
import { useJobsStore } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { MediaGrid } from './gallery/MediaGrid';
import { MediaViewer } from './gallery/MediaViewer';
import {
  defaultSort,
  mediaPath,
  nextMediaOffset,
  needsClientSort,
  orderMedia,
  sortOptions,
  uploadsCountLine,
  uploadsLoadingText,
  type GalleryFilter,
  type MediaItem,
  type MediaOrder,
  type MediaPage,
  type SortValue,
} from './gallery/media';

const filters: { value: GalleryFilter; label: string }[] = [
  { value: 'all', label: 'All photos' },
  { value: 'my-uploads', label: 'My uploads' },
];

const markerMargin = '480px 0px 480px 0px';
const myUploadsFreshMs = 5 * 60_000;
const myUploadsKeptMs = 10 * 60_000;

async function fetchMediaPage(filter: GalleryFilter, offset: number, sort: string): Promise<MediaPage> {
  const answer = await apiRequest<MediaPage>(mediaPath(filter, offset, sort));
  return isRecord(answer) ? answer : {};
}

export function GalleryPage() {
  const weddingId = useSessionStore((state) => state.weddingId);
  const queryClient = useQueryClient();
  const [filter, setFilter] = useState<GalleryFilter>('all');
  const [sort, setSort] = useState<SortValue>(defaultSort);
  const [openItem, setOpenItem] = useState<MediaItem | null>(null);

  // Another wedding starts the page over.
  const [shownWedding, setShownWedding] = useState(weddingId);
  if (shownWedding !== weddingId) {
    setShownWedding(weddingId);
    setFilter('all');
    setSort(defaultSort);
    setOpenItem(null);
  }

  const myUploads = filter === 'my-uploads';
  const list = useInfiniteQuery({
    queryKey: myUploads ? queryKeys.myUploads(weddingId, sort) : queryKeys.media(weddingId),
    queryFn: ({ pageParam }) => fetchMediaPage(filter, pageParam, sort),
    initialPageParam: 0,
    getNextPageParam: (lastPage, allPages) => nextMediaOffset(lastPage, allPages, filter),
    enabled: weddingId != null,
    retry: 2,
    ...(myUploads ? { staleTime: myUploadsFreshMs, gcTime: myUploadsKeptMs } : {}),
  });
  const { data, hasNextPage, isFetching, isFetchingNextPage, fetchNextPage } = list;

  const clientSort = needsClientSort(filter, sort);
  // Each arriving page is merged into the order worked out for the pages before it.
  const lastOrder = useRef<MediaOrder | undefined>(undefined);
  const order = useMemo(
    () => orderMedia(data?.pages ?? [], clientSort ? sort : null, lastOrder.current),
    [data, clientSort, sort],
  );
  lastOrder.current = order;
  const items = order.items;
  // A reload of the whole list is itself loading pages; wait for it.
  const canLoadMore = hasNextPage && !isFetchingNextPage && !isFetching;

  // A client sort needs every item: load page after page, asking for the next
  // before the browser paints rather than a frame later.
  useLayoutEffect(() => {
    if (clientSort && canLoadMore) void fetchNextPage({ cancelRefetch: false });
  }, [clientSort, canLoadMore, fetchNextPage]);

  const marker = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const target = marker.current;
    if (!canLoadMore || !target) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) void fetchNextPage({ cancelRefetch: false });
      },
      { rootMargin: markerMargin },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [items.length, canLoadMore, fetchNextPage]);

  const syncConfig = useSyncConfig(weddingId);
  const syncRunning = useJobsStore((state) => isKindRunning(state.jobs, 'sync', weddingId));

  // When the wedding's sync stops, its media lists are out of date.
  const syncWasRunning = useRef(false);
  useEffect(() => {
    if (syncWasRunning.current && !syncRunning && weddingId != null) {
      void queryClient.invalidateQueries({ queryKey: queryKeys.media(weddingId) });
      void queryClient.invalidateQueries({ queryKey: queryKeys.myUploads(weddingId) });
    }
    syncWasRunning.current = syncRunning;
  }, [syncRunning, weddingId, queryClient]);

  const savedPath = syncConfig.savedPath;
  const configLoading = syncConfig.isLoading;
  // From the click until the start is decided (the job list first, which a
  // busy sidecar may answer slowly) another click must start nothing.
  // The ref answers a second click that comes before the page is drawn again.
  const [starting, setStarting] = useState(false);
  const startingNow = useRef(false);
  const canSync = !configLoading && savedPath !== '' && !syncRunning && !starting;
  const firstLoad = list.isLoading && items.length === 0;
  const firstPage = data?.pages[0];
  const total = myUploads && typeof firstPage?.total === 'number' ? firstPage.total : undefined;
  const failure = list.isError ? list.error?.message || 'Failed to load photos' : null;

  let body;
  if (weddingId == null || firstLoad) {
    body = <MediaGridSkeleton count={18} />;
  } else if (items.length > 0) {
    body = (
      <>
        <MediaGrid items={items} onOpen={setOpenItem} />
        <div ref={marker} className="min-h-4" aria-hidden="true" />
        {isFetchingNextPage && <MediaGridSkeleton count={6} className="mt-0.5 sm:mt-1" />}
        {clientSort && hasNextPage && <MediaGridSkeleton count={6} className="mt-0.5 sm:mt-1" />}
      </>
    );
  } else if (myUploads && !isFetchingNextPage) {
    body = (
      <EmptyState
        title="No uploads yet"
        description="Photos you upload from the sync folder will appear here. Set up a folder in Settings and run Sync."
      />
    );
  } else if (!myUploads && !failure) {
    body = <EmptyState title="No photos yet" description="Photos from this wedding will appear here once uploaded." />;
  }

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div className="flex flex-wrap items-end gap-3">
          <div className="inline-flex rounded-md border border-brand-accentSoft bg-card p-1" role="group">
            {filters.map(({ value, label }) => (
              <button
                key={value}
                type="button"
                aria-pressed={filter === value}
                onClick={() => setFilter(value)}
                className={joinClasses(
                  'rounded-[10px] px-3 py-1.5 text-sm font-medium transition-colors',
                  filter === value ? 'bg-brand-g2 text-white' : 'text-ink-soft hover:text-ink',
                )}
              >
                {label}
              </button>
            ))}
          </div>
          <SelectField
            aria-label="Sort gallery"
            className="min-w-[11rem] text-sm"
            value={sort}
            onChange={(event) => setSort(event.target.value as SortValue)}
          >
            {sortOptions.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </SelectField>
        </div>
        <div className="ml-auto flex flex-col items-end gap-1">
          <Button
            size="sm"
            disabled={!canSync}
            onClick={() => {
              if (!savedPath || startingNow.current) return;
              startingNow.current = true;
              setStarting(true);
              void startSync(syncConfig.direction).finally(() => {
                startingNow.current = false;
                setStarting(false);
              });
            }}
          >
            <RefreshCw size={16} className={syncRunning ? 'animate-spin' : undefined} />
            {syncRunning ? 'Syncing…' : 'Sync'}
          </Button>
          {!configLoading &&
            (savedPath ? (
              <span className="text-xs text-ink-faint">{directionLabel(syncConfig.direction)}</span>
            ) : (
              <Link to="/settings" className="text-xs font-semibold text-brand-g1 hover:text-brand-g2">
                Set up sync folder
              </Link>
            ))}
        </div>
      </div>

      {myUploads && firstLoad && weddingId != null && (
        <p className="text-sm text-ink-faint">{uploadsLoadingText(sort)}</p>
      )}
      {myUploads && items.length > 0 && (
        <p className="text-sm text-ink-faint">
          {uploadsCountLine(items.length, total, hasNextPage, isFetchingNextPage)}
        </p>
      )}
      {failure && (
        <div role="alert" className="rounded-lg bg-status-redSoft px-4 py-3 text-sm text-status-red">
          {failure}
        </div>
      )}

      {/* The browser must not hold the marker or the skeletons in place as
          tiles are added above them: that would scroll on by itself, page after page. */}
      <div style={{ overflowAnchor: 'none' }}>{body}</div>

      {openItem && <MediaViewer item={openItem} onClose={() => setOpenItem(null)} />}
    </div>
  );
}
