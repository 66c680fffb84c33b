// Checks of the stand-in sidecar itself: run with `node --test tests/stand-in-sidecar/`.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { createStandIn } from './server.mjs';

const serverPath = fileURLToPath(new URL('./server.mjs', import.meta.url));
const origin = 'dovra://localhost';

let standIn;
let base;

async function call(path, { method = 'GET', body, headers = {} } = {}) {
  const res = await fetch(base + path, {
    method,
    headers: { Origin: origin, 'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, headers: res.headers, body: text ? JSON.parse(text) : null };
}

const knobs = (k) => call('/__stand-in/knobs', { method: 'POST', body: k });
const signIn = () => call('/api/auth/login', { method: 'POST', body: { email: 'mira@harvenne.test', password: 'shutter', base_url: '' } });
const choose = (id) => call(`/api/weddings/select?wedding_id=${encodeURIComponent(id)}`, { method: 'POST', body: { wedding_id: id } });

// Reads a stream's messages until the server ends or breaks it; onEvent may act mid-run.
async function readStream(path, onEvent = () => {}) {
  const res = await fetch(base + path, { headers: { Origin: origin } });
  const events = [];
  let broken = false;
  let buffer = '';
  const decoder = new TextDecoder();
  try {
    for await (const chunk of res.body) {
      buffer += decoder.decode(chunk, { stream: true });
      let cut;
      while ((cut = buffer.indexOf('\n\n')) >= 0) {
        const message = buffer.slice(0, cut);
        buffer = buffer.slice(cut + 2);
        const data = message.split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6)).join('\n');
        const event = JSON.parse(data);
        events.push(event);
        await onEvent(event, events.length);
      }
    }
  } catch {
    broken = true;
  }
  return { res, events, broken };
}

before(async () => {
  standIn = createStandIn({ port: 0 });
  await standIn.start();
  base = standIn.baseUrl;
});
after(() => standIn.stop());
beforeEach(async () => {
  await call('/__stand-in/reset', { method: 'POST' });
  await knobs({ eventMs: 5 });
});

describe('CORS', () => {
  test('allowed origins are echoed on JSON answers, errors and streams; others get none', async () => {
    for (const o of ['dovra://localhost', 'http://dovra.localhost', 'http://127.0.0.1:4173', 'http://localhost:5173']) {
      const r = await call('/health', { headers: { Origin: o } });
      assert.equal(r.headers.get('access-control-allow-origin'), o);
      assert.match(r.headers.get('vary'), /Origin/);
    }
    const denied = await call('/api/auth/session', { headers: { Origin: 'http://evil.test' } });
    assert.equal(denied.headers.get('access-control-allow-origin'), null);
    const unauth = await call('/api/wedding');
    assert.equal(unauth.status, 401);
    assert.equal(unauth.headers.get('access-control-allow-origin'), origin);

    await signIn();
    await choose('wed-harbour-2026');
    const { res } = await readStream('/api/sync/run/stream?direction=up&jobId=cors-1');
    assert.equal(res.headers.get('access-control-allow-origin'), origin);
    assert.match(res.headers.get('content-type'), /^text\/event-stream/);
  });

  test('preflight allows GET, POST, PUT with Content-Type for allowed origins only', async () => {
    const ask = (o) => fetch(`${base}/api/sync/config`, {
      method: 'OPTIONS',
      headers: { Origin: o, 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'content-type' },
    });
    const ok = await ask('http://127.0.0.1:5173');
    assert.equal(ok.status, 204);
    assert.equal(ok.headers.get('access-control-allow-origin'), 'http://127.0.0.1:5173');
    assert.match(ok.headers.get('access-control-allow-methods'), /GET, POST, PUT/);
    assert.match(ok.headers.get('access-control-allow-headers'), /Content-Type/i);
    const no = await ask('http://localhost:9999');
    assert.equal(no.headers.get('access-control-allow-origin'), null);
    assert.equal(no.headers.get('access-control-allow-methods'), null);
  });
});

describe('session', () => {
  test('sign-in answers per input', async () => {
    const cases = [
      [{ email: 'mira@harvenne.test', password: 'wrong' }, 401, { detail: 'Invalid email or password' }],
      [{ password: 'shutter' }, 422, { detail: [{ loc: ['body', 'email'], msg: 'Field required', type: 'value_error' }] }],
      ['not json', 422, { detail: [{ loc: ['body'], msg: 'JSON decode error', type: 'value_error' }] }],
    ];
    for (const [body, status, answer] of cases) {
      const r = await call('/api/auth/login', { method: 'POST', body });
      assert.equal(r.status, status, JSON.stringify(body));
      assert.deepEqual(r.body, answer);
    }
    const ok = await signIn();
    assert.equal(ok.status, 200);
    assert.equal(ok.body.user.email, 'mira@harvenne.test');
  });

  test('choice keeps the id type; logout forgets session and wedding', async () => {
    assert.deepEqual((await call('/api/weddings')).body, { detail: 'Not authenticated' });
    await signIn();
    const chosen = await choose(4821);
    assert.equal(chosen.body.wedding_id, 4821);
    assert.deepEqual((await call('/api/auth/session')).body.wedding_id, 4821);
    assert.equal((await choose('wed-orchard-77')).body.wedding_id, 'wed-orchard-77'); // an entry with only wedding_id
    assert.equal((await choose('farmhouse-archive')).status, 404); // only a subdomain: no id to choose by
    await call('/api/auth/logout', { method: 'POST' });
    const session = (await call('/api/auth/session')).body;
    assert.equal(session.authenticated, false);
    assert.equal(session.wedding_id, null);
    assert.equal((await call('/api/media')).status, 401);
  });
});

describe('media paging', () => {
  test('the all list pages through 230 distinct items; my uploads through 61 under media', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    const seen = new Set();
    let offset = 0;
    let more = true;
    while (more) {
      const { body } = await call(`/api/media?limit=48&offset=${offset}`);
      assert.ok(body.items.length <= 48);
      body.items.forEach((m) => seen.add(m.id));
      offset += body.items.length;
      more = body.hasMore;
    }
    assert.equal(seen.size, 230);
    assert.equal(offset, 230);

    const first = (await call('/api/media/my-uploads?limit=48&offset=0&sort=upload-newest')).body;
    assert.equal(first.total, 61);
    assert.equal(first.media.length, 48);
    assert.equal(first.hasMore, true);
    const last = (await call('/api/media/my-uploads?limit=48&offset=48&sort=upload-newest')).body;
    assert.deepEqual([last.media.length, last.hasMore], [13, false]);
  });

  test('my uploads are sorted by the sort field; bad paging values are validation errors', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    const { media } = (await call('/api/media/my-uploads?limit=100&offset=0&sort=taken-oldest')).body;
    const times = media.map((m) => Date.parse(m.taken_at ?? ''));
    const dated = times.filter((t) => !Number.isNaN(t));
    assert.deepEqual(dated, [...dated].sort((a, b) => a - b));
    assert.ok(times.slice(dated.length).every(Number.isNaN), 'undated items come last');
    for (const q of ['limit=-1', 'offset=x', 'sort=newest']) {
      assert.equal((await call(`/api/media/my-uploads?${q}`)).status, 422, q);
    }
  });

  test('each item has its own addresses, and they serve real files', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    const { items } = (await call('/api/media?limit=48&offset=0')).body;
    assert.equal(new Set(items.map((m) => m.file_url)).size, items.length);
    const video = items.find((m) => m.is_video);
    const range = await fetch(video.file_url, { headers: { Range: 'bytes=0-3' } });
    assert.equal(range.status, 206);
    assert.deepEqual([...new Uint8Array(await range.arrayBuffer())], [0x1a, 0x45, 0xdf, 0xa3]); // WebM (EBML) magic
    const photo = await fetch(items.find((m) => !m.is_video).thumbnail_url);
    assert.equal(photo.headers.get('content-type'), 'image/png');
  });

  test('a malformed escape in a path is a bad request, not a server failure', async () => {
    await signIn();
    for (const path of ['/media/%E0%A4%A', '/api/jobs/%zz/cancel']) {
      const res = await call(path, { method: path.startsWith('/api') ? 'POST' : 'GET' });
      assert.equal(res.status, 400, path);
      assert.equal(res.body.detail, 'Malformed percent-encoding in the address');
    }
  });
});

