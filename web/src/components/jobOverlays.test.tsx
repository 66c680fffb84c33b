import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { routerFuture } from '../app/routerFuture';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useJobsStore, type Job } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { JobCard } from './JobCard';
import { JobTray } from './JobTray';
import { SyncProgressDock } from './SyncProgressDock';
import { SyncProgressPanel } from './SyncProgressPanel';
import { runningSyncJob } from '../test/jobFixture';

const t0 = Date.UTC(2026, 0, 10, 12);

const job = (fields: Partial<Job>) => runningSyncJob(t0, fields);

const setJobs = (jobs: Job[]) => act(() => useJobsStore.setState({ jobs }));
const patch = (id: string, fields: Partial<Job>) => act(() => useJobsStore.getState().patchJob(id, fields));
const inRouter = (node: ReactNode) => render(<MemoryRouter future={routerFuture}>{node}</MemoryRouter>);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(t0);
  useJobsStore.setState({ jobs: [] });
  useSessionStore.setState({ weddingId: 'w1' });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('JobTray', () => {
  it('lists every wedding’s exports, never a sync, and drops a finished one two minutes on at the next drawing', () => {
    setJobs([
      job({ id: 's', kind: 'sync', title: 'Sync sync' }),
      job({ id: 'e2', kind: 'export', title: 'Export · Other wedding', weddingId: 'w2' }),
      job({ id: 'e1', kind: 'export', title: 'Export · Firsts', status: 'done', message: 'Exported 3', finishedAt: t0 }),
      job({ id: 'e0', kind: 'export', title: 'Export · No end time', status: 'done' }),
    ]);
    inRouter(<JobTray />);
    const titles = screen.getAllByRole('heading').map((h) => h.textContent);
    expect(titles).toEqual(['Export · Other wedding', 'Export · Firsts']);
    expect(screen.getByText('Exported 3')).toBeInTheDocument();

    vi.setSystemTime(t0 + 120_000);
    expect(screen.getByText('Export · Firsts')).toBeInTheDocument(); // no timer of its own
    patch('e2', { current: 1 });
    expect(screen.queryByText('Export · Firsts')).not.toBeInTheDocument();

    patch('e2', { status: 'done', finishedAt: t0 + 120_000 });
    act(() => useJobsStore.getState().dismissJob('e2'));
    expect(screen.queryByRole('heading')).not.toBeInTheDocument();
  });
});

describe('JobCard', () => {
  it('shows a running export’s counts, percent and links back to the shortlist', () => {
    inRouter(<JobCard job={job({ kind: 'export', title: 'Export shortlist', current: 3, total: 7, exported: 3, skipped: 0, failed: 0 })} />);
    expect(screen.getByText('Running')).toBeInTheDocument();
    expect(screen.getByText('3/7')).toBeInTheDocument();
    expect(screen.getByText('3 saved · 0 skipped · 0 failed')).toBeInTheDocument();
    expect(screen.getByText('43%')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'View' })).toHaveAttribute('href', '/shortlist');
  });

  it('shows a pending cancel as disabled, and a finished job’s Dismiss removes it', () => {
    setJobs([job({ id: 'a', kind: 'export', message: 'Cancelling…' }), job({ id: 'b', status: 'error', message: 'Connection lost', finishedAt: t0 })]);
    const [pending, failed] = useJobsStore.getState().jobs;
    const { rerender } = inRouter(<JobCard job={pending} />);
    expect(screen.getByText('Cancelling')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cancelling…' })).toBeDisabled();

    rerender(
      <MemoryRouter future={routerFuture}>
        <JobCard job={failed} />
      </MemoryRouter>,
    );
    expect(screen.getByText('Failed')).toBeInTheDocument();
    expect(screen.getByText('Connection lost')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'View' })).toHaveAttribute('href', '/gallery');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(useJobsStore.getState().jobs.map((j) => j.id)).toEqual(['a']);
  });
});

