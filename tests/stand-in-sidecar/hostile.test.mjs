// Checks of the stand-in sidecar's hostile mode: run with `node --test tests/stand-in-sidecar/`.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createStandIn } from './server.mjs';
import { hostileAnswer, hostileClasses, hostileEvent, hostileList, lagMs, slowJobsMs, staleError } from './hostile.mjs';

const now = 1_000_000;
const job = (fields) => ({ id: 'j', kind: 'sync', title: 'Sync sync', weddingId: 4821, status: 'running', current: 2, total: 6, startedAt: now - 5_000, finishedAt: null, ...fields });

describe('hostile answers', () => {
  test('class names: a list, one name or "all"; an unknown name is refused', () => {
    assert.deepEqual(hostileList('all'), hostileClasses);
    assert.deepEqual(hostileList(['slow-jobs', 'slow-jobs']), ['slow-jobs']);
    assert.deepEqual(hostileList(null), []);
    assert.throws(() => hostileList(['nulls']), /unknown hostile class "nulls"/);
  });

  const cases = [
    ['null-entries puts non-objects around the entries of every list', ['null-entries'], 'GET /api/people', { people: [{ id: 1 }] },
      (out) => assert.deepEqual(out.people.filter((p) => p === null || typeof p !== 'object' || Array.isArray(p) || p.id === 1).length, 7)],
    ['wrong-types gives a wedding a number for its name', ['wrong-types'], 'GET /api/weddings', { weddings: [] },
      (out) => assert.equal(out.weddings[0].name, 20260613)],
    ['wrong-types lists a job whose title and message are objects', ['wrong-types'], 'GET /api/jobs', { jobs: [] },
      (out) => assert.equal(typeof out.jobs.find((j) => j.id === 'hostile-foreign-export').title, 'object')],
    ['wrong-types lists a person without an id', ['wrong-types'], 'GET /api/people', { people: [{ id: 1, name: 'A' }] },
      (out) => assert.equal(out.people.filter((p) => !('id' in p)).length, 1)],
    ['ids-as-text names numeric wedding ids as text', ['ids-as-text'], 'GET /api/jobs', { jobs: [job()] },
      (out) => assert.equal(out.jobs[0].weddingId, '4821')],
    ['current-over-total reports running jobs past their total', ['current-over-total'], 'GET /api/jobs', { jobs: [job()] },
      (out) => assert.ok(out.jobs[0].current > out.jobs[0].total)],
    ['lagging-jobs reports a job that just ended as running', ['lagging-jobs'], 'GET /api/jobs',
      { jobs: [job({ status: 'done', message: 'm', finishedAt: now - 1_000 })] },
      (out) => assert.deepEqual([out.jobs[0].status, out.jobs[0].finishedAt, 'message' in out.jobs[0]], ['running', null, false])],
    ['lagging-jobs leaves a job that ended long ago alone', ['lagging-jobs'], 'GET /api/jobs',
      { jobs: [job({ status: 'done', finishedAt: now - lagMs - 1 })] },
      (out) => assert.equal(out.jobs[0].status, 'done')],
    ['long-name makes names 2,000 characters long', ['long-name'], 'GET /api/wedding', { wedding: { name: 'Elin & Tomas' } },
      (out) => assert.deepEqual([out.wedding.name.length, out.wedding.name.startsWith('Elin & Tomas')], [2000, true])],
  ];
  for (const [name, classes, route, answer, check] of cases) {
    test(name, () => {
      const before = structuredClone(answer);
      check(hostileAnswer(classes, route, answer, now));
      assert.deepEqual(answer, before, 'the stand-in’s own answer is left alone');
    });
  }

  test('stream events: more done than in all, and an error on every progress event', () => {
    const event = { phase: 'upload', current: 3, total: 8, file: 'a.jpg', file_status: 'uploaded' };
    assert.deepEqual(hostileEvent(['current-over-total', 'stale-last-error'], event), { ...event, current: 11, last_error: staleError });
    assert.deepEqual(hostileEvent(['stale-last-error'], { phase: 'heartbeat' }), { phase: 'heartbeat' });
    assert.deepEqual(hostileEvent([], event), event);
  });
});

describe('hostile mode in the server', () => {
  let standIn;
  let base;
  const call = async (path, init = {}) => {
    const res = await fetch(base + path, { headers: { 'Content-Type': 'application/json' }, ...init });
    return { res, body: await res.json() };
  };
  before(async () => {
    standIn = createStandIn({ port: 0, signedIn: true, wedding: 'wed-harbour-2026' });
    await standIn.start();
    base = standIn.baseUrl;
  });
  after(() => standIn.stop());
  beforeEach(() => call('/__stand-in/reset', { method: 'POST' }));

  test('the knob takes classes, refuses unknown ones, and changes only the answers of its classes', async () => {
    assert.equal((await call('/__stand-in/knobs', { method: 'POST', body: '{"hostile":["bogus"]}' })).res.status, 400);
    await call('/__stand-in/knobs', { method: 'POST', body: '{"hostile":["null-entries"]}' });
    const { body } = await call('/api/weddings');
    assert.ok(body.weddings.includes(null));
    assert.ok(body.weddings.some((w) => w?.id === 'wed-harbour-2026'));
    const config = (await call('/api/sync/config')).body;
    assert.equal(config.sync_folder_path, '/home/mira/Weddings/Elin-Tomas');
  });

  test('slow-jobs holds the job list back and lets it be cached', async () => {
    await call('/__stand-in/knobs', { method: 'POST', body: '{"hostile":"slow-jobs"}' });
    const started = Date.now();
    const { res } = await call('/api/jobs');
    assert.ok(Date.now() - started >= slowJobsMs - 50);
    assert.equal(res.headers.get('cache-control'), null);
    assert.equal((await call('/api/wedding')).res.headers.get('cache-control'), 'no-store');
  });

  test('a flag names the classes from the start', async () => {
    const flagged = createStandIn({ port: 0, signedIn: true, hostile: ['all'] });
    await flagged.start();
    try {
      const res = await fetch(`${flagged.baseUrl}/__stand-in/knobs`);
      assert.deepEqual((await res.json()).knobs.hostile, hostileClasses);
    } finally {
      await flagged.stop();
    }
  });
});
