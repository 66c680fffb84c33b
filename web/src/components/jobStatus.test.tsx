import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Job } from '../stores/jobs';
import {
  cardProgressLine,
  dockJob,
  exportCountsLine,
  fileStatusIcon,
  fileStatusLabel,
  isRecent,
  phaseLabel,
  pillText,
  statusBadge,
  syncCountsLine,
  trayJobs,
} from './jobStatus';
import { runningSyncJob } from '../test/jobFixture';

const now = 1_700_000_000_000;

const job = (fields: Partial<Job>) => runningSyncJob(now, fields);

describe('labels', () => {
  it.each([
    ['upload', 'Uploading'],
    ['download', 'Downloading'],
    ['starting', 'Starting'],
    ['export', 'Syncing'],
    [undefined, 'Syncing'],
  ])('phaseLabel(%j) = %s', (phase, label) => expect(phaseLabel(phase)).toBe(label));

  it.each([
    ['uploading', 'Uploading'],
    ['uploaded', 'Uploaded'],
    ['downloading', 'Downloading'],
    ['downloaded', 'Downloaded'],
    ['skipped', 'Skipped'],
    ['failed', 'Failed'],
    ['queued', ''],
    ['toString', ''],
    [undefined, ''],
  ])('fileStatusLabel(%j) = %j', (status, label) => expect(fileStatusLabel(status)).toBe(label));

  it.each([
    ['uploaded', 'text-status-green'],
    ['downloaded', 'text-status-green'],
    ['skipped', 'text-ink-faint'],
    ['failed', 'text-status-red'],
  ])('fileStatusIcon(%s) is a 14px icon in %s', (status, colour) => {
    const { container } = render(<>{fileStatusIcon(status)}</>);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('14');
    expect(svg.getAttribute('class')).toContain(colour);
    expect(svg.getAttribute('class')).toContain('shrink-0');
  });

  it('fileStatusIcon gives nothing for other states', () => {
    expect(fileStatusIcon('uploading')).toBeNull();
    expect(fileStatusIcon(undefined)).toBeNull();
  });
});

describe('which jobs show', () => {
  it.each<[string, Partial<Job>, boolean]>([
    ['running', { status: 'running' }, true],
    ['finished just now', { status: 'done', finishedAt: now }, true],
    ['finished 119.999 s ago', { status: 'error', finishedAt: now - 119_999 }, true],
    ['finished two minutes ago', { status: 'done', finishedAt: now - 120_000 }, false],
    ['finished without finishedAt', { status: 'cancelled' }, false],
  ])('isRecent: %s', (_name, fields, recent) => expect(isRecent(job(fields), now)).toBe(recent));

  const jobs = [
    job({ id: 'sync-w1', kind: 'sync', weddingId: 'w1' }),
    job({ id: 'export-w2', kind: 'export', weddingId: 'w2' }),
    job({ id: 'export-old', kind: 'export', status: 'done', finishedAt: now - 200_000 }),
    job({ id: 'export-w1', kind: 'export', status: 'done', finishedAt: now - 5_000 }),
    job({ id: 'sync-w2', kind: 'sync', weddingId: 'w2' }),
    job({ id: 'sync-w1-older', kind: 'sync', weddingId: 'w1', status: 'done', finishedAt: now }),
  ];

  it('the tray lists every wedding’s recent non-sync jobs in store order', () => {
    expect(trayJobs(jobs, now).map((j) => j.id)).toEqual(['export-w2', 'export-w1']);
  });

  it('the tray drops a finished job once two minutes have passed at the next drawing', () => {
    expect(trayJobs(jobs, now + 115_000).map((j) => j.id)).toEqual(['export-w2']);
  });

  it('the dock shows the current wedding’s first recent sync, comparing ids in their text form', () => {
    expect(dockJob(jobs, 'w1', now)?.id).toBe('sync-w1');
    expect(dockJob(jobs, 'w2', now)?.id).toBe('sync-w2');
    expect(dockJob(jobs.slice(1), 'w1', now)?.id).toBe('sync-w1-older');
    expect(dockJob([job({ weddingId: 7 })], '7', now)?.weddingId).toBe(7);
    expect(dockJob([job({ weddingId: 7 })], 70, now)).toBeUndefined();
    expect(dockJob([job({ kind: 'export' })], 'w1', now)).toBeUndefined();
  });
});

describe('texts of a job', () => {
  it.each<[Partial<Job>, string, string]>([
    [{ status: 'running', phase: 'upload' }, 'Running', 'Uploading'],
    [{ status: 'running', message: 'Cancelling…' }, 'Cancelling', 'Cancelling'],
    [{ status: 'done' }, 'Done', 'Done'],
    [{ status: 'error' }, 'Failed', 'Failed'],
    [{ status: 'cancelled', message: 'Cancelling…' }, 'Cancelled', 'Cancelled'],
  ])('badges %#', (fields, card, panel) => {
    expect(statusBadge(job(fields), 'card').text).toBe(card);
    expect(statusBadge(job(fields), 'panel').text).toBe(panel);
  });

  it.each<[Partial<Job>, string]>([
    [{ kind: 'export', current: 0, total: 0 }, '0/0'],
    [{ kind: 'export', current: 3, total: 7, file: 'a.jpg' }, '3/7 · a.jpg'],
    [{ kind: 'sync', phase: 'upload', current: 2, total: 5 }, 'upload 2/5'],
    [{ kind: 'sync', current: 0, total: 0 }, 'working 0/…'],
    [{ kind: 'export', status: 'done', message: 'Exported 3, skipped 0, failed 0' }, 'Exported 3, skipped 0, failed 0'],
    [{ status: 'error' }, ''],
  ])('card progress line %#', (fields, line) => expect(cardProgressLine(job(fields))).toBe(line));

  it.each<[Partial<Job>, string | null]>([
    [{ kind: 'export', exported: 0, skipped: 0, failed: 0 }, '0 saved · 0 skipped · 0 failed'],
    [{ kind: 'export', status: 'done', failed: 2 }, '0 saved · 0 skipped · 2 failed'],
    [{ kind: 'export' }, null],
    [{ kind: 'sync', exported: 1 }, null],
  ])('export counts %#', (fields, line) => expect(exportCountsLine(job(fields))).toBe(line));

  it.each<[Partial<Job>, string]>([
    [{ phase: 'download' }, '↓ 0 downloaded'],
    [{ phase: 'upload', uploaded: 0 }, '↑ 0 uploaded'],
    [{ phase: 'upload', downloaded: 4, uploaded: 1, skipped: 2, failed: 1 }, '↓ 4 downloaded · ↑ 1 uploaded · 2 skipped · 1 failed'],
    [{ phase: 'starting' }, ''],
    [{ status: 'done', phase: 'download', uploaded: 3 }, '↓ 0 downloaded · ↑ 3 uploaded'],
  ])('sync counts line %#', (fields, line) => expect(syncCountsLine(job(fields))).toBe(line));

  it.each<[Partial<Job>, string]>([
    [{ phase: 'upload', file: 'a.jpg', message: 'Cancelling…' }, 'Uploading a.jpg'],
    [{ phase: 'upload', message: 'Forbidden' }, 'Forbidden'],
    [{ status: 'done', file: 'a.jpg', message: '↑ 1 uploaded' }, '↑ 1 uploaded'],
    [{ status: 'done' }, 'Sync sync'],
  ])('pill text %#', (fields, text) => expect(pillText(job(fields))).toBe(text));
});