describe('SyncProgressPanel', () => {
  it('starts waiting for files, then lists finished files newest first with their counts', () => {
    setJobs([job({ phase: 'download' })]);
    const Panel = () => <SyncProgressPanel job={useJobsStore((s) => s.jobs)[0]} onClose={() => {}} />;
    render(<Panel />);
    expect(screen.getByText('Activity (0)')).toBeInTheDocument();
    expect(screen.getByText('Waiting for files…')).toBeInTheDocument();
    expect(screen.getByText('↓ 0 downloaded')).toBeInTheDocument();

    patch('j1', { phase: 'upload', current: 1, total: 4, uploaded: 1, file: 'a.jpg', fileStatus: 'uploaded' });
    patch('j1', { current: 2, file: 'b.jpg', fileStatus: 'failed', lastError: 'Too large', failed: 1 });
    patch('j1', { file: 'c.jpg', fileStatus: 'uploading' });

    expect(screen.getByText('Activity (2)')).toBeInTheDocument();
    expect(screen.getByText('↑ 1 uploaded · 1 failed')).toBeInTheDocument();
    const rows = within(screen.getByRole('list', { name: 'Activity' })).getAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('p')?.textContent)).toEqual(['b.jpg', 'a.jpg']);
    expect(within(rows[0]).getAllByText('Too large')).toHaveLength(1);
    expect(screen.getByText('c.jpg')).toHaveAttribute('title', 'c.jpg');
    expect(screen.getByText('2/4')).toBeInTheDocument();
  });

  it('scrolls the activity list back to its top when a file arrives', () => {
    setJobs([job({ phase: 'upload', fileHistory: [{ file: 'a.jpg', status: 'uploaded', at: 1 }] })]);
    const Panel = () => <SyncProgressPanel job={useJobsStore((s) => s.jobs)[0]} onClose={() => {}} />;
    render(<Panel />);
    const list = screen.getByRole('list', { name: 'Activity' });
    list.scrollTop = 120;
    fireEvent.scroll(list);
    patch('j1', { file: 'b.jpg', fileStatus: 'uploaded' });
    expect(list.scrollTop).toBe(0);
  });

  it('minimises to a pill with the current file and back', () => {
    render(<SyncProgressPanel job={job({ phase: 'upload', file: 'a.jpg', current: 1, total: 3 })} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    const pill = screen.getByRole('button', { name: /Uploading a\.jpg/ });
    expect(pill).toHaveTextContent('1/3');
    fireEvent.click(pill);
    expect(screen.getByRole('button', { name: 'Cancel sync' })).toBeEnabled();
  });
});

describe('SyncProgressDock', () => {
  it('shows only the current wedding’s sync; a closed panel stays closed for that job until a new sync runs', () => {
    setJobs([job({ id: 'other', weddingId: 'w2', title: 'Upload sync' }), job({ id: 'export', kind: 'export', title: 'Export shortlist' })]);
    render(<SyncProgressDock />);
    expect(screen.queryByLabelText('Sync progress')).not.toBeInTheDocument();

    setJobs([job({ id: 'first' }), ...useJobsStore.getState().jobs]);
    expect(screen.getByLabelText('Sync progress')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByLabelText('Sync progress')).not.toBeInTheDocument();

    patch('first', { current: 3 });
    patch('first', { status: 'error', message: 'Connection lost', finishedAt: t0 });
    expect(screen.queryByLabelText('Sync progress')).not.toBeInTheDocument();

    // Seen running again (the sidecar's list still had it): the panel returns.
    patch('first', { status: 'running', message: undefined, finishedAt: undefined });
    expect(screen.getByLabelText('Sync progress')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    patch('first', { status: 'done', message: '↑ 3 uploaded', finishedAt: t0 });
    expect(screen.queryByLabelText('Sync progress')).not.toBeInTheDocument();

    act(() => useJobsStore.getState().upsertJob('second', { kind: 'sync', title: 'Sync sync', weddingId: 'w1' }));
    expect(screen.getByLabelText('Sync progress')).toBeInTheDocument();
  });

  it('keeps a finished sync with its message and Close for two minutes', () => {
    setJobs([job({ status: 'done', message: '↑ 5 uploaded · ↓ 3 downloaded', finishedAt: t0 - 119_000 })]);
    render(<SyncProgressDock />);
    expect(screen.getByText('↑ 5 uploaded · ↓ 3 downloaded')).toBeInTheDocument();
    expect(screen.getByText('Done')).toBeInTheDocument();

    vi.setSystemTime(t0 + 1_000);
    setJobs([...useJobsStore.getState().jobs]);
    expect(screen.queryByLabelText('Sync progress')).not.toBeInTheDocument();
  });
});
