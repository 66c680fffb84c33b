import { useEffect, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Navigate, Route, Routes } from 'react-router-dom';
import { errorText, startupMessage } from '../api/client';
import { queryKeys } from '../api/queryKeys';
import { LoginPage } from '../pages/LoginPage';
import { WeddingsPage } from '../pages/WeddingsPage';
import { useSessionStore } from '../stores/session';
import { AppLayout } from './AppLayout';
import {
  fetchSession,
  isSignedIn,
  isWeddingKnown,
  sessionRetryDelayMs,
  shouldRetrySession,
} from './sessionRules';

/** Whole seconds since `busy` began; 0 while not busy. */
function useBusySeconds(busy: boolean): number {
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    if (!busy) return;
    const timer = setInterval(() => setSeconds((count) => count + 1), 1_000);
    return () => {
      clearInterval(timer);
      setSeconds(0);
    };
  }, [busy]);
  return busy ? seconds : 0;
}

function WaitScreen({ seconds }: { seconds: number }) {
  return (
    <div role="status" className="flex min-h-screen flex-col items-center justify-center gap-3 bg-paper px-6 text-center">
      <div aria-hidden="true" className="h-8 w-8 animate-spin rounded-full border-2 border-brand-g1 border-t-transparent" />
      <p className="max-w-sm text-sm text-ink-faint">{startupMessage(seconds)}</p>
    </div>
  );
}

function FailureScreen({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div role="alert" className="flex min-h-screen flex-col items-center justify-center gap-3 bg-paper p-6 text-center">
      <p className="text-sm text-[#e11d48]">{message}</p>
      <button
        type="button"
        onClick={onRetry}
        className="rounded-lg bg-brand-g1 px-4 py-2 text-sm font-medium text-white transition-colors hover:bg-brand-g2"
      >
        Retry
      </button>
    </div>
  );
}

/** Waits for the sidecar and the session, then routes by who is signed in and which wedding is known. */
export function SessionGate() {
  const storedWeddingId = useSessionStore((state) => state.weddingId);
  const session = useQuery({
    queryKey: queryKeys.session,
    queryFn: fetchSession,
    retry: shouldRetrySession,
    retryDelay: sessionRetryDelayMs,
  });
  const busy = session.isPending || session.isFetching;
  const seconds = useBusySeconds(busy);

  if (busy) return <WaitScreen seconds={seconds} />;
  if (session.isError) {
    return <FailureScreen message={errorText(session.error)} onRetry={() => void session.refetch()} />;
  }

  const signedIn = isSignedIn(session.data);
  const weddingKnown = isWeddingKnown(session.data, storedWeddingId);
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route path="/weddings" element={signedIn ? <WeddingsPage /> : <Navigate to="/login" replace />} />
      <Route
        path="*"
        element={
          !signedIn ? (
            <Navigate to="/login" replace />
          ) : weddingKnown ? (
            <AppLayout />
          ) : (
            <Navigate to="/weddings" replace />
          )
        }
      />
    </Routes>
  );
}
