// The real Windows host under wine and Xvfb, with the stand-in web-view
// loader beside it (the runtime itself does not run under wine): its window,
// its web view's set-up, the loopback grant, the local origin, the bridge,
// dialogs, reloads, new windows, navigations and the setup step, the title
// bar's light or dark; then starts on a small screen, at 144 DPI with apps
// set to dark, with a slow runtime that refuses the grant, with one that
// will not name the page's browser context, and closed while the web view
// starts.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { CONTEXT_QUESTION, loopbackGrant } from '../common/loopback-grant.mjs';

import {
  fakeChannel,
  launchHost,
  makePrefix,
  removeRoot,
  sleep,
  startXvfb,
  tempRoot,
  waitFor,
  windowsPath,
  within,
} from './wine-desktop.mjs';

const BUILD = process.env.DOVRA_WINDOWS_BUILD;
const DIST = process.env.DOVRA_DIST_DIR;
assert.ok(BUILD && DIST, 'DOVRA_WINDOWS_BUILD and DOVRA_DIST_DIR must be set (ctest sets them)');
const EXE = join(BUILD, 'dovra-desktop.exe');
const SIDECAR = join(BUILD, 'tests/windows/dovra-sidecar.exe');
const FAKE_LOADER = join(BUILD, 'tests/windows/fake-webview/WebView2Loader.dll');
const FAKE_DWM = join(BUILD, 'tests/windows/fake-dwmapi/dwmapi.dll');
const PERSONALIZE = 'Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize';
// The window attribute that asks for a dark title bar, and its number on
// systems from before it was made public.
const DARK_TITLE_BAR = 20;
const DARK_TITLE_BAR_OLD = 19;

const REPO = join(dirname(fileURLToPath(import.meta.url)), '../..');
const IDENTIFIER = 'com.harvenne.dovra-desktop';
const ORIGIN = 'http://dovra.localhost';
const ACL = (key) => `Command ${key} not allowed by ACL`;
// The browser context the stand-in puts the page in, unless told to use the
// default one.
const PAGE_CONTEXT = '9C2D6E41B07A4F58A3E1D2C4B5F60718';
// What the host asked of the web view's DevTools.
const devtoolsCalls = (run) =>
  run.channel.records.filter((r) => r.event === 'devtools').map((c) => ({ method: c.method, params: JSON.parse(c.params) }));
// A fatal report of the host: "thread '<name>' failed: ...".
const FATAL = /thread '[^']*' failed/;

let root;
let prefix;
let xvfb;
// The first start's profile folder, which the second start must use too,
// and what the first start's page kept in local storage there.
let firstProfile;
const STORED = JSON.stringify({ state: { weddingId: 7, weddingName: 'Elin & Tomas' }, version: 0 });

before(async () => {
  root = tempRoot();
  [prefix, xvfb] = await Promise.all([makePrefix(root), startXvfb()]);
  // Addresses the host hands to the desktop go to the test sidecar, which
  // records them.
  for (const scheme of ['http', 'https', 'mailto', 'tel']) {
    await prefix.setOpener(scheme, `"${windowsPath(SIDECAR)}" --opened "%1"`);
  }
});

after(async () => {
  await prefix?.stop();
  await xvfb?.stop();
  if (root) removeRoot(root);
});

// wine starts the session's desktop program when the first window is made
// and waits a fixed time for it; on a loaded machine that wait can run out,
// and then no program of the session can make a window. That is wine's, not
// the host's, so such a start is made once more.
const NO_DESKTOP = /cannot create the window "main": Invalid window handle/;

// One start of the host with the stand-in loader. Resolves once the first
// page load has run through the fake (or the first record that `until`
// accepts) or, with `toEnd`, once the host has ended by itself.
async function startHost(name, { sidecar = SIDECAR, env = {}, toEnd = false, display, until } = {}, attempt = 1) {
  const channel = await fakeChannel();
  const folder = join(root, attempt === 1 ? name : `${name}-${attempt}`);
  const record = `${folder}-sidecar-record`;
  const dwmRecord = `${folder}-dwm-record`;
  const openRecord = `${folder}-opened`;
  const host = launchHost({
    prefix,
    display: display ?? xvfb.display,
    exe: EXE,
    loader: FAKE_LOADER,
    dwm: FAKE_DWM,
    sidecar,
    folder,
    channel,
    env: {
      DOVRA_TEST_SIDECAR_RECORD: windowsPath(record),
      DOVRA_FAKE_DWM_RECORD: windowsPath(dwmRecord),
      DOVRA_TEST_OPEN_RECORD: windowsPath(openRecord),
      ...env,
    },
  });
  // The addresses handed to the desktop so far.
  const opened = () => (existsSync(openRecord) ? readFileSync(openRecord, 'utf8').split(/\r?\n/).filter(Boolean) : []);
  // The window attributes set so far.
  const windowAttributes = () =>
    existsSync(dwmRecord)
      ? readFileSync(dwmRecord, 'utf8')
          .split(/\r?\n/)
          .filter(Boolean)
          .map((line) => {
            const [window, attribute, value, refused] = line.split(' ');
            return { window: Number(window), attribute: Number(attribute), value: Number(value), refused: Boolean(refused) };
          })
      : [];
  const sidecarRecord = () => {
    if (!existsSync(record)) return null;
    return Object.fromEntries(
      readFileSync(record, 'utf8')
        .split(/\r?\n/)
        .filter(Boolean)
        .map((line) => {
          const eq = line.indexOf('=');
          return eq > 0 ? [line.slice(0, eq), line.slice(eq + 1)] : [line, true];
        }),
    );
  };
  const run = { channel, host, sidecarRecord, windowAttributes, opened, folder };
  const loaded = toEnd
    ? new Promise(() => {})
    : channel.waitRecord('the first page load', until ?? ((r) => r.event === 'navigation'), 90000);
  const ended = (toEnd ? within(host.exited, 60000) : host.exited).then((e) => ({ ended: e }));
  const first = await Promise.race([loaded, ended]);
  if (first.ended && NO_DESKTOP.test(host.stderr) && attempt === 1) {
    console.error(`wine's desktop was not ready; starting the host once more: ${host.stderr.trim()}`);
    await stopHost(run);
    return startHost(name, { sidecar, env, toEnd, display, until }, attempt + 1);
  }
  if (first.ended && !toEnd) throw new Error(`host ended early (${JSON.stringify(first.ended)}): ${host.stderr}`);
  if (toEnd) run.ended = first.ended;
  return run;
}

