// Shared harness of the desktop tests: a private Xvfb display, a sandbox with
// a copy of the host and a test sidecar beside it, and X11 probes.
import { before, after } from 'node:test';
import { spawn, execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, copyFileSync, writeFileSync, readFileSync, readdirSync, existsSync, rmSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { sleep, within, waitFor } from '../common/wait.mjs';
import { startXvfb as startPrivateXvfb } from '../common/xvfb.mjs';

const run = promisify(execFile);

export const HOST = process.env.DOVRA_HOST;
export const TESTPAGE_HOST = process.env.DOVRA_TESTPAGE_HOST;
export const X11_TOOL = process.env.DOVRA_X11_TOOL;
if (!HOST || !TESTPAGE_HOST || !X11_TOOL) {
  throw new Error('DOVRA_HOST, DOVRA_TESTPAGE_HOST and DOVRA_X11_TOOL must be set (ctest sets them)');
}

export const IDENTIFIER = 'com.harvenne.dovra-desktop';
export { sleep, within, waitFor };

// The desktop tests' display: big enough for the window at its largest.
export const startXvfb = () => startPrivateXvfb('1440x900x24');

// Running, not a zombie: an orphan's parent here may never reap it, and a
// zombie still answers signal 0.
export function isAlive(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// Live processes started with `home` as HOME: a host, its web processes and
// its sidecars, wherever they moved in the process tree.
export function processesWithHome(home) {
  const mark = `HOME=${home}\0`;
  return readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      // A zombie's environment reads as empty.
      return readFileSync(`/proc/${pid}/environ`, 'latin1').includes(mark);
    } catch {
      return false; // gone meanwhile, or not ours to read
    }
  }).map(Number);
}

// Test sidecars: shell scripts that write what they saw to `record` beside them.
const RECORD = 'rec="$(dirname "$0")/record"';
export const SIDECARS = {
  // Records its arguments, working folder, data-folder variable and open
  // descriptors, then waits for the end of its stdin and stays running.
  recorder: `#!/bin/sh
${RECORD}
ls -l /proc/self/fd > "$rec.fds"
{
  echo "pid=$$"
  echo "argc=$#"
  echo "cwd=$(pwd)"
  env | grep '^DOVRA_DESKTOP_DATA_DIR='
} > "$rec.tmp"
mv "$rec.tmp" "$rec"
cat > /dev/null
echo "stdin-eof" >> "$rec"
exec sleep 300
`,
  // Writes 50 MB to stdout and to stderr, then says it got through.
  spew: `#!/bin/sh
${RECORD}
echo "pid=$$" > "$rec"
yes 'spew spew spew spew spew spew spew spew spew spew spew spew spew spew' | head -c 52428800 &
yes 'error error error error error error error error error error error error' | head -c 52428800 >&2 &
wait
echo "spew-done" >> "$rec"
exec sleep 300
`,
  // Ends at once.
  exits: `#!/bin/sh
${RECORD}
echo "pid=$$" > "$rec"
exit 0
`,
};

// A temporary folder with a copy of the host, its own HOME and XDG folders,
// and the given sidecar (or none) beside the host.
export function makeSandbox({ host = HOST, sidecar = null } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'dovra-desktop-test-'));
  const app = join(root, 'app');
  const home = join(root, 'home');
  const work = join(root, 'work');
  const runtime = join(root, 'run');
  for (const d of [app, home, work, runtime]) mkdirSync(d, { recursive: true });
  chmodSync(runtime, 0o700);
  const exe = join(app, 'dovra-desktop');
  copyFileSync(host, exe);
  chmodSync(exe, 0o755);
  if (sidecar) {
    writeFileSync(join(app, 'dovra-sidecar'), SIDECARS[sidecar], { mode: 0o755 });
  }
  const dataHome = join(home, 'data');
  return {
    root,
    app,
    exe,
    home,
    work,
    runtime,
    dataHome,
    sidecarDataDir: join(dataHome, IDENTIFIER, 'sidecar'),
    recordPath: join(app, 'record'),
    record() {
      const p = join(app, 'record');
      if (!existsSync(p)) return null;
      const text = readFileSync(p, 'utf8');
      const fields = {};
      for (const line of text.split('\n')) {
        const eq = line.indexOf('=');
        if (eq > 0) fields[line.slice(0, eq)] = line.slice(eq + 1);
        else if (line) fields[line] = true;
      }
      return fields;
    },
    // Ends the sidecar that wrote the record, if it still runs.
    killSidecar() {
      const rec = this.record();
      if (rec && rec.pid && isAlive(Number(rec.pid))) process.kill(Number(rec.pid), 'SIGKILL');
      rmSync(join(app, 'record'), { force: true });
    },
    processes: () => processesWithHome(home),
    // Ends every process of the sandbox and waits for them all before the
    // folder goes: a web process still writing its caches into it would
    // make the removal fail.
    async cleanup() {
      const end = Date.now() + 15000;
      for (let left = this.processes(); left.length; left = this.processes()) {
        if (Date.now() > end) throw new Error(`processes of ${root} outlived SIGKILL: ${left.join(' ')}`);
        for (const pid of left) {
          try {
            process.kill(pid, 'SIGKILL');
          } catch {
            // ended meanwhile
          }
        }
        await sleep(50);
      }
      rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    },
  };
}

