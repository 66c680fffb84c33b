import { useMutation } from '@tanstack/react-query';
import { apiRequest } from '../api/client';
import { Button } from '../components/Button';
import { Card } from '../components/Card';
import { SectionHeader } from '../components/SectionHeader';
import type { ClusterResult } from './people/people';

export function ScenesPage() {
  const run = useMutation({
    mutationFn: () => apiRequest<ClusterResult>('/api/clusters/run', { method: 'POST' }),
  });
  const result = run.isSuccess ? run.data : undefined;
  const clusters = result?.clusters;
  const grouped = result?.photos_clustered;

  return (
    <div className="max-w-xl">
      <SectionHeader
        title="Scene clusters"
        subtitle="Groups photos by visual similarity and time. Tags export as scene_* on upload."
      />
      <Button loading={run.isPending} onClick={() => run.mutate()}>
        Run visual clustering
      </Button>
      {run.isSuccess && (
        <Card className="mt-5 flex flex-col gap-1">
          <h3 className="font-semibold text-ink">Results</h3>
          {typeof clusters === 'number' && <p className="text-sm text-ink-soft">{clusters} clusters found</p>}
          {typeof grouped === 'number' && <p className="text-sm text-ink-soft">{grouped} photos grouped</p>}
          <details className="mt-2">
            <summary className="cursor-pointer text-sm font-medium text-brand-g1">Raw details</summary>
            <pre className="mt-2 max-h-48 overflow-auto rounded-md bg-paper p-3 text-sm text-ink-faint">
              {JSON.stringify(result, null, 2)}
            </pre>
          </details>
        </Card>
      )}
      {run.isError && (
        <div role="alert" className="mt-5 rounded-lg bg-status-redSoft px-4 py-3 text-sm text-status-red">
          {run.error.message}
        </div>
      )}
    </div>
  );
}
