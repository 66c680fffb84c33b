import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { Profiler, type ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { routerFuture } from '../app/routerFuture';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useJobsStore, type FileHistoryEntry, type Job } from '../stores/jobs';
import { useSessionStore } from '../stores/session';
import { runningSyncJob } from '../test/jobFixture';
import { JobTray } from './JobTray';
import { SyncProgressDock } from './SyncProgressDock';
import { SyncProgressPanel } from './SyncProgressPanel';

const t0 = Date.now();
const job = (fields: Partial<Job>) => runningSyncJob(t0, fields);
const patch = (id: string, fields: Partial<Job>) => act(() => useJobsStore.getState().patchJob(id, fields));

beforeEach(() => {
  useSessionStore.setState({ weddingId: 'w1' });
  useJobsStore.setState({
    jobs: [job({ id: 'sync' }), job({ id: 'export', kind: 'export', title: 'Export shortlist', weddingId: 'w2' })],
  });
});

describe('job overlays redraw only for what they show', () => {
  it.each([
    ['the tray, for a sync', <JobTray />, 'sync', 'export'],
    ['the dock, for an export', <SyncProgressDock />, 'export', 'sync'],
  ])('%s’s progress leaves it alone; its own job redraws it', (_case, overlay: ReactNode, other, own) => {
    const drawn = vi.fn();
    render(
      <MemoryRouter future={routerFuture}>
        <Profiler id="overlay" onRender={drawn}>
          {overlay}
        </Profiler>
      </MemoryRouter>,
    );
    drawn.mockClear();
    patch(other, { current: 1, total: 9 });
    expect(drawn).not.toHaveBeenCalled();
    patch(own, { current: 2, total: 9 });
    expect(drawn).toHaveBeenCalled();
  });
});

describe('activity rows', () => {
  it('keeps each drawn row as newer entries arrive, also for entries alike in file, status and time', () => {
    const alike = (file: string): FileHistoryEntry => ({ file, status: 'uploaded', at: 5 });
    const errors = vi.spyOn(console, 'error');
    useJobsStore.setState({ jobs: [job({ id: 'sync', phase: 'upload', fileHistory: [alike('a.jpg'), alike('b.jpg'), alike('a.jpg')] })] });
    const Panel = () => <SyncProgressPanel job={useJobsStore((s) => s.jobs)[0]} onClose={() => {}} />;
    render(<Panel />);
    const rows = () => within(screen.getByRole('list', { name: 'Activity' })).getAllByRole('listitem');
    const before = rows();
    expect(before.map((row) => row.querySelector('p')?.textContent)).toEqual(['a.jpg', 'b.jpg', 'a.jpg']);

    const [held] = useJobsStore.getState().jobs;
    act(() => useJobsStore.setState({ jobs: [{ ...held, fileHistory: [...(held.fileHistory ?? []), alike('b.jpg')] }] }));
    const after = rows();
    expect(after.map((row) => row.querySelector('p')?.textContent)).toEqual(['b.jpg', 'a.jpg', 'b.jpg', 'a.jpg']);
    after.slice(1).forEach((row, i) => expect(row).toBe(before[i]));
    expect(errors).not.toHaveBeenCalled();
  });

  it('draws the newest rows first and the older ones as the list is scrolled towards them', () => {
    const history: FileHistoryEntry[] = Array.from({ length: 80 }, (_, i) => ({ file: `f${i + 1}.jpg`, status: 'skipped', at: i }));
    useJobsStore.setState({ jobs: [job({ id: 'sync', phase: 'upload', fileHistory: history })] });
    render(<SyncProgressPanel job={useJobsStore.getState().jobs[0]} onClose={() => {}} />);
    expect(screen.getByText('Activity (80)')).toBeInTheDocument();
    const list = screen.getByRole('list', { name: 'Activity' });
    const files = () => within(list).getAllByRole('listitem').map((row) => row.querySelector('p')?.textContent);
    expect(files().length).toBeLessThan(60);
    expect(files()[0]).toBe('f80.jpg');

    list.scrollTop = 80 * 44;
    fireEvent.scroll(list);
    expect(files()).toEqual(history.map((entry) => entry.file).reverse());
  });
});
