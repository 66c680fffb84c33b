// The real host with sidecars that misbehave, or none at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { desktopSession, findWindow, waitFor, watchMaps, sleep, within } from './harness.mjs';

const session = desktopSession();

function start(sidecar) {
  const sb = session.sandbox({ sidecar });
  return { sb, host: session.launch(sb) };
}

test('a sidecar that writes 50 MB to stdout and to stderr is not held up', async () => {
  const { sb, host } = start('spew');
  await findWindow(session.display, undefined, host);
  await waitFor('the sidecar to get through its output', () => sb.record()?.['spew-done'], 60000);
  assert.equal(host.ended(), null, 'the host keeps running');
  await host.stop();
});

test('a sidecar that ends at once leaves the window open', async () => {
  const { sb, host } = start('exits');
  await findWindow(session.display, undefined, host);
  await waitFor('the sidecar to run', () => sb.record());
  await sleep(1500);
  assert.equal(host.ended(), null, 'the host keeps running');
  await findWindow(session.display, 2000, host);
  await host.stop();
});

test('without a sidecar beside it the host reports "failed to spawn sidecar" and ends after its window appeared', async () => {
  const watcher = await watchMaps(session.display);
  session.defer(() => watcher.stop());
  const { sb, host } = start(null);
  const ended = await within(host.exited, 30000, 'still running');
  assert.deepEqual(ended, { code: null, signal: 'SIGABRT' });
  assert.match(host.stderr(), /^thread 'main' failed: failed to spawn sidecar: No such file or directory \(os error 2\)/m);
  // The data folder was made before the start failed.
  assert.ok(existsSync(sb.sidecarDataDir));
  await sleep(200);
  assert.ok(watcher.maps().length >= 1, 'the window was mapped before the host ended');
  watcher.stop();
});
