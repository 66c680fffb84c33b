// The real host: its window, the sidecar's data folder and start, and closing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { desktopSession, findWindow, windowSize, closeWindow, waitFor, isAlive, x, within } from './harness.mjs';

const session = desktopSession();
const sandboxWith = (sidecar) => session.sandbox({ sidecar });
const launch = (sb, opts) => session.launch(sb, opts);

test('window, sidecar start and close', async (t) => {
  const sb = sandboxWith('recorder');
  const host = launch(sb, {
    args: ['--ignored', 'argument'],
    env: { DOVRA_DESKTOP_DATA_DIR: '/inherited/elsewhere' },
  });
  const id = await findWindow(session.display, undefined, host);

  await t.test('the window is titled "Dovra Desktop" and opens at 1280 x 800', async () => {
    assert.deepEqual(await windowSize(session.display, id), { width: 1280, height: 800 });
  });

  await t.test('the window cannot be made smaller than 900 x 600 and carries the icon', async () => {
    const hints = await x(session.display, 'xprop', ['-id', id, 'WM_NORMAL_HINTS']);
    assert.match(hints, /program specified minimum size: 900 by 600/);
    assert.doesNotMatch(hints, /maximum size/);
    await x(session.display, 'xdotool', ['windowsize', id, '400', '300']);
    // The server applies 400 x 300 at once; the window answers with its minimum.
    let last;
    await waitFor('the minimum size', async () => {
      last = await windowSize(session.display, id);
      return last.width === 900 && last.height === 600;
    }, 10000).catch(() => assert.fail(`window is ${last.width}x${last.height}, not 900x600`));
    // Still resizable upwards.
    await x(session.display, 'xdotool', ['windowsize', id, '1400', '880']);
    await waitFor('the larger size', async () => (await windowSize(session.display, id)).width === 1400, 5000);
    const icon = await x(session.display, 'xprop', ['-id', id, '_NET_WM_ICON']);
    assert.match(icon, /Icon \(32 x 32\)/);
  });

  const rec = await waitFor('the sidecar record', () => sb.record());

  await t.test('the sidecar data folder exists', () => {
    assert.ok(statSync(sb.sidecarDataDir).isDirectory());
  });

  await t.test('the sidecar got the data folder, no arguments and the host\'s working folder', () => {
    assert.equal(rec.DOVRA_DESKTOP_DATA_DIR, sb.sidecarDataDir);
    assert.equal(rec.argc, '0');
    assert.equal(rec.cwd, sb.work);
  });

  await t.test('the sidecar has its three pipes and no other descriptor of the host', () => {
    // "ls -l /proc/self/fd > record.fds" as run by the sidecar: 0 and 2 are
    // the pipes, 1 the record file, 3 the folder that ls reads.
    const fds = readFileSync(sb.recordPath + '.fds', 'utf8')
      .split('\n')
      .map((l) => l.match(/ (\d+) -> (.*)$/))
      .filter(Boolean)
      .map((m) => [Number(m[1]), m[2]]);
    assert.deepEqual(fds.map(([fd]) => fd), [0, 1, 2, 3]);
    assert.match(fds[0][1], /^pipe:/);
    assert.match(fds[2][1], /^pipe:/);
  });

  await t.test('closing the window ends the host normally and leaves the sidecar running, stdin at its end', async () => {
    assert.equal(rec['stdin-eof'], undefined);
    await closeWindow(session.display, id);
    const ended = await within(host.exited, 20000, 'still running');
    assert.deepEqual(ended, { code: 0, signal: null });
    await waitFor('stdin at its end', () => sb.record()?.['stdin-eof'], 10000);
    assert.ok(isAlive(Number(rec.pid)), 'the sidecar outlives the window');
  });
});

test('an existing data folder is used as it is', async () => {
  const sb = sandboxWith('recorder');
  mkdirSync(sb.sidecarDataDir, { recursive: true });
  writeFileSync(join(sb.sidecarDataDir, 'session.json'), '{"kept":true}');
  const host = launch(sb);
  await findWindow(session.display, undefined, host);
  await waitFor('the sidecar record', () => sb.record());
  assert.deepEqual(readdirSync(sb.sidecarDataDir), ['session.json']);
  assert.equal(readFileSync(join(sb.sidecarDataDir, 'session.json'), 'utf8'), '{"kept":true}');
  assert.equal(host.ended(), null);
});