describe('jobs', () => {
  test('a sync stream runs start to done while /api/jobs lists it running', async () => {
    await knobs({ eventMs: 40 });
    await signIn();
    await choose('wed-harbour-2026');
    let midRun;
    const { events, broken } = await readStream('/api/sync/run/stream?direction=both&jobId=sync-1', async (_e, n) => {
      if (n === 5) midRun = (await call('/api/jobs')).body.jobs.find((j) => j.id === 'sync-1');
    });
    assert.equal(broken, false);
    assert.equal(midRun.status, 'running');
    assert.equal(midRun.weddingId, 'wed-harbour-2026');
    assert.equal(events[0].phase, 'starting');
    assert.ok(events.some((e) => e.phase === 'heartbeat'));
    const statuses = new Set(events.map((e) => e.file_status));
    for (const s of ['uploading', 'uploaded', 'downloading', 'downloaded', 'skipped', 'failed']) assert.ok(statuses.has(s), s);
    const done = events.at(-1);
    assert.equal(done.done, true);
    assert.deepEqual([done.result.upload.uploaded, done.result.download.downloaded], [5, 4]);
    const record = (await call('/api/jobs')).body.jobs.find((j) => j.id === 'sync-1');
    assert.equal(record.status, 'done');
    assert.equal(typeof record.finishedAt, 'number');
  });

  test('cancel mid-run ends the stream with cancelled; a second cancel is refused', async () => {
    await knobs({ eventMs: 100 });
    await signIn();
    await choose('wed-harbour-2026');
    const { events } = await readStream('/api/selections/export/stream?albumId=alb-ceremony&exportDir=%2Ftmp%2Fout&jobId=exp-1&title=Export', async (_e, n) => {
      if (n === 3) assert.equal((await call('/api/jobs/exp-1/cancel', { method: 'POST' })).status, 200);
    });
    assert.equal(events.at(-1).cancelled, true);
    assert.equal(events.filter((e) => e.cancelled).length, 1);
    const record = (await call('/api/jobs')).body.jobs.find((j) => j.id === 'exp-1');
    assert.deepEqual([record.status, record.message], ['cancelled', 'Cancelled']);
    assert.equal((await call('/api/jobs/exp-1/cancel', { method: 'POST' })).status, 409);
    assert.equal((await call('/api/jobs/nope/cancel', { method: 'POST' })).status, 404);
  });

  test('a sync burst sends every skipped file in order, then done, written at once or paced, and the job list agrees', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    for (const pace of [null, 1]) {
      await knobs({ syncBurst: 300, syncBurstPaceMs: pace, eventMs: 20 });
      const id = `burst-${pace}`;
      const { events } = await readStream(`/api/sync/run/stream?direction=both&jobId=${id}`);
      assert.equal(events.length, 302);
      assert.equal(events[0].phase, 'starting');
      const progress = events.slice(1, -1);
      assert.deepEqual(progress.map((e) => e.current), Array.from({ length: 300 }, (_, i) => i + 1));
      assert.ok(progress.every((e) => e.phase === 'upload' && e.file_status === 'skipped' && e.skipped === e.current && e.total === 300));
      assert.equal(new Set(progress.map((e) => e.file)).size, 300);
      assert.deepEqual(events.at(-1), { done: true, result: { upload: { uploaded: 0, total: 300 }, skipped: 300, failed: 0, total: 300 } });
      const record = (await call('/api/jobs')).body.jobs.find((j) => j.id === id);
      assert.deepEqual([record.status, record.current, record.skipped, record.message], ['done', 300, 300, '↑ 0 uploaded']);
    }
  });

  test('a cut stream breaks after N events; the job runs on or vanishes as asked', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    // The dropped job goes first: a kept one would still be running and block the next sync.
    for (const [keeps, id] of [[false, 'cut-drop'], [true, 'cut-keep']]) {
      await knobs({ cutAfter: 3, cutKeepsJob: keeps, eventMs: 50 });
      const { events, broken } = await readStream(`/api/sync/run/stream?direction=both&jobId=${id}`);
      assert.equal(broken, true);
      assert.equal(events.length, 3);
      const listed = (await call('/api/jobs')).body.jobs.find((j) => j.id === id);
      if (keeps) assert.equal(listed.status, 'running');
      else assert.equal(listed, undefined);
    }
  });
});

