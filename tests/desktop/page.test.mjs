// The page inside the host's web view: served from dovra://localhost, talking
// to 127.0.0.1:8787 (a listener of the test's own here).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { desktopSession, findWindow, waitFor, sleep, sidecarPortListener, x, X11_TOOL, TESTPAGE_HOST } from './harness.mjs';

const session = desktopSession();
const requests = [];

sidecarPortListener((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1:8787');
  requests.push({ method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), origin: req.headers.origin });
  res.setHeader('Access-Control-Allow-Origin', '*');
  res.setHeader('Access-Control-Allow-Headers', '*');
  res.setHeader('Content-Type', 'application/json');
  if (url.pathname === '/health') res.end('{"status":"ok"}');
  else if (url.pathname === '/report') res.end('{}');
  else {
    res.statusCode = 404;
    res.end('{"detail":"not here"}');
  }
});

const runHost = (sb) => session.launch(sb);

test('a page from the local origin: origin, history, reload on a page path, local storage across restarts', async () => {
  // The test page has no sidecar to wait for; a silent one keeps the host up.
  const sb = session.sandbox({ host: TESTPAGE_HOST, sidecar: 'recorder' });

  const reports = () => requests.filter((r) => r.path === '/report');
  let host = runHost(sb);
  await findWindow(session.display, undefined, host);
  const first = await waitFor('the first report', () => reports().find((r) => r.query.step === 'first'));
  assert.equal(first.origin, 'dovra://localhost');
  assert.equal(first.query.origin, 'dovra://localhost');
  assert.equal(first.query.pushState, 'ok');
  assert.equal(first.query.path, '/gallery');
  assert.equal(first.query.previous, '');

  // Reloading /gallery, which names no file, gets the page shell again.
  const reloaded = await waitFor('the report after reload', () => reports().find((r) => r.query.step === 'reloaded'));
  assert.equal(reloaded.query.path, '/gallery');
  assert.equal(reloaded.query.title, 'Dovra Desktop test page');

  await host.stop();
  sb.killSidecar();
  // The killed host's web processes write its storage out as they go; the
  // next run starts once they are gone.
  await waitFor('the first run to end entirely', () => sb.processes().length === 0, 15000);
  requests.length = 0;

  host = runHost(sb);
  const again = await waitFor('the report of the second run', () => reports().find((r) => r.query.step === 'first'));
  assert.match(again.query.previous, /^run-\d+$/, 'local storage survived the restart');
  await host.stop();
});

test('the real page probes the sidecar from dovra://localhost', async () => {
  const sb = session.sandbox({ sidecar: 'recorder' });
  requests.length = 0;
  const host = runHost(sb);
  await findWindow(session.display, undefined, host);
  const probe = await waitFor('a /health probe', () => requests.find((r) => r.path === '/health'));
  assert.equal(probe.origin, 'dovra://localhost');
  await host.stop();
});

test('files and links dragged from another program are refused: the web view never opens them', async () => {
  const sb = session.sandbox({ sidecar: 'recorder' });
  // Opened in place of the page, either would ask the port for /dropped-page.
  const file = join(sb.work, 'dropped.html');
  writeFileSync(file, '<img src="http://127.0.0.1:8787/dropped-page">');
  requests.length = 0;
  const host = runHost(sb);
  const id = await findWindow(session.display, undefined, host);
  await waitFor('a /health probe', () => requests.find((r) => r.path === '/health'));

  for (const uri of [pathToFileURL(file).href, 'http://127.0.0.1:8787/dropped-page']) {
    const answer = await x(session.display, X11_TOOL, ['drop', id, '640', '400', uri]);
    assert.equal(answer.trim(), 'status refuse', uri);
  }
  await sleep(2000);
  assert.deepEqual(requests.filter((r) => r.path === '/dropped-page'), []);
  assert.equal(host.ended(), null);
  await host.stop();
});
