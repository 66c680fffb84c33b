// Harness of the Windows desktop tests: a fresh wine prefix, a private Xvfb
// display, a folder with the host, the stand-in loader (fake-webview/), the
// stand-in window manager library (fake-dwmapi/) and the test sidecar side by
// side, and the line to the stand-in loader.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, copyFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { sleep, within, waitFor } from '../common/wait.mjs';
import { startXvfb as startPrivateXvfb } from '../common/xvfb.mjs';

const run = promisify(execFile);
export { sleep, within, waitFor };

// Debian keeps wine's own programs out of PATH.
const WINE = '/usr/bin/wine';
const WINESERVER = existsSync('/usr/lib/wine/wineserver64') ? '/usr/lib/wine/wineserver64' : '/usr/lib/wine/wineserver';

// The Windows form of a path of this machine (wine maps / to Z:).
export const windowsPath = (p) => 'Z:' + p.replaceAll('/', '\\');

// The desktop tests' display: by default big enough for the window at its
// largest.
export const startXvfb = (screen = '2560x1600x24') => startPrivateXvfb(screen);

// A new wine prefix in the given folder.
export async function makePrefix(root) {
  const prefix = join(root, 'wineprefix');
  const env = {
    ...process.env,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    // No Mono or Gecko installers, and no hand-over of web addresses to the
    // machine's own browser when the host opens a link.
    WINEDLLOVERRIDES: 'mscoree,mshtml=;winebrowser.exe=d',
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  await run(WINE, ['wineboot', '--init'], { env, timeout: 120000 });
  await run(WINESERVER, ['-w'], { env, timeout: 60000 });
  return {
    prefix,
    env,
    // This machine's path of a Windows path on the prefix's C: drive.
    hostPath(winPath) {
      const m = /^C:\\(.*)$/i.exec(winPath);
      if (!m) throw new Error(`not on drive C: ${winPath}`);
      return join(prefix, 'drive_c', ...m[1].split('\\'));
    },
    // A number in the current user's registry.
    async setDword(key, name, value) {
      await run(WINE, ['reg', 'add', `HKCU\\${key}`, '/v', name, '/t', 'REG_DWORD', '/d', String(value), '/f'],
        { env, timeout: 60000 });
    },
    // The program that opens addresses of a scheme (wine's shell reads the
    // machine's classes): `command` with "%1" for the address.
    async setOpener(scheme, command) {
      await run(WINE, ['reg', 'add', `HKLM\\Software\\Classes\\${scheme}\\shell\\open\\command`, '/ve', '/d', command, '/f'],
        { env, timeout: 60000 });
    },
    // The display scale, set where the Windows display settings keep it;
    // programs of the prefix see it from their next start.
    async setDpi(dpi) {
      await this.setDword('Control Panel\\Desktop', 'LogPixels', dpi);
      await this.stop();
    },
    // Ends every program of the prefix, and the server with them.
    async stop() {
      await run(WINESERVER, ['-k'], { env, timeout: 30000 }).catch(() => {});
      await run(WINESERVER, ['-w'], { env, timeout: 30000 }).catch(() => {});
    },
  };
}

// The test's end of the stand-in loader's line: records arrive as they
// happen, commands get one reply each.
export async function fakeChannel() {
  const records = [];
  const waiters = new Set();
  const replies = new Map();
  let socket = null;
  let nextId = 1;
  let connected;
  const connection = new Promise((r) => (connected = r));
  const server = createServer((s) => {
    if (socket) {
      s.destroy();
      return;
    }
    socket = s;
    s.setEncoding('utf8');
    let pending = '';
    s.on('data', (chunk) => {
      pending += chunk;
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const line = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        if ('reply' in line) {
          replies.get(line.reply)?.(line);
          replies.delete(line.reply);
        } else {
          records.push(line);
          for (const w of waiters) w();
        }
      }
    });
    s.on('error', () => {});
    connected(s);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    port: server.address().port,
    records,
    connection,
    // Sends a command; resolves with the fake's reply (without its id).
    async command(cmd, args = {}) {
      const s = await within(connection, 60000, null);
      if (!s) throw new Error('the stand-in loader never connected');
      const id = nextId++;
      const answer = new Promise((r) => replies.set(id, r));
      s.write(JSON.stringify({ id, cmd, ...args }) + '\n');
      const reply = await within(answer, 30000, null);
      if (!reply) throw new Error(`no reply to ${cmd}`);
      delete reply.reply;
      return reply;
    },
    // The first record (from `from` on) that `match` accepts.
    async waitRecord(what, match, timeoutMs = 60000, from = 0) {
      const find = () => records.slice(from).find(match);
      if (find()) return find();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`timed out waiting for ${what}`));
        }, timeoutMs);
        const check = () => {
          const found = find();
          if (found) {
            clearTimeout(timer);
            waiters.delete(check);
            resolve(found);
          }
        };
        waiters.add(check);
      });
    },
    close() {
      socket?.destroy();
      server.close();
    },
  };
}

// Starts the host from a folder of its own with the stand-in loader (or the
// loader given), the stand-in window manager library if given and the test
// sidecar beside it.
export function launchHost({ prefix, display, exe, loader, dwm, sidecar, folder, channel, env = {} }) {
  mkdirSync(folder, { recursive: true });
  const hostExe = join(folder, 'dovra-desktop.exe');
  copyFileSync(exe, hostExe);
  if (loader) copyFileSync(loader, join(folder, 'WebView2Loader.dll'));
  if (dwm) copyFileSync(dwm, join(folder, 'dwmapi.dll'));
  if (sidecar) copyFileSync(sidecar, join(folder, 'dovra-sidecar.exe'));
  const child = spawn(WINE, [hostExe], {
    cwd: folder,
    env: {
      ...prefix.env,
      DISPLAY: display,
      ...(channel ? { DOVRA_FAKE_WEBVIEW_PORT: String(channel.port) } : {}),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  let stdout = '';
  child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
  child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    get stderr() {
      return stderr;
    },
    get stdout() {
      return stdout;
    },
    async kill() {
      child.kill('SIGKILL');
      await within(exited, 10000);
    },
  };
}

export function tempRoot() {
  return mkdtempSync(join(tmpdir(), 'dovra-wine-test-'));
}

export function removeRoot(root) {
  rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
