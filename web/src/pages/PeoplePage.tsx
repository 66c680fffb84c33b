import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { apiRequest } from '../api/client';
import { queryKeys } from '../api/queryKeys';
import { Button } from '../components/Button';
import { EmptyState } from '../components/EmptyState';
import { SectionHeader } from '../components/SectionHeader';
import { useSessionStore } from '../stores/session';
import { PersonCard } from './people/PersonCard';
import { peopleOf, personIdText, type PeopleAnswer } from './people/people';

const post = (path: string) => apiRequest(path, { method: 'POST' });

export function PeoplePage() {
  const weddingId = useSessionStore((state) => state.weddingId);
  const queryClient = useQueryClient();
  const peopleKey = queryKeys.people(weddingId);

  const peopleQuery = useQuery({
    queryKey: peopleKey,
    queryFn: () => apiRequest<PeopleAnswer>('/api/people'),
    enabled: weddingId != null,
  });
  const people = peopleOf(peopleQuery.data);
  const reloadPeople = () => queryClient.invalidateQueries({ queryKey: peopleKey });

  const detect = useMutation({ mutationFn: () => post('/api/faces/process') });
  const cluster = useMutation({ mutationFn: () => post('/api/people/cluster') });

  async function detectAndCluster() {
    try {
      await detect.mutateAsync();
      await cluster.mutateAsync();
    } catch {
      // The list stays as it was; the button is usable again.
      return;
    }
    void reloadPeople();
  }

  const listLoading = peopleQuery.isLoading;

  return (
    <div>
      <SectionHeader
        title="People"
        subtitle="Face detection and person grouping"
        action={
          <Button size="sm" loading={detect.isPending || cluster.isPending} onClick={() => void detectAndCluster()}>
            Detect &amp; cluster
          </Button>
        }
      />
      {listLoading && <p className="text-sm text-ink-faint">Loading…</p>}
      {people.length > 0 && (
        <div className="grid grid-cols-1 items-start gap-3 sm:grid-cols-2 md:grid-cols-3">
          {people.map((person, index) => (
            <PersonCard
              key={personIdText(person) ?? `at-${index}`}
              person={person}
              onNamed={() => void reloadPeople()}
            />
          ))}
        </div>
      )}
      {!listLoading && people.length === 0 && (
        <EmptyState
          title="No people yet"
          description="Sync photos to your folder, then run face detection to group guests."
        />
      )}
    </div>
  );
}