// Ends the host and the prefix's wine server with it: a host started while
// the server winds down after the last one can find no desktop window.
async function stopHost(run) {
  if (!run) return;
  await run.host.kill();
  run.channel.close();
  await prefix.stop();
}

// The client area's minimum: the window's minimum track size less its frame.
function minClient(w) {
  return {
    width: w.minTrack.width - (w.window.width - w.client.width),
    height: w.minTrack.height - (w.window.height - w.client.height),
  };
}

const size = (r) => ({ width: r.width, height: r.height });

describe('at 96 DPI', () => {
  let run;
  let state;
  before(async () => {
    run = await startHost('first');
    state = await run.channel.command('state');
    firstProfile = state.userDataFolder;
  });
  after(() => stopHost(run));

  const web = 'https://harvenne.test/help?q=a%20b&x=1';
  // The addresses handed to the desktop since the first `from`; each line
  // also says whether its handler was started inside a web view event.
  const openedFrom = (from) =>
    waitFor('the opener', () => run.opened().length > from && run.opened().slice(from), 5000).catch(() => []);
  // Nothing else turned up: an address opened by mistake has had its time.
  const nothingOpenedFrom = async (from) => {
    await sleep(1500);
    assert.deepEqual(run.opened().slice(from), []);
  };

  test('the web view is created once, for the main window, with a profile under the local app data', () => {
    const records = run.channel.records;
    const created = records.filter((r) => r.event === 'createEnvironment');
    assert.equal(created.length, 1);
    assert.equal(created[0].browserFolder, null);
    assert.equal(created[0].options, false, 'no environment options: browser extensions stay off');
    assert.ok(
      state.userDataFolder.startsWith(`${state.localAppData}\\${IDENTIFIER}\\`),
      `${state.userDataFolder} is under ${state.localAppData}\\${IDENTIFIER}`,
    );
    assert.ok(existsSync(prefix.hostPath(state.userDataFolder)));
    assert.deepEqual(
      records.filter((r) => r.event === 'createController').map((r) => r.parentIsWindow),
      [true],
    );
  });

  test('keyboard zoom and developer tools are off, messages are on, the default menus are left alone, and only the local origin is intercepted', () => {
    const [view] = state.controllers;
    assert.equal(view.settingsChanged.IsZoomControlEnabled, false);
    assert.equal(view.settingsChanged.AreDevToolsEnabled, false);
    assert.notEqual(view.settingsChanged.IsWebMessageEnabled, false);
    assert.equal('AreDefaultContextMenusEnabled' in view.settingsChanged, false);
    assert.deepEqual(view.filters, [{ uri: `${ORIGIN}/*`, context: 0 }]);
  });

  test('the bridge and then the plug-ins\' scripts are in place before the page is requested, and the page is the local origin\'s shell', () => {
    const records = run.channel.records;
    const navigate = records.findIndex((r) => r.event === 'navigate');
    const script = (pattern) => records.findIndex((r) => r.event === 'addScript' && pattern.test(r.script));
    const bridge = script(/var token = "[0-9a-f]{32}"/);
    assert.ok(bridge >= 0, 'a bridge script with its page token');
    for (const [name, pattern] of [['links', /plugin:shell\|open/], ['alert and confirm', /window\.confirm\s*=/]]) {
      const at = script(pattern);
      assert.ok(at > bridge, `the script for ${name} comes after the bridge`);
      assert.ok(at < navigate, `the script for ${name} comes before the navigation`);
    }
    assert.ok(records.findIndex((r) => r.event === 'addFilter') < navigate);
    assert.match(records[navigate].uri, /^http:\/\/dovra\.localhost\/(index\.html)?$/);
    const load = records.find((r) => r.event === 'navigation').result;
    assert.equal(load.cancelled, false);
    assert.equal(load.document.response.status, 200);
    assert.equal(load.document.response.length, readFileSync(join(DIST, 'index.html')).length);
    assert.equal(state.controllers[0].source, records[navigate].uri);
    // Every script the host added was confirmed before the first document
    // was made, so that document has them all.
    const added = records.filter((r) => r.event === 'addScript').map((r) => r.id);
    assert.deepEqual([...load.document.scripts].sort(), [...added].sort());
  });

  test('the page of the local origin, and only it, may reach services on this computer, from its first document on, in the page\'s own browser context', async () => {
    assert.deepEqual(devtoolsCalls(run), [CONTEXT_QUESTION, loopbackGrant(PAGE_CONTEXT)]);
    assert.equal(run.channel.records.find((r) => r.event === 'navigation').result.document.loopback, 'granted');
    const cases = [
      // [origin, permission, state, in the browser's default context rather than the page's]
      [ORIGIN, 'loopback-network', 'granted'],
      [ORIGIN, 'local-network', 'prompt'],
      ['https://dovra.localhost', 'loopback-network', 'prompt'],
      ['https://harvenne.test', 'loopback-network', 'prompt'],
      ['*', 'loopback-network', 'prompt'],
      [ORIGIN, 'loopback-network', 'prompt', true],
    ];
    for (const [origin, name, expected, inDefaultContext = false] of cases) {
      const state = (await run.channel.command('permission', { origin, name, inDefaultContext })).state;
      assert.equal(state, expected, `${name} for ${origin} in ${inDefaultContext ? 'the default context' : 'the page\'s'}`);
    }
  });

  test('files and links dragged in from outside are kept from the web view, so a drop cannot replace the page', () => {
    assert.equal(state.controllers[0].allowExternalDrop, false);
  });

  test('the window: title, 1280 × 800 client area, minimum 900 × 600, visible, focused, resizable, the configured icon; the web view fills it', async () => {
    const w = await run.channel.command('window');
    assert.equal(w.title, 'Dovra Desktop');
    assert.equal(w.dpi, 96);
    assert.deepEqual(size(w.client), { width: 1280, height: 800 });
    assert.deepEqual(minClient(w), { width: 900, height: 600 });
    assert.equal(w.visible, true);
    assert.equal(w.foreground, true);
    assert.equal(w.resizable, true);
    assert.deepEqual([w.icon?.width, w.icon?.height], [32, 32]);
    const configured = readFileSync(join(REPO, 'icons/window-icon-32x32.rgba'));
    assert.ok(Buffer.from(w.icon.rgba, 'base64').equals(configured), 'the icon has the configured pixels');
    assert.equal(w.controllerParentIsTop, true);
    assert.equal(w.controllerVisible, true);
    assert.deepEqual(w.controllerBounds, w.client);
  });

  test('with no light or dark choice for apps, the window asks for a light title bar', async () => {
    const w = await run.channel.command('window');
    assert.deepEqual(run.windowAttributes(), [{ window: w.handle, attribute: DARK_TITLE_BAR, value: 0, refused: false }]);
  });

  test('the web view follows a resize of the window', async () => {
    const w = await run.channel.command('resize', { width: 1000, height: 700 });
    assert.deepEqual(size(w.client), { width: 1000, height: 700 });
    assert.deepEqual(w.controllerBounds, w.client);
    const back = await run.channel.command('resize', { width: 1280, height: 800 });
    assert.deepEqual(back.controllerBounds, back.client);
  });

  test('moved to a monitor of 144 DPI, the window takes the suggested rectangle and its minimum follows the new DPI', async () => {
    const first = await run.channel.command('window');
    const rect = { left: first.window.left, top: first.window.top, width: 1944, height: 1245 };
    const w = await run.channel.command('dpiChanged', { dpi: 144, rect });
    assert.deepEqual(w.window, rect);
    const min = { width: w.minTrack.width - w.frameAtDpi.width, height: w.minTrack.height - w.frameAtDpi.height };
    assert.deepEqual(min, { width: 1350, height: 900 });
    assert.deepEqual(w.controllerBounds, w.client);
    // Back on the first monitor.
    const back = await run.channel.command('dpiChanged', { dpi: 96, rect: first.window });
    assert.deepEqual(back.window, first.window);
    assert.deepEqual(minClient(back), { width: 900, height: 600 });
  });

  test('what the page keeps in local storage goes into the profile', async () => {
    const { entries } = await run.channel.command('localStorage', { set: { 'dovra-desktop': STORED } });
    assert.equal(entries['dovra-desktop'], STORED);
  });

  describe('the local origin', () => {
    const assets = readdirSync(join(DIST, 'assets'));
    const asset = (ext) => `assets/${assets.find((f) => f.endsWith(ext))}`;
    const cases = [
      // [request path, file of the page folder, content type, method]
      ['/', 'index.html', 'text/html'],
      ['/index.html', 'index.html', 'text/html'],
      ['/gallery', 'index.html', 'text/html'],
      ['/gallery?wedding=7', 'index.html', 'text/html'],
      ['/weddings/', 'index.html', 'text/html'],
      [`/${asset('.css')}`, asset('.css'), 'text/css'],
      ...assets.filter((f) => f.endsWith('.js')).map((f) => [`/assets/${f}`, `assets/${f}`, 'text/javascript']),
      ['/brand/dovra-wordmark.png', 'brand/dovra-wordmark.png', 'image/png'],
      ['/brand/dovra%2Dlogo.png', 'brand/dovra-logo.png', 'image/png'],
      ['/assets/missing.js', 'index.html', 'text/html'],
      // The page files are the same whatever the method.
      ['/gallery', 'index.html', 'text/html', 'POST'],
    ];
    for (const [path, file, type, method = 'GET'] of cases) {
      test(`${method} ${path} gets ${file} as ${type}`, async () => {
        const answer = await run.channel.command('resource', { uri: ORIGIN + path, context: 0, method });
        assert.equal(answer.filtered, true);
        assert.ok(answer.response, `a response for ${path}`);
        assert.equal(answer.response.status, 200);
        const contentType = /^content-type:\s*([^\r\n]*)/im.exec(answer.response.headers)?.[1];
        assert.equal(contentType?.split(';')[0].trim(), type);
        const expected = readFileSync(join(DIST, file));
        assert.ok(Buffer.from(answer.response.body, 'base64').equals(expected), `exact bytes of ${file}`);
      });
    }

    // Unanswered, such a request would go to the network: *.localhost is
    // this computer's own port 80.
    for (const refuse of ['get_Request', 'get_Uri']) {
      test(`a request whose ${refuse.slice(4).toLowerCase()} cannot be read gets a 404, not the network`, async () => {
        const answer = await run.channel.command('resource', { uri: `${ORIGIN}/index.html`, context: 0, refuse });
        assert.equal(answer.response?.status, 404);
        assert.equal(answer.response.length, 0);
      });
    }
  });

  describe('the bridge', () => {
    let token;
    let nextId = 1;
    before(() => {
      const bridge = run.channel.records.find((r) => r.event === 'addScript' && /var token = "/.test(r.script));
      token = /var token = "([0-9a-f]+)"/.exec(bridge.script)[1];
    });

    // The page's document as the bridge's transport names it.
    const DOC = 'a1b2c3d4e5f60718293a4b5c6d7e8f90';

    // Sends one call as the page's bridge script would, without waiting.
    async function send(key, { args = {}, source = `${ORIGIN}/`, frame, withToken = true, id = nextId++, doc = DOC } = {}) {
      const message = JSON.stringify({ cmd: key, args, ...(withToken ? { token } : {}) });
      const from = run.channel.records.length;
      const raised = await run.channel.command('message', {
        source,
        string: JSON.stringify({ id, doc, message }),
        ...(frame ? { frame } : {}),
      });
      assert.ok(raised.handlers >= 1, 'the host listens for messages there');
      return { id, doc, from };
    }

    // The answer to a sent call, from whichever channel the host answered
    // on, with the document it was posted to.
    async function answerTo({ id, doc, from }, timeoutMs = 15000) {
      const posted = await run.channel.waitRecord(
        `the answer to call ${id} of ${doc}`,
        (r) => r.event === 'postJson' && JSON.parse(r.json).id === id && JSON.parse(r.json).doc === doc,
        timeoutMs,
        from,
      );
      const envelope = JSON.parse(posted.json);
      assert.equal(typeof envelope.answer, 'string');
      return { ...JSON.parse(envelope.answer), postedTo: posted.document };
    }

    async function call(key, options) {
      const { postedTo, ...answer } = await answerTo(await send(key, options));
      return answer;
    }

    const dialogs = async () => (await run.channel.command('dialogs')).dialogs.map((d) => d.text);

    test('an allowed call from the local page is answered', async () => {
      assert.deepEqual(await call('plugin:app|version'), { ok: '1.0.0' });
      assert.deepEqual(await call('plugin:app|name', { source: `${ORIGIN}/gallery?x=1` }), { ok: 'Dovra Desktop' });
    });

    const refused = [
      ['a command the capability does not grant', 'plugin:dialog|confirm', {}],
      ['another origin', 'plugin:app|version', { source: 'https://example.com/' }],
      ['a host that only starts like the local one', 'plugin:app|version', { source: 'http://dovra.localhost.example.com/' }],
      ['the local origin over https', 'plugin:app|version', { source: 'https://dovra.localhost/' }],
      ['the top page without the page token', 'plugin:app|version', { withToken: false }],
    ];
    for (const [what, key, options] of refused) {
      test(`refused: ${what}`, async () => {
        assert.deepEqual(await call(key, options), { error: ACL(key) });
      });
    }

    test('refused: a sub-frame, even one of the local origin with the page token', async () => {
      const { frame, handlers } = await run.channel.command('frame', { name: 'inner' });
      assert.ok(handlers >= 1, 'the host watches new frames');
      assert.deepEqual(await call('plugin:app|version', { frame }), { error: ACL('plugin:app|version') });
    });

    test('the open command starts the desktop\'s handler after the page\'s message was handled, and then answers', async () => {
      const from = run.opened().length;
      assert.deepEqual(await call('plugin:shell|open', { args: { path: web } }), { ok: null });
      assert.deepEqual(await openedFrom(from), [web]);
    });

    test('dialogs show one at a time: the second waits until the first has answered', async () => {
      const first = await send('plugin:dialog|message', { args: { message: 'First question' } });
      const second = await send('plugin:dialog|message', { args: { message: 'Second question' } });
      await waitFor('the first dialog', async () => (await dialogs()).length > 0, 15000);
      // Time for a second dialog to show by mistake.
      await sleep(1000);
      assert.deepEqual(await dialogs(), ['First question']);
      await run.channel.command('answerDialog');
      assert.deepEqual((await answerTo(first)).ok, true);
      await waitFor('the second dialog', async () => (await dialogs()).includes('Second question'), 15000);
      assert.deepEqual(await dialogs(), ['Second question']);
      await run.channel.command('answerDialog');
      assert.deepEqual((await answerTo(second)).ok, true);
    });

    test('after a reload, the old document\'s answer still under way is dropped and the new document gets only its own', async () => {
      const from = run.channel.records.length;
      // Call 1 of the old document waits for the user.
      const old = await send('plugin:dialog|message', { args: { message: 'Reload under me' }, id: 1, doc: 'old-document' });
      await waitFor('the dialog', async () => (await dialogs()).includes('Reload under me'), 15000);
      const reload = await run.channel.command('reload');
      assert.equal(reload.cancelled, false);
      // Call 1 of the new document is answered, into the new document.
      const fresh = await answerTo(await send('plugin:app|version', { id: 1, doc: 'new-document' }));
      assert.deepEqual(fresh, { ok: '1.0.0', postedTo: reload.document.number });
      await run.channel.command('answerDialog');
      await assert.rejects(answerTo(old, 3000), /timed out/);
      const posted = run.channel.records.slice(from).filter((r) => r.event === 'postJson').map((r) => JSON.parse(r.json).doc);
      assert.deepEqual(posted, ['new-document']);
    });

    test('the page\'s transport takes only the answers meant for its own document', async () => {
      const script = run.channel.records.find((r) => r.event === 'addScript' && /var token = "/.test(r.script)).script;
      // One document of the local origin, with the web view's message channel.
      const open = () => {
        const sent = [];
        const listeners = [];
        const window = {
          location: { origin: ORIGIN },
          crypto: globalThis.crypto,
          chrome: {
            webview: {
              postMessage: (text) => sent.push(JSON.parse(text)),
              addEventListener: (type, fn) => type === 'message' && listeners.push(fn),
            },
          },
        };
        window.top = window;
        vm.runInNewContext(script, { window });
        const deliver = (data) => listeners.forEach((fn) => fn({ data }));
        return { invoke: window.__DOVRA_INTERNALS__.invoke, sent, deliver };
      };
      const page = open();
      let settled = false;
      const answer = page.invoke('plugin:app|version').finally(() => (settled = true));
      await sleep(50);
      const [asked] = page.sent;
      assert.equal(asked.id, 1);
      assert.match(asked.doc, /^[0-9a-f]{32}$/);
      assert.equal(JSON.parse(asked.message).cmd, 'plugin:app|version');
      // The same number from another document, or with no document, is not this call's answer.
      page.deliver({ id: 1, doc: 'another-document', answer: '{"ok":"wrong"}' });
      page.deliver({ id: 1, answer: '{"ok":"wrong"}' });
      await sleep(50);
      assert.equal(settled, false);
      page.deliver({ id: 1, doc: asked.doc, answer: '{"ok":"1.0.0"}' });
      assert.equal(await answer, '1.0.0');
      // The next document names itself anew.
      const next = open();
      next.invoke('plugin:app|version');
      await sleep(50);
      assert.equal(next.sent[0].id, 1);
      assert.notEqual(next.sent[0].doc, asked.doc);
    });

    test('a message that is no call leaves the bridge working, and every call of the page was answered once', async () => {
      for (const junk of [{ string: 'not json' }, { string: '{"id":"x"}' }, { json: '{"id":99,"message":"{}"}' }]) {
        await run.channel.command('message', { source: `${ORIGIN}/`, ...junk });
      }
      assert.ok(run.host.child.exitCode === null, 'the host still runs');
      assert.deepEqual(await call('plugin:app|version'), { ok: '1.0.0' });
      await sleep(500);
      const ids = run.channel.records
        .filter((r) => r.event === 'postJson' && JSON.parse(r.json).doc === DOC)
        .map((r) => JSON.parse(r.json).id)
        .filter((id) => typeof id === 'number' && id < nextId);
      assert.deepEqual(ids.sort((a, b) => a - b), [...Array(nextId - 1).keys()].map((i) => i + 1));
    });
  });

  describe('new windows and navigations', () => {
    // As the runtime tells the asking frame for this event: its address,
    // its kind unknown.
    const top = { url: `${ORIGIN}/gallery` };
    let before;
    const openedSince = () => openedFrom(before);
    const nothingOpened = () => nothingOpenedFrom(before);
    beforeEach(() => {
      before = run.opened().length;
    });

    const windows = [
      // [what, request, opened]
      ['a user\'s click on a web address in the local page goes to the desktop', { uri: web, userInitiated: true, source: top }, web],
      ['a mail address too', { uri: 'mailto:studio@harvenne.test', userInitiated: true, source: top }, 'mailto:studio@harvenne.test'],
      ['a script\'s window.open is dropped', { uri: web, userInitiated: false, source: top }, null],
      ['another origin\'s request is dropped', { uri: web, userInitiated: true, source: { url: 'https://harvenne.test/' } }, null],
      ['a request from a frame the runtime knows to be a sub-frame is dropped', { uri: web, userInitiated: true, source: { url: `${ORIGIN}/frame.html`, kind: 'iframe' } }, null],
      ['a runtime that tells the top document: opens', { uri: web, userInitiated: true, source: { ...top, kind: 'main' } }, web],
      ['a request whose source the runtime does not tell is dropped', { uri: web, userInitiated: true, source: null }, null],
      ['a page of the local origin opens nowhere', { uri: `${ORIGIN}/gallery`, userInitiated: true, source: top }, null],
    ];
    for (const [what, request, expected] of windows) {
      test(`new window: ${what}, and no window opens`, async () => {
        const answer = await run.channel.command('newWindow', request);
        assert.deepEqual([answer.handled, answer.newWindow], [true, false]);
        if (expected) assert.deepEqual(await openedSince(), [expected]);
        else await nothingOpened();
      });
    }

    test('new window: while a frame of the local origin lives, even inside another frame, a click of unknown source kind could be that frame\'s and opens nothing', async () => {
      const click = { uri: web, userInitiated: true, source: top };
      const outer = await run.channel.command('frame', { name: 'map', url: 'https://maps.example.com/embed' });
      // A frame elsewhere could not have asked from the local origin.
      await run.channel.command('newWindow', click);
      assert.deepEqual(await openedSince(), [web]);
      const inner = await run.channel.command('frame', { parent: outer.frame, url: `${ORIGIN}/frame.html` });
      assert.ok(inner.handlers >= 1, 'the host watches the frames of frames');
      let from = run.opened().length;
      await run.channel.command('newWindow', click);
      await nothingOpenedFrom(from);
      await run.channel.command('frameDestroy', { frame: inner.frame });
      from = run.opened().length;
      await run.channel.command('newWindow', click);
      assert.deepEqual(await openedFrom(from), [web]);
      // A frame that goes to the local origin later counts from then on.
      await run.channel.command('frameNavigate', { frame: outer.frame, url: `${ORIGIN}/gallery` });
      from = run.opened().length;
      await run.channel.command('newWindow', click);
      await nothingOpenedFrom(from);
      await run.channel.command('frameDestroy', { frame: outer.frame });
    });

    const navigations = [
      // [what, target, user, cancelled, opened]
      ['a page of the local origin', `${ORIGIN}/settings`, false, false, null],
      ['a script sending the window elsewhere', 'https://harvenne.test/', false, true, null],
      ['a script sending the window to the sidecar', 'http://127.0.0.1:8787/health', false, true, null],
      ['a user\'s click on a web address', web, true, true, web],
      ['a user\'s click on a telephone number', 'tel:+4930123456', true, true, 'tel:+4930123456'],
      ['a user\'s click on a file', 'file:///C:/windows/win.ini', true, true, null],
    ];
    for (const [what, uri, userInitiated, cancelled, expected] of navigations) {
      test(`navigation: ${what} is ${cancelled ? 'cancelled' : 'let through'}${expected ? ' and goes to the desktop' : ''}`, async () => {
        const result = await run.channel.command('navigate', { uri, userInitiated });
        assert.equal(result.cancelled, cancelled);
        const now = await run.channel.command('state');
        assert.equal(now.controllers[0].source, cancelled ? state.controllers[0].source : uri);
        if (expected) assert.deepEqual(await openedSince(), [expected]);
        else await nothingOpened();
        if (!cancelled) await run.channel.command('navigate', { uri: state.controllers[0].source, userInitiated: false });
      });
    }

    test('still one window, on the page it started with', async () => {
      const now = await run.channel.command('state');
      assert.equal(now.controllers.length, 1);
      assert.equal(now.controllers[0].source, state.controllers[0].source);
    });
  });

  test('once the web view exists and the page loads, the setup step makes the data folder and starts the sidecar with it', async () => {
    const rec = await waitFor('the sidecar\'s record', () => run.sidecarRecord(), 30000);
    const dataDir = `${state.roamingAppData}\\${IDENTIFIER}\\sidecar`;
    assert.equal(rec.data_dir, dataDir);
    assert.equal(rec.data_dir_entries, '1');
    assert.equal(rec.args, '0');
    assert.equal(rec.cwd, windowsPath(run.folder));
    assert.equal(rec.console_window, 'no');
    assert.ok(existsSync(prefix.hostPath(dataDir)));
    const at = (event) => run.channel.records.find((r) => r.event === event).time;
    assert.ok(Number(rec.started) > at('controllerReady'), 'the sidecar starts after the web view exists');
    assert.ok(Number(rec.started) > at('navigate'), 'the sidecar starts after the page began to load');
  });

  test('the host used no member of the web view that the stand-in leaves out, and no handler failed', () => {
    const odd = run.channel.records.filter((r) => r.event === 'unimplemented' || r.event === 'handlerFailed');
    assert.deepEqual(odd, []);
  });

  test('closing the window ends the host with status 0, and the sidecar sees its input end', async () => {
    await run.channel.command('close');
    const ended = await within(run.host.exited, 20000);
    assert.deepEqual(ended, { code: 0, signal: null }, run.host.stderr);
    await waitFor('the sidecar to see the end of its input', () => run.sidecarRecord()?.['stdin-eof'], 15000);
  });
});

describe('on a screen smaller than the window', () => {
  let run;
  let small;
  before(async () => {
    small = await startXvfb('1366x768x24');
    run = await startHost('small-screen', { display: small.display });
  });
  after(async () => {
    await stopHost(run);
    await small?.stop();
  });

  test('the window fits the work area: the configured width, the height that is there, the same minimum', async () => {
    const w = await run.channel.command('window');
    const inside = (box, area) =>
      box.left >= area.left && box.top >= area.top &&
      box.left + box.width <= area.left + area.width && box.top + box.height <= area.top + area.height;
    assert.ok(w.workArea.height <= 768, JSON.stringify(w.workArea));
    assert.ok(inside(w.window, w.workArea), `${JSON.stringify(w.window)} inside ${JSON.stringify(w.workArea)}`);
    assert.equal(w.client.width, 1280);
    assert.equal(w.window.height, w.workArea.height);
    assert.deepEqual(minClient(w), { width: 900, height: 600 });
    assert.deepEqual(w.controllerBounds, w.client);
  });
});

describe('at 144 DPI, with apps set to dark', () => {
  let run;
  before(async () => {
    await prefix.setDword(PERSONALIZE, 'AppsUseLightTheme', 0);
    await prefix.setDpi(144);
    run = await startHost('second');
  });
  after(() => stopHost(run));

  test('the window is 1920 × 1200 with a minimum of 1350 × 900, and the web view fills it', async () => {
    const w = await run.channel.command('window');
    assert.equal(w.dpi, 144);
    assert.deepEqual(size(w.client), { width: 1920, height: 1200 });
    assert.deepEqual(minClient(w), { width: 1350, height: 900 });
    assert.deepEqual(w.controllerBounds, w.client);
  });

  test('the title bar is dark from the start, and follows the choice when the system announces its change', async () => {
    const { handle } = await run.channel.command('window');
    const dark = (value) => ({ window: handle, attribute: DARK_TITLE_BAR, value, refused: false });
    assert.deepEqual(run.windowAttributes(), [dark(1)]);
    await prefix.setDword(PERSONALIZE, 'AppsUseLightTheme', 1);
    // Another setting's announcement leaves the title bar alone.
    await run.channel.command('settingChange', { name: 'Environment' });
    assert.deepEqual(run.windowAttributes(), [dark(1)]);
    await run.channel.command('settingChange', { name: 'ImmersiveColorScheme' });
    assert.deepEqual(run.windowAttributes(), [dark(1), dark(0)]);
  });

  test('the profile is the same folder as before, and what the page kept in local storage is still there', async () => {
    const state = await run.channel.command('state');
    assert.ok(firstProfile);
    assert.equal(state.userDataFolder, firstProfile);
    const { entries } = await run.channel.command('localStorage');
    assert.equal(entries['dovra-desktop'], STORED);
  });
});

describe('with a runtime from before the switch for outside drops, on a system from before the dark title bar was public', () => {
  let run;
  before(async () => {
    run = await startHost('old-runtime', {
      env: { DOVRA_FAKE_WEBVIEW_FAIL: 'ICoreWebView2Controller4', DOVRA_FAKE_DWM_REFUSE: String(DARK_TITLE_BAR) },
    });
  });
  after(() => stopHost(run));

  test('the title bar is asked for under the older number, with the same choice', () => {
    const calls = run.windowAttributes();
    assert.deepEqual(calls.map((c) => [c.attribute, c.refused]), [[DARK_TITLE_BAR, true], [DARK_TITLE_BAR_OLD, false]]);
    assert.equal(calls[1].value, calls[0].value);
  });

  test('the host still starts and loads the page', async () => {
    const state = await run.channel.command('state');
    assert.equal(state.controllers[0].allowExternalDrop, null);
    assert.match(state.controllers[0].source, /^http:\/\/dovra\.localhost\//);
    assert.equal(run.host.child.exitCode, null, run.host.stderr);
  });
});

describe('with a slow runtime that refuses the loopback grant', () => {
  let run;
  before(async () => {
    run = await startHost('slow-runtime', {
      env: { DOVRA_FAKE_WEBVIEW_SLOW: '1500', DOVRA_FAKE_WEBVIEW_FAIL: loopbackGrant().method },
    });
  });
  after(() => stopHost(run));

  test('the first document waits for every script, so it has the bridge', () => {
    const records = run.channel.records;
    const navigate = records.find((r) => r.event === 'navigate');
    const confirmed = records.filter((r) => r.event === 'scriptConfirmed' || r.event === 'devtoolsConfirmed');
    assert.ok(confirmed.length >= 3, 'the bridge, the plug-ins\' scripts and the grant');
    for (const c of confirmed) assert.ok(c.time <= navigate.time, `${c.event} ${c.id ?? c.method} before the navigation`);
    const document = records.find((r) => r.event === 'navigation').result.document;
    const added = records.filter((r) => r.event === 'addScript').map((r) => r.id);
    assert.deepEqual([...document.scripts].sort(), [...added].sort());
  });

  test('without the grant the page still loads, the sidecar still starts, and the error output says why the page may wait', async () => {
    const document = run.channel.records.find((r) => r.event === 'navigation').result.document;
    assert.equal(document.response.status, 200);
    assert.equal(document.loopback, 'prompt');
    await waitFor('the sidecar\'s record', () => run.sidecarRecord(), 30000);
    assert.equal(run.host.child.exitCode, null, run.host.stderr);
    assert.match(run.host.stderr, /Browser\.setPermission failed \(0x80004005\): .*wasn't found/);
  });
});

describe('with a runtime that will not name the page\'s browser context, and the page in its default one', () => {
  let run;
  before(async () => {
    run = await startHost('no-context', {
      env: { DOVRA_FAKE_WEBVIEW_FAIL: CONTEXT_QUESTION.method, DOVRA_FAKE_WEBVIEW_PAGE_CONTEXT: 'default' },
    });
  });
  after(() => stopHost(run));

  test('the grant goes without a context, reaches the page there, and the error output says so', async () => {
    assert.deepEqual(devtoolsCalls(run), [CONTEXT_QUESTION, loopbackGrant()]);
    assert.equal(run.channel.records.find((r) => r.event === 'navigation').result.document.loopback, 'granted');
    // The error output comes through wine on its own pipe, later than the records.
    const said = /did not name the page's browser context \(Target\.getTargetInfo failed \(0x80004005\): .*wasn't found.*\); the grant .* goes to its default context/;
    await waitFor('the line on the error output', () => said.test(run.host.stderr), 15000).catch(() => {});
    assert.match(run.host.stderr, said);
    assert.doesNotMatch(run.host.stderr, FATAL);
  });
});

describe('closed while the web view starts, the host ends as a close does', () => {
  const cases = [
    // [what, the last thing the runtime got before the close, what it then answered]
    ['before the web view exists', 'createController', (r) => r.event === 'controllerReady' && r.windowGone],
    ['before the scripts and the grant are confirmed', 'addScript', (r) => r.event === 'devtoolsConfirmed' && r.hresult === 0x8007139f],
  ];
  for (const [what, last, failed] of cases) {
    test(what, async () => {
      // Slow enough that the close comes first.
      const run = await startHost(`closed-${last}`, {
        env: { DOVRA_FAKE_WEBVIEW_SLOW: '5000' },
        until: (r) => r.event === last,
      });
      try {
        await run.channel.command('close');
        const ended = await within(run.host.exited, 20000);
        assert.deepEqual(ended, { code: 0, signal: null }, run.host.stderr);
        assert.doesNotMatch(run.host.stderr, FATAL);
        assert.ok(run.channel.records.some(failed), 'the runtime answered what was under way, for a window that is gone');
        assert.equal(run.channel.records.some((r) => r.event === 'navigate'), false, 'no page was loaded');
        assert.equal(run.sidecarRecord(), null, 'no sidecar was started');
      } finally {
        await stopHost(run);
      }
    });
  }
});

describe('failures end the host with a report on its error output', () => {
  const cases = [
    ['no sidecar beside the host', { sidecar: null }, /failed to spawn sidecar: /],
    ['the runtime cannot make the web view', { env: { DOVRA_FAKE_WEBVIEW_FAIL: 'controller' } }, /0x80004004/],
    // Without these the page would not be the host's, the bridge would never
    // answer, the developer tools would stay on, or a dropped file would
    // replace the page.
    ...['add_WebResourceRequested', 'add_WebMessageReceived', 'put_AreDevToolsEnabled', 'put_AllowExternalDrop'].map((member) => [
      `the runtime refuses ${member}`,
      { env: { DOVRA_FAKE_WEBVIEW_FAIL: member } },
      new RegExp(`Failed to setup app: .*${member} failed \\(0x80004005\\)`),
    ]),
    // The runtime is there: the report must not send the user to install it.
    [
      'the runtime cannot use the profile folder',
      { env: { DOVRA_FAKE_WEBVIEW_FAIL: 'CreateCoreWebView2EnvironmentWithOptions' } },
      /Failed to setup app: CreateCoreWebView2EnvironmentWithOptions failed \(0x80070005\)/,
      /WebView2 Runtime/,
    ],
  ];
  for (const [what, options, report, absent] of cases) {
    test(what, async () => {
      const run = await startHost(`failure-${cases.findIndex((c) => c[0] === what)}`, { ...options, toEnd: true });
      try {
        assert.notEqual(run.ended, 'timed out', 'the host ends by itself');
        assert.notEqual(run.ended.code, 0);
        assert.match(run.host.stderr, report);
        if (absent) assert.doesNotMatch(run.host.stderr, absent);
      } finally {
        await stopHost(run);
      }
    });
  }
});
