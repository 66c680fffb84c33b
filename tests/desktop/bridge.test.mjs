// The script bridge in the real web view: a page from the local origin runs
// the steps this test hands it (through a listener on 127.0.0.1:8787) and
// reports what the bridge answered.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { desktopSession, findWindow, waitFor, isAlive, closeWindow, within, sidecarPortListener } from './harness.mjs';
import { driver } from './flows.mjs';

const BRIDGEPAGE_HOST = process.env.DOVRA_BRIDGEPAGE_HOST;
const CONTROL_SCRIPT = readFileSync(new URL('./bridgepage/control.js', import.meta.url), 'utf8');
const REMOTE = 'http://127.0.0.1:8787';
const ACL = (cmd) => `Command ${cmd} not allowed by ACL`;

// The sidecar beside the test host: started by the host with no arguments it
// records its pid and stays; "echo" prints its arguments and fails with 3;
// "page" records its pid apart and stays.
const SIDECAR = `#!/bin/sh
rec="$(dirname "$0")/record"
case "$1" in
  echo) shift; echo "out:$*"; echo "err:$#" >&2; exit 3 ;;
  page) echo "pid=$$" > "$rec.page.tmp"; mv "$rec.page.tmp" "$rec.page"; exec sleep 300 ;;
esac
echo "pid=$$" > "$rec.tmp"; mv "$rec.tmp" "$rec"
exec sleep 300
`;
// Stands in for the desktop's opener: records its arguments, one per line.
const FAKE_OPENER = `#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done >> "$(dirname "$0")/opened"
`;

const session = desktopSession();
const { findByName, pressKey, click } = driver(session);
let nextId = 1;
const queue = [];
const pollers = [];
const pending = new Map();
const frameReports = [];

function deliver() {
  while (queue.length && pollers.length) pollers.shift()(queue.shift());
}

sidecarPortListener((req, res) => {
  const url = new URL(req.url, REMOTE);
  res.setHeader('Access-Control-Allow-Origin', '*');
  const html = (body) => {
    res.setHeader('Content-Type', 'text/html');
    res.end(body);
  };
  if (url.pathname === '/next') {
    res.setHeader('Content-Type', 'application/json');
    let done = false;
    const answer = (step) => {
      if (done) return false;
      done = true;
      res.end(JSON.stringify(step));
      return true;
    };
    const timer = setTimeout(() => answer({}), 1000);
    pollers.push((step) => {
      clearTimeout(timer);
      if (!answer(step)) queue.unshift(step);
    });
    deliver();
  } else if (url.pathname === '/result' || url.pathname === '/frame-report') {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const report = JSON.parse(body);
      if (url.pathname === '/frame-report') frameReports.push(report);
      else pending.get(report.id)?.(report);
      res.end('{}');
    });
  } else if (url.pathname === '/control.js') {
    res.setHeader('Content-Type', 'text/javascript');
    res.end(CONTROL_SCRIPT);
  } else if (url.pathname === '/remote.html') {
    html('<!doctype html><title>remote page</title><script src="/control.js"></script>');
  } else if (url.pathname === '/frame.html') {
    // A page of another origin inside the local page tries the bridge's
    // transport directly.
    html(`<!doctype html><script>
      (async () => {
        const report = (r) => fetch('/frame-report', { method: 'POST', body: JSON.stringify(r) });
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.dovraBridge;
        const internals = typeof window.__DOVRA_INTERNALS__;
        if (!handler) return report({ handler: false, internals });
        try {
          report({ handler: true, internals, answer: await handler.postMessage(JSON.stringify({ cmd: 'plugin:app|name', args: {} })) });
        } catch (e) {
          report({ handler: true, internals, error: String(e) });
        }
      })();
    </script>`);
  } else {
    res.statusCode = 404;
    res.end();
  }
});

