import { useMutation } from '@tanstack/react-query';
import { useState } from 'react';
import { apiRequest } from '../../api/client';
import { Button } from '../../components/Button';
import { Card } from '../../components/Card';
import { TextField } from '../../components/TextField';
import { personIdText, personInitial, personNamePath, type Person } from './people';

export function PersonCard({ person, onNamed }: { person: Person; onNamed: () => void }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  // Naming goes to a path under the person's id; without one it is not offered.
  const id = personIdText(person);
  const naming = useMutation({
    mutationFn: (name: string) => apiRequest(personNamePath(id as string, name), { method: 'POST' }),
    onSuccess: () => {
      setEditing(false);
      setText('');
      onNamed();
    },
  });
  const trimmed = text.trim();
  const save = () => {
    if (id !== undefined && trimmed !== '' && !naming.isPending) naming.mutate(trimmed);
  };

  return (
    <Card padding="md" data-person-id={id}>
      <div className="flex items-start gap-3">
        <div className="flex size-12 shrink-0 items-center justify-center rounded-full bg-brand-accentSoft text-lg font-bold text-brand-g1">
          {personInitial(person)}
        </div>
        <div className="min-w-0 flex-1">
          <p className="truncate font-semibold text-ink">{person.name || 'Unnamed'}</p>
          {person.person_tag && <p className="truncate text-sm text-ink-faint">{person.person_tag}</p>}
          <p className="text-sm text-ink-faint">{person.photo_count ?? 0} photos</p>
          {!person.name && id !== undefined && !editing && (
            <button
              type="button"
              onClick={() => setEditing(true)}
              className="mt-1 text-sm font-semibold text-brand-g1 transition-colors hover:text-brand-g2"
            >
              Add name
            </button>
          )}
        </div>
      </div>
      {editing && id !== undefined && (
        <div className="mt-3 flex flex-col gap-2">
          <TextField
            aria-label="Person name"
            placeholder="Person name"
            value={text}
            autoFocus
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') save();
            }}
          />
          <div className="flex gap-2">
            <Button size="sm" disabled={trimmed === ''} loading={naming.isPending} onClick={save}>
              Save
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setEditing(false)}>
              Cancel
            </Button>
          </div>
        </div>
      )}
    </Card>
  );
}
