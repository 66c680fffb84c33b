import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { apiRequest, errorText } from '../api/client';
import { invalidateWeddingData } from '../api/invalidateWeddingData';
import { queryKeys } from '../api/queryKeys';
import type { Session } from '../api/types';
import { Card } from '../components/Card';
import { EmptyState } from '../components/EmptyState';
import { SimpleHeader } from '../components/SimpleHeader';
import { useSignOut } from '../components/useSignOut';
import { WeddingAvatar } from '../components/WeddingAvatar';
import { useSessionStore } from '../stores/session';
import {
  chosenWeddingId,
  sessionAfterChoice,
  weddingIdOf,
  weddingNameToStore,
  weddingRowKey,
  weddingSelectPath,
  weddingShownName,
  weddingSubline,
  weddingsOf,
  type Wedding,
  type WeddingSelectAnswer,
  type WeddingsAnswer,
} from './weddings/weddingRows';

const errorBoxClass = 'rounded-lg bg-[#fef2f2] px-3 py-2 text-sm text-[#dc2626]';

function fetchWeddings(): Promise<WeddingsAnswer> {
  return apiRequest<WeddingsAnswer>('/api/weddings');
}

/** The weddings the account may open; choosing one opens its gallery. */
export function WeddingsPage() {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const signOut = useSignOut();
  const list = useQuery({ queryKey: queryKeys.weddings, queryFn: fetchWeddings });
  const [choiceError, setChoiceError] = useState('');
  const [choosing, setChoosing] = useState(false);
  const weddings: Wedding[] = weddingsOf(list.data);

  // Runs to its end even when the gate's wait screen replaces this page meanwhile.
  async function choose(wedding: Wedding) {
    setChoosing(true);
    try {
      const sentId = weddingIdOf(wedding);
      const answer = await apiRequest<WeddingSelectAnswer>(weddingSelectPath(sentId), {
        method: 'POST',
        body: JSON.stringify({ wedding_id: sentId }),
      });
      const chosenId = chosenWeddingId(answer, sentId);
      useSessionStore.getState().setWedding(chosenId, weddingNameToStore(wedding, chosenId));
      setChoiceError('');
      setChoosing(false);
      await invalidateWeddingData(queryClient);
      queryClient.setQueryData<Session>(queryKeys.session, (previous) => sessionAfterChoice(previous, chosenId));
      await queryClient.refetchQueries({ queryKey: queryKeys.session, exact: true });
      navigate('/gallery');
    } catch (failure) {
      setChoiceError(errorText(failure));
      setChoosing(false);
    }
  }

  return (
    <div className="flex min-h-screen flex-col bg-paper">
      <SimpleHeader showSignOut onSignOut={() => void signOut()} />
      <div className="border-b border-[#f3f4f6] bg-gradient-to-b from-white to-[#FAFAFA]">
        <div className="mx-auto max-w-3xl px-4 py-10 sm:px-6">
          <h1 className="font-display text-3xl font-bold text-[#111827]">My Weddings</h1>
          <p className="mt-1 text-sm text-[#6b7280]">Choose a wedding to open in Dovra Desktop</p>
        </div>
      </div>
      <div className="mx-auto flex w-full max-w-3xl flex-col gap-3 px-4 py-8 sm:px-6">
        {list.isPending && <p className="text-sm text-[#6b7280]">Loading weddings…</p>}
        {list.isError && (
          <div role="alert" className={errorBoxClass}>
            {list.error.message}
          </div>
        )}
        {choiceError && (
          <div role="alert" className={errorBoxClass}>
            {choiceError}
          </div>
        )}
        {weddings.map((wedding, index) => {
          const shownName = weddingShownName(wedding);
          return (
            <button
              key={`${index}:${weddingRowKey(wedding)}`}
              type="button"
              disabled={choosing}
              onClick={() => void choose(wedding)}
              className="group w-full text-left disabled:opacity-50"
            >
              <Card
                padding="lg"
                className="flex items-center gap-4 border-[#e5e7eb] shadow-soft transition-colors group-hover:border-[#fbcfe8]"
              >
                <WeddingAvatar name={shownName} />
                <div className="min-w-0 flex-1">
                  <div className="truncate font-semibold text-[#111827]">{shownName}</div>
                  <div className="truncate text-sm text-[#6b7280]">{weddingSubline(wedding)}</div>
                </div>
                <ChevronRight className="h-5 w-5 shrink-0 text-[#9ca3af]" />
              </Card>
            </button>
          );
        })}
        {!list.isPending && weddings.length === 0 && (
          <EmptyState
            title="No weddings yet"
            description="Your account does not have access to any weddings. Ask the wedding admin to invite you."
          />
        )}
      </div>
    </div>
  );
}