// Starts the host copy in the sandbox on the display. Its stderr is kept.
export function launchHost(sandbox, display, { args = [], env = {} } = {}) {
  const child = spawn(
    // No core files from the expected aborts.
    'sh',
    ['-c', 'ulimit -c 0; exec "$0" "$@"', sandbox.exe, ...args],
    {
      cwd: sandbox.work,
      stdio: ['ignore', 'ignore', 'pipe'],
      env: {
        PATH: process.env.PATH,
        DISPLAY: display,
        GDK_BACKEND: 'x11',
        NO_AT_BRIDGE: '1',
        HOME: sandbox.home,
        XDG_DATA_HOME: sandbox.dataHome,
        XDG_CACHE_HOME: join(sandbox.home, 'cache'),
        XDG_CONFIG_HOME: join(sandbox.home, 'config'),
        XDG_RUNTIME_DIR: sandbox.runtime,
        ...env,
      },
    },
  );
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let ended = null;
  exited.then((e) => {
    ended = e;
  });
  return {
    child,
    exited,
    stderr: () => stderr,
    ended: () => ended,
    kill() {
      if (!ended) child.kill('SIGKILL');
    },
    // Killed and gone; its stderr let go, which a surviving web process
    // would otherwise hold open and with it this test process.
    async stop() {
      this.kill();
      const e = await within(exited, 15000, null);
      child.stderr.destroy();
      if (!e) throw new Error(`host ${child.pid} did not end after SIGKILL`);
    },
  };
}

// Runs an X client on the display. Bounded, so that a tool stuck on the
// server fails its step instead of hanging the whole file.
export async function x(display, cmd, args, { encoding = 'utf8', timeoutMs = 30000 } = {}) {
  const { stdout } = await run(cmd, args, {
    env: { ...process.env, DISPLAY: display },
    timeout: timeoutMs,
    killSignal: 'SIGKILL',
    encoding,
    maxBuffer: 1 << 24,
  });
  return stdout;
}

// The mapped window titled exactly "Dovra Desktop". Given the host that
// should show it, a host that ended or never showed it is reported with its
// error output, which is all there is to go on from a CI log.
export async function findWindow(display, timeoutMs = 30000, host = null) {
  const look = async () => {
    if (host?.ended()) throw new Error(`the host ended (${JSON.stringify(host.ended())}) before its window showed; its error output:\n${host.stderr()}`);
    try {
      // A search stuck on the server is given up and asked again.
      const out = await x(display, 'xdotool', ['search', '--onlyvisible', '--name', '^Dovra Desktop$'], { timeoutMs: 5000 });
      return out.trim().split('\n')[0] || null;
    } catch {
      return null; // xdotool exits 1 when nothing matches
    }
  };
  try {
    return await waitFor('the window "Dovra Desktop"', look, timeoutMs, 200);
  } catch (e) {
    if (host && !host.ended()) e.message += `; the host still runs, its error output:\n${host.stderr()}`;
    throw e;
  }
}

export async function windowSize(display, id) {
  const out = await x(display, 'xdotool', ['getwindowgeometry', id]);
  const m = out.match(/Geometry: (\d+)x(\d+)/);
  return { width: Number(m[1]), height: Number(m[2]) };
}

export async function closeWindow(display, id) {
  await x(display, X11_TOOL, ['close', id]);
}

// Watches for windows being mapped; resolves once it is listening.
export async function watchMaps(display) {
  const proc = spawn(X11_TOOL, ['watch-maps'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  proc.stdout.on('data', (d) => {
    out += d;
  });
  await waitFor('the map watcher', () => out.includes('ready'), 10000, 20);
  return {
    maps: () => out.split('\n').filter((l) => l.startsWith('map ')),
    stop: () => proc.kill('SIGTERM'),
  };
}

// One test file's display and everything it starts, all ended after the file:
// sandboxes and hosts made through it are cleaned up in reverse order.
export function desktopSession() {
  const cleanups = [];
  const session = {
    display: null,
    defer(fn) {
      cleanups.push(fn);
    },
    sandbox(opts) {
      const sb = makeSandbox(opts);
      cleanups.push(() => sb.cleanup());
      return sb;
    },
    launch(sb, opts) {
      const host = launchHost(sb, session.display, opts);
      cleanups.push(() => host.stop());
      return host;
    },
  };
  before(async () => {
    const xvfb = await startXvfb();
    session.display = xvfb.display;
    cleanups.push(() => xvfb.stop());
  });
  // Every clean-up runs, even after one has failed; the first failure is reported.
  after(async () => {
    const failures = [];
    for (const c of cleanups.reverse()) {
      try {
        await c();
      } catch (e) {
        failures.push(e);
      }
    }
    if (failures.length) throw failures[0];
  });
  return session;
}

// A listener of the test file's own on the sidecar's port, 127.0.0.1:8787,
// open from before the file's first test until after its last.
export function sidecarPortListener(handler) {
  const server = createServer(handler);
  before(async () => {
    await new Promise((resolve, reject) => {
      server.once('error', (e) => reject(new Error(`cannot listen on 127.0.0.1:8787 (${e.code}); is another sidecar running?`)));
      server.listen(8787, '127.0.0.1', resolve);
    });
  });
  after(() => {
    server.close();
    server.closeAllConnections();
  });
  return server;
}
