import { useQuery } from '@tanstack/react-query';
import { Calendar, MapPin } from 'lucide-react';
import { apiRequest } from '../api/client';
import { isRecord, textOf } from '../api/records';
import { queryKeys } from '../api/queryKeys';
import { useSessionStore } from '../stores/session';
import { joinClasses } from './classes';
import { formatWeddingDate, statusPillClasses } from './headerText';
import { useCutTitle } from './useCutTitle';

/** GET /api/wedding; read only through `detailTexts`. */
type WeddingDetailAnswer = unknown;

// The page expects texts here; anything else is left out rather than guessed at.
const text = (value: unknown): string => textOf(value) ?? '';
const field = (value: unknown, name: string): unknown => (isRecord(value) ? value[name] : undefined);

/** The texts the header shows from the detail answer, each empty when it is no text. */
export function detailTexts(answer: WeddingDetailAnswer) {
  const wedding = field(answer, 'wedding');
  return {
    name: text(field(wedding, 'name')),
    date: text(field(wedding, 'date')),
    location: text(field(wedding, 'location')),
    status: text(field(field(field(wedding, 'planAnalytics'), 'subscription'), 'status')),
  };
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

  const { date, location, status, ...texts } = detailTexts(detail.data);
  const name = texts.name || text(storedName);
  if (!name) return detail.isLoading ? <WeddingHeaderSkeleton /> : null;

  return <WeddingHeaderBlock name={name} date={date && formatWeddingDate(date)} location={location} status={status} />;
}

// Long texts are cut to the width with an ellipsis, the whole text in a
// tooltip, so no wedding makes the page wider than the window.
function CutText({ text, as: Tag = 'span', className }: { text: string; as?: 'span' | 'h1'; className?: string }) {
  const { ref, title } = useCutTitle<HTMLElement>(text);
  return (
    <Tag ref={ref as never} className={joinClasses('truncate', className)} title={title}>
      {text}
    </Tag>
  );
}

function WeddingHeaderBlock({ name, date, location, status }: Record<'name' | 'date' | 'location' | 'status', string>) {
  return (
    <div className="mt-2 mb-8 min-w-0">
      <CutText as="h1" text={name} className="mb-2 font-display text-3xl font-bold text-ink" />
      <div className="flex min-w-0 flex-wrap items-center gap-3 text-sm text-[#4b5563] sm:text-base">
        {date && (
          <span className="flex max-w-full min-w-0 items-center gap-1.5">
            <Calendar className="h-4 w-4 shrink-0" />
            <CutText text={date} />
          </span>
        )}
        {location && (
          <span className="flex max-w-full min-w-0 items-center gap-1.5">
            <MapPin className="h-4 w-4 shrink-0" />
            <CutText text={location} />
          </span>
        )}
        {status && (
          <CutText
            text={`Subscription: ${status}`}
            className={joinClasses(
              'max-w-full rounded-full px-2.5 py-0.5 text-xs font-semibold tracking-wide uppercase',
              statusPillClasses(status),
            )}
          />
        )}
      </div>
    </div>
  );
}
