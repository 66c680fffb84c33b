import { useQuery } from '@tanstack/react-query';
import { Calendar, MapPin } from 'lucide-react';
import { apiRequest } from '../api/client';
import { queryKeys } from '../app/queryKeys';
import { useSessionStore } from '../stores/session';
import { joinClasses } from './classes';
import { formatWeddingDate, statusPillClasses } from './headerText';

/** GET /api/wedding, as far as the header reads it. */
interface WeddingDetailAnswer {
  wedding?: {
    name?: unknown;
    date?: unknown;
    location?: unknown;
    planAnalytics?: { subscription?: { status?: unknown } | null } | null;
  } | null;
}

// The page expects texts here; anything else is left out rather than guessed at.
function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function fetchWeddingDetail(): Promise<WeddingDetailAnswer> {
  return apiRequest<WeddingDetailAnswer>('/api/wedding');
}

/** The pulsing stand-in while the wedding is first loaded. */
export function WeddingHeaderSkeleton() {
  return (
    <div aria-busy="true" aria-label="Loading wedding" className="mt-2 mb-8 animate-pulse">
      <div className="mb-3 h-9 w-64 max-w-full rounded bg-[#e5e7eb]" />
      <div className="flex flex-wrap gap-3">
        <div className="h-5 w-28 rounded bg-[#e5e7eb]" />
        <div className="h-5 w-24 rounded bg-[#e5e7eb]" />
        <div className="h-6 w-36 rounded-full bg-[#e5e7eb]" />
      </div>
    </div>
  );
}

/** The chosen wedding's name, date, place and plan status above every screen. */
export function WeddingHeader() {
  const weddingId = useSessionStore((state) => state.weddingId);
  const storedName = useSessionStore((state) => state.weddingName);
  const hasWedding = weddingId !== null && weddingId !== undefined;
  const detail = useQuery({
    queryKey: queryKeys.wedding(weddingId),
    queryFn: fetchWeddingDetail,
    enabled: hasWedding,
  });
  if (!hasWedding) return null;

  const wedding = detail.data?.wedding;
  const name = text(wedding?.name) || storedName || '';
  if (!name) return detail.isLoading ? <WeddingHeaderSkeleton /> : null;

  const date = text(wedding?.date);
  const location = text(wedding?.location);
  const status = text(wedding?.planAnalytics?.subscription?.status);
  return (
    <div className="mt-2 mb-8">
      <h1 className="mb-2 font-display text-3xl font-bold text-ink">{name}</h1>
      <div className="flex flex-wrap items-center gap-3 text-sm text-[#4b5563] sm:text-base">
        {date && (
          <span className="flex items-center gap-1.5">
            <Calendar aria-hidden="true" className="h-4 w-4" />
            {formatWeddingDate(date)}
          </span>
        )}
        {location && (
          <span className="flex items-center gap-1.5">
            <MapPin aria-hidden="true" className="h-4 w-4" />
            {location}
          </span>
        )}
        {status && (
          <span
            className={joinClasses(
              'rounded-full px-2.5 py-0.5 text-xs font-semibold tracking-wide uppercase',
              statusPillClasses(status),
            )}
          >
            Subscription: {status}
          </span>
        )}
      </div>
    </div>
  );
}
