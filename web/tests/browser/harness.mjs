// Shared set-up for the browser tests: the built page on a small static
// server, the stand-in sidecar, and Debian's chromium driven by playwright-core.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, promises as fs, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const distDir = path.join(repoRoot, 'dist');
export const pagePort = 4173;
export const pageOrigin = `http://127.0.0.1:${pagePort}`;
export const sidecarPort = 8787;
export const sidecarOrigin = `http://127.0.0.1:${sidecarPort}`;
export const standInScript = path.join(repoRoot, 'tests/stand-in-sidecar/server.mjs');

const browserArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's origin and the sidecar's port are fixed, so only one harness can
// run at a time on a machine; the others wait their turn.
const lockDir = path.join(os.tmpdir(), 'dovra-browser-harness.lock');
const waitLimitMs = 10 * 60_000;

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

/** Waits for the machine's one harness slot; resolves to its release. */
export async function acquireLock() {
  const deadline = Date.now() + waitLimitMs;
  for (;;) {
    try {
      mkdirSync(lockDir);
      writeFileSync(path.join(lockDir, 'pid'), String(process.pid));
      return () => rmSync(lockDir, { recursive: true, force: true });
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
    let owner = NaN;
    try {
      owner = Number(readFileSync(path.join(lockDir, 'pid'), 'utf8'));
    } catch {
      // Being written or removed right now.
    }
    if (Number.isInteger(owner) && owner > 0 && !alive(owner)) rmSync(lockDir, { recursive: true, force: true });
    if (Date.now() > deadline) throw new Error(`another browser test holds ${lockDir}`);
    await sleep(250);
  }
}

/** Waits until nothing listens on the port (another program may still be closing it). */
async function waitForFreePort(port) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const free = await new Promise((resolve) => {
      const probe = net.createServer();
      probe.once('error', () => resolve(false));
      probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
    });
    if (free) return;
    if (Date.now() > deadline) throw new Error(`port ${port} stays in use`);
    await sleep(250);
  }
}

/** Builds the page only when there is no build yet (ctest builds it first). */
export function ensureBuilt() {
  if (existsSync(path.join(distDir, 'index.html'))) return;
  const result = spawnSync('npm', ['run', 'build'], { cwd: path.join(repoRoot, 'web'), stdio: 'inherit' });
  if (result.status !== 0) throw new Error('npm run build failed');
}

/**
 * The file the host answers for a path of the page's origin: the file of dist/
 * that the path names, or index.html for any other path so the page's router
 * takes over.
 */
export async function pageFile(pathname) {
  let name;
  try {
    name = decodeURIComponent(pathname);
  } catch {
    name = '/';
  }
  let file = path.join(distDir, path.normalize(name));
  if (!file.startsWith(distDir + path.sep)) file = path.join(distDir, 'index.html');
  let body;
  try {
    if (!(await fs.stat(file)).isFile()) throw new Error('not a file');
    body = await fs.readFile(file);
  } catch {
    file = path.join(distDir, 'index.html');
    body = await fs.readFile(file);
  }
  return { body, contentType: contentTypes[path.extname(file)] ?? 'application/octet-stream' };
}

/** Serves dist/ on a small static server, as pageFile says. */
export async function startPageServer(port = pagePort) {
  await waitForFreePort(port);
  const server = http.createServer(async (req, res) => {
    let pathname = '/';
    try {
      pathname = new URL(req.url ?? '/', pageOrigin).pathname;
    } catch {
      // Served as "/".
    }
    const { body, contentType } = await pageFile(pathname);
    res.writeHead(200, { 'Content-Type': contentType, 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

async function control(method, route, body) {
  const res = await fetch(`${sidecarOrigin}/__stand-in/${route}`, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`stand-in ${route}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text === '' ? null : JSON.parse(text);
}

/** Starts the stand-in sidecar on its usual port; resolves once its control endpoints answer. */
export async function startSidecar(args = []) {
  if (!existsSync(standInScript)) throw new Error(`stand-in sidecar missing: ${standInScript}`);
  // Never mistake another program's sidecar for ours.
  await waitForFreePort(sidecarPort);
  const child = spawn(process.execPath, [standInScript, '--port', String(sidecarPort), ...args], {
    cwd: repoRoot,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const deadline = Date.now() + 15_000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`stand-in sidecar ended (${child.exitCode}): ${stderr}`);
    try {
      await control('GET', 'requests');
      break;
    } catch {
      if (Date.now() > deadline) {
        child.kill();
        throw new Error(`stand-in sidecar did not come up: ${stderr}`);
      }
      await sleep(100);
    }
  }
  return {
    knobs: (knobs) => control('POST', 'knobs', knobs),
    reset: () => control('POST', 'reset', {}),
    requests: () => control('GET', 'requests'),
    /** Calls the sidecar's own interface the way the page would. */
    api: async (method, route, body) => {
      const res = await fetch(`${sidecarOrigin}${route}`, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${await res.text()}`);
      return res.json();
    },
    stop: async () => {
      if (child.exitCode === null) child.kill();
      await exited;
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: browserArgs });
}

/** The tests never fetch the page's web fonts. */
export function skipWebFonts(context) {
  return context.route(/^https:\/\/fonts\.(googleapis|gstatic)\.com\//, (route) => route.abort());
}

/**
 * The browser with its default context on a profile of its own, as a web view
 * has: protocol calls without a context id act on that one.
 */
export function launchProfile(userDataDir) {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: browserArgs,
    viewport: { width: 1280, height: 800 },
  });
}

/**
 * Everything a browser test needs, started once per test file:
 * `const h = await startHarness(); … await h.close();`
 */
export async function startHarness({ sidecarArgs = [] } = {}) {
  ensureBuilt();
  const started = [await acquireLock()];
  try {
    const pageServer = await startPageServer();
    started.push(() => pageServer.close());
    const sidecar = await startSidecar(sidecarArgs);
    started.push(() => sidecar.stop());
    const browser = await launchBrowser();
    started.push(() => browser.close());
    return {
      sidecar,
      browser,
      /** A fresh context (own storage) and page; the web fonts are not fetched. */
      async newPage(options = {}) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
        await skipWebFonts(context);
        return context.newPage();
      },
      url: (route = '/') => `${pageOrigin}${route}`,
      close: () => closeAll(started),
    };
  } catch (error) {
    await closeAll(started);
    throw error;
  }
}

/**
 * The usual set-up of a test file: `const h = useHarness();` starts the
 * harness once before the file's tests, resets the stand-in before each test
 * and closes everything afterwards. `h` is filled in when the tests start.
 */
export function useHarness(options) {
  const h = {};
  before(async () => {
    Object.assign(h, await startHarness(options));
  });
  after(async () => {
    await h.close?.();
  });
  beforeEach(async () => {
    await h.sidecar.reset();
  });
  return h;
}

async function closeAll(steps) {
  for (const step of steps.reverse()) {
    try {
      await step();
    } catch {
      // Keep closing the rest.
    }
  }
}