// Hands `code` (the body of an async function) to whichever page polls next.
function sendToPage(code) {
  const id = nextId++;
  queue.push({ id, code });
  deliver();
  return id;
}
// Runs `code` in the page and resolves with its outcome.
function inPage(code, timeoutMs = 30000) {
  const id = sendToPage(code);
  const outcome = new Promise((resolve) => pending.set(id, resolve));
  return within(outcome, timeoutMs, { error: `step ${id} timed out` }).finally(() => pending.delete(id));
}
const invoke = (cmd, args = {}) => inPage(`return await window.__DOVRA_INTERNALS__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);

let sb;
let host;

test('the host starts the bridge page from the local origin with only the internal global', async () => {
  sb = session.sandbox({ host: BRIDGEPAGE_HOST });
  writeFileSync(join(sb.app, 'dovra-sidecar'), SIDECAR, { mode: 0o755 });
  const fakeBin = join(sb.root, 'bin');
  mkdirSync(fakeBin);
  writeFileSync(join(fakeBin, 'xdg-open'), FAKE_OPENER, { mode: 0o755 });
  host = session.launch(sb, { env: { PATH: `${fakeBin}:${process.env.PATH}` } });
  session.defer(() => {
    const page = join(sb.app, 'record.page');
    if (existsSync(page)) {
      const pid = Number(readFileSync(page, 'utf8').match(/pid=(\d+)/)[1]);
      if (isAlive(pid)) process.kill(pid, 'SIGKILL');
    }
  });
  await findWindow(session.display, undefined, host);
  const r = await inPage('return { internals: typeof window.__DOVRA_INTERNALS__, public: typeof window.__DOVRA__ };');
  assert.equal(r.origin, 'dovra://localhost');
  assert.deepEqual(r.ok, { internals: 'object', public: 'undefined' });
});

test('commands without a grant for this window and origin fail with the ACL text as a plain string', async () => {
  for (const [cmd, args] of [
    ['plugin:dialog|confirm', { message: 'Sure?' }],
    ['plugin:window|set_size', { label: 'main', value: { Physical: { width: 10, height: 10 } } }],
    ['plugin:shell|kill', { pid: 1 }],
    ['plugin:fs|write_file', { path: '/tmp/x' }],
    ['plugin:nothing|here', {}],
  ]) {
    const r = await invoke(cmd, args);
    assert.equal(r.error, ACL(cmd), cmd);
    assert.equal(r.errorType, 'string', cmd);
  }
  // The dialog plug-in's page-start script puts confirm behind its confirm command.
  const confirmed = await inPage("return await window.confirm('Delete everything?');");
  assert.equal(confirmed.error, ACL('plugin:dialog|confirm'));
});

test('the file-system plug-in refuses every path and touches nothing', async () => {
  const made = join(sb.root, 'made-by-page');
  for (const [cmd, args] of [
    ['plugin:fs|read_file', { path: '/etc/hostname' }],
    ['plugin:fs|read_text_file', { path: '/etc/hostname' }],
    ['plugin:fs|read_dir', { path: sb.root }],
    ['plugin:fs|exists', { path: '/etc/hostname' }],
    ['plugin:fs|mkdir', { path: made, options: { recursive: true } }],
    ['plugin:fs|read_file', { path: 'relative/name' }],
  ]) {
    const r = await invoke(cmd, args);
    assert.equal(r.error, `forbidden path: ${args.path}`, cmd);
  }
  assert.equal(existsSync(made), false);
});

test('spawn and execute run only the sidecar beside the host', async () => {
  for (const [cmd, args, program] of [
    ['plugin:shell|spawn', { program: 'sh', args: ['-c', 'touch /tmp/owned'], options: {} }, 'sh'],
    ['plugin:shell|execute', { program: '/bin/echo', args: ['hi'], options: {} }, '/bin/echo'],
    ['plugin:shell|execute', { program: 'dovra-sidecar', args: ['echo'], options: {} }, 'dovra-sidecar'],
    ['plugin:shell|spawn', { program: '../app/dovra-sidecar', args: [], options: { sidecar: true } }, '../app/dovra-sidecar'],
  ]) {
    const r = await invoke(cmd, args);
    assert.equal(r.error, `program not allowed on the configured shell scope: ${program}`, cmd);
  }
  const ran = await invoke('plugin:shell|execute', { program: 'dovra-sidecar', args: ['echo', 'a b', 'c;d'], options: { sidecar: true } });
  assert.deepEqual(ran.ok, { code: 3, signal: null, stdout: 'out:a b c;d\n', stderr: 'err:2\n' });
});

test('the core plug-ins answer read-only queries and refuse what the host cannot back', async () => {
  const r = await inPage(`
    const i = window.__DOVRA_INTERNALS__.invoke;
    return {
      name: await i('plugin:app|name'),
      version: await i('plugin:app|version'),
      identifier: await i('plugin:app|identifier'),
      title: await i('plugin:window|title', { label: 'main' }),
      size: await i('plugin:window|inner_size', { label: 'main' }),
      joined: await i('plugin:path|join', { paths: ['/a', 'b/../c', 'd.txt'] }),
      ext: await i('plugin:path|extname', { path: '/a/d.txt' }),
      tray: await i('plugin:tray|new', {}).catch((e) => 'refused: ' + e),
    };`);
  assert.deepEqual(r.ok, {
    name: 'Dovra Desktop',
    version: '1.0.0',
    identifier: 'com.harvenne.dovra-desktop',
    title: 'Dovra Desktop',
    size: { width: 1280, height: 800 },
    joined: '/a/c/d.txt',
    ext: 'txt',
    tray: 'refused: command plugin:tray|new is not supported by this host',
  });
});

test('events emitted by the page reach its listeners', async () => {
  const r = await inPage(`
    const b = window.__DOVRA_INTERNALS__;
    const got = new Promise((resolve) => {
      const handler = b.transformCallback((e) => resolve(e));
      b.invoke('plugin:event|listen', { event: 'bridge-test', target: { kind: 'Any' }, handler });
    });
    await new Promise((r) => setTimeout(r, 50));
    await b.invoke('plugin:event|emit', { event: 'bridge-test', payload: { n: 1, text: '</script>' } });
    const e = await got;
    return { event: e.event, payload: e.payload };`);
  assert.deepEqual(r.ok, { event: 'bridge-test', payload: { n: 1, text: '</script>' } });
});

test('a message dialog passes the bridge and answers true for OK', async () => {
  const answer = invoke('plugin:dialog|message', { message: 'Saved.', title: 'Bridge test message', kind: 'info', buttons: 'Ok' });
  const dialog = await findByName('Bridge test message');
  await pressKey(dialog, 'Return');
  assert.deepEqual((await answer).ok, true);
});

test('the native folder chooser opens for dialog open and answers null when cancelled', async () => {
  const answer = invoke('plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Choose bridge folder', defaultPath: sb.root } });
  const chooser = await findByName('Choose bridge folder');
  await pressKey(chooser, 'Escape');
  const r = await answer;
  assert.ok(!('error' in r), r.error);
  assert.equal(r.ok, null);
});

test('a click on a new-window link to a web address goes to the desktop opener as one argument', async () => {
  const opened = join(sb.root, 'bin', 'opened');
  await inPage(`document.getElementById('file-link').click(); document.getElementById('web-link').click();`);
  await waitFor('the opener', () => existsSync(opened));
  // Give a wrongly opened file link the time to show up too.
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(readFileSync(opened, 'utf8'), 'https://harvenne.test/help?q=a%20b&x=1\n');
  const direct = await invoke('plugin:shell|open', { path: 'file:///etc/passwd' });
  assert.match(direct.error, /^cannot open "file:\/\/\/etc\/passwd"/);
});

test('a frame of another origin inside the local page is refused even through the raw transport', async () => {
  frameReports.length = 0;
  await inPage(`const f = document.createElement('iframe'); f.src = '${REMOTE}/frame.html'; document.body.append(f);`);
  const report = await waitFor('the frame report', () => frameReports[0]);
  assert.equal(report.internals, 'undefined');
  assert.deepEqual(report.answer && JSON.parse(report.answer), { error: ACL('plugin:app|name') }, JSON.stringify(report));
});

test('a script cannot take the window elsewhere: the page stays on the local origin with its bridge', async () => {
  // Start a program through the bridge first: it must end with the application.
  const spawned = await invoke('plugin:shell|spawn', { program: 'dovra-sidecar', args: ['page'], options: { sidecar: true } });
  assert.equal(typeof spawned.ok, 'number', JSON.stringify(spawned));

  const opened = join(sb.root, 'bin', 'opened');
  const openedBefore = existsSync(opened) ? readFileSync(opened, 'utf8') : '';
  for (const target of [`${REMOTE}/remote.html`, 'https://harvenne.test/away', 'mailto:studio@harvenne.test', 'about:blank', 'data:text/html,<p>elsewhere</p>']) {
    await inPage(`setTimeout(() => { location.href = ${JSON.stringify(target)}; }, 0); return true;`);
    // Time for the navigation to land, had it been let through.
    await new Promise((r) => setTimeout(r, 1500));
    // The remote page runs the same control script: had the window gone
    // there, it would take this step.
    const r = await inPage(
      `return { href: location.href, internals: typeof window.__DOVRA_INTERNALS__, name: await window.__DOVRA_INTERNALS__.invoke('plugin:app|name') };`,
      10000,
    );
    assert.equal(r.origin, 'dovra://localhost', `${target}: ${JSON.stringify(r)}`);
    assert.deepEqual({ ...r.ok, href: r.ok?.href.startsWith('dovra://localhost/') }, { href: true, internals: 'object', name: 'Dovra Desktop' }, target);
  }
  assert.equal(existsSync(opened) ? readFileSync(opened, 'utf8') : '', openedBefore, 'a script opens nothing on the desktop');
});

test('a user\'s click on a link to a web address sends it to the desktop opener and leaves the page where it is', async () => {
  const opened = join(sb.root, 'bin', 'opened');
  const openedBefore = existsSync(opened) ? readFileSync(opened, 'utf8') : '';
  const at = await inPage(`
    const box = document.getElementById('same-window-link').getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`);
  // The window sits at the display's top left; the page fills it.
  await click(at.ok);
  await waitFor('the opener', () => existsSync(opened) && readFileSync(opened, 'utf8') !== openedBefore, 15000);
  assert.equal(readFileSync(opened, 'utf8').slice(openedBefore.length), 'https://harvenne.test/same\n');
  await new Promise((r) => setTimeout(r, 1000));
  const r = await inPage('return location.href;', 10000);
  assert.equal(r.origin, 'dovra://localhost');
});

test('programs the page started end with the application; the startup sidecar does not', async () => {
  const pagePid = await waitFor('the page-started program', () => {
    const p = join(sb.app, 'record.page');
    return existsSync(p) && Number(readFileSync(p, 'utf8').match(/pid=(\d+)/)?.[1]);
  });
  const sidecarPid = Number(sb.record().pid);
  assert.ok(isAlive(pagePid) && isAlive(sidecarPid));
  await closeWindow(session.display, await findWindow(session.display));
  await host.exited;
  await waitFor('the page-started program to end', () => !isAlive(pagePid), 5000);
  assert.ok(isAlive(sidecarPid), 'the startup sidecar keeps running');
});