describe('knobs', () => {
  test('forced errors answer a route for the given number of times; reset restores the start state', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    await knobs({ errors: { 'GET /api/wedding': { status: 500, body: { detail: 'Boom' }, times: 1 } } });
    assert.deepEqual(await call('/api/wedding').then((r) => [r.status, r.body]), [500, { detail: 'Boom' }]);
    assert.equal((await call('/api/wedding')).status, 200);
    await call('/api/sync/config', { method: 'PUT', body: { sync_enabled: true, sync_folder_path: '/x', sync_direction: 'down' } });
    assert.equal((await call('/api/sync/config')).body.sync_direction, 'down');
    const recorded = (await call('/__stand-in/requests')).body.requests.find((r) => r.method === 'PUT');
    assert.equal(recorded.body, '{"sync_enabled":true,"sync_folder_path":"/x","sync_direction":"down"}');
    assert.equal(recorded.origin, origin);

    await call('/__stand-in/reset', { method: 'POST' });
    assert.equal((await call('/api/auth/session')).body.authenticated, false);
    assert.deepEqual((await call('/__stand-in/requests')).body.requests.map((r) => r.path), ['/api/auth/session']);
    await signIn();
    await choose('wed-harbour-2026');
    assert.equal((await call('/api/sync/config')).body.sync_direction, 'both');
  });

  test('mediaCount gives the chosen wedding that many generated items, with accented and upper-case names', async () => {
    await signIn();
    await choose('wed-harbour-2026');
    await knobs({ mediaCount: 5000 });
    const ids = new Set();
    const names = [];
    for (let offset = 0, more = true; more; ) {
      const { body } = await call(`/api/media?limit=500&offset=${offset}`);
      body.items.forEach((m) => {
        ids.add(m.id);
        names.push(m.file_name ?? m.fileName ?? '');
      });
      offset += body.items.length;
      more = body.hasMore;
    }
    assert.equal(ids.size, 5000);
    assert.ok(names.some((n) => n.startsWith('Église_')) && names.some((n) => n.endsWith('.JPG')));
    assert.equal((await call('/api/media/my-uploads?limit=48&offset=0')).body.total, Math.round((61 * 5000) / 230));
    await knobs({ mediaCount: null });
    assert.equal((await call('/api/media?limit=48&offset=0')).body.total, 230);
  });

  test('an empty account has no weddings', async () => {
    await knobs({ empty: true });
    await signIn();
    assert.deepEqual((await call('/api/weddings')).body, { weddings: [] });
  });
});

describe('process', () => {
  test('a delayed listen, 503 while unready, and a clean exit on SIGTERM', async () => {
    const child = spawn(process.execPath, [serverPath, '--port', '0', '--refuse-for', '0.3', '--unready-for', '1.5'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const started = Date.now();
    const line = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        if (out.includes('\n')) resolve(out);
      });
      child.on('exit', (code) => reject(new Error(`exited early with ${code}`)));
    });
    assert.ok(Date.now() - started >= 300, 'listening waits for --refuse-for');
    const url = /listening on (\S+)/.exec(line)[1];
    const first = await fetch(`${url}/health`);
    assert.equal(first.status, 503);
    let status = first.status;
    while (status === 503 && Date.now() - started < 10000) {
      await new Promise((r) => setTimeout(r, 100));
      status = (await fetch(`${url}/health`)).status;
    }
    assert.equal(status, 200);
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve([code, signal])));
    child.kill('SIGTERM');
    assert.deepEqual(await exited, [0, null]);
  });
});
