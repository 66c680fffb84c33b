// Starts an installed dovra-desktop.exe on a private Xvfb display, in the
// wine prefix of the environment, with the stand-in web-view loader in the
// installed loader's place (the caller put it there), and waits until the
// page loads and the sidecar has started. While the program runs, it runs the
// setup program silently once. Then it closes the program and waits for the
// sidecar to see the end of its input.
//   node start-installed.mjs <installed exe> <sidecar record file> <setup.exe>
// Prints `setup_while_running=<exit code>` and the sidecar's record lines;
// fails when the program does not get that far.
import { spawn, execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { fakeChannel, startXvfb, waitFor, windowsPath, within } from './wine-desktop.mjs';

const [exe, record, setup] = process.argv.slice(2);
const WINE = '/usr/bin/wine';
const run = promisify(execFile);
const readRecord = () => (existsSync(record) ? readFileSync(record, 'utf8') : '');

const xvfb = await startXvfb();

// wine starts its desktop program when the first window is made and waits a
// fixed time for it; on a loaded machine that wait can run out and no window
// can be made. That is wine's, not the program's, so such a start is made once
// more, with a fresh wine server.
const NO_DESKTOP = /cannot create the window "main": Invalid window handle/;
const WINESERVER = existsSync('/usr/lib/wine/wineserver64') ? '/usr/lib/wine/wineserver64' : '/usr/lib/wine/wineserver';

// One start with a line of its own to the stand-in loader.
async function startHost() {
  const channel = await fakeChannel();
  const proc = spawn(WINE, [exe], {
    env: {
      ...process.env,
      DISPLAY: xvfb.display,
      DOVRA_FAKE_WEBVIEW_PORT: String(channel.port),
      DOVRA_TEST_SIDECAR_RECORD: windowsPath(record),
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const host = { proc, channel, stderr: '' };
  proc.stderr.setEncoding('utf8').on('data', (d) => (host.stderr += d));
  host.exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  return host;
}

let host = await startHost();
const firstLoad = () => host.channel.waitRecord('the first page load', (r) => r.event === 'navigation', 180000);
let loaded = firstLoad();
loaded.catch(() => {});
const early = await Promise.race([loaded.then(() => null), host.exited.then((code) => ({ code }))]);
if (early && NO_DESKTOP.test(host.stderr)) {
  console.error(`wine's desktop was not ready; starting the program once more: ${host.stderr.trim()}`);
  host.channel.close();
  await run(WINESERVER, ['-k']).catch(() => {});
  await run(WINESERVER, ['-w'], { timeout: 60000 }).catch(() => {});
  host = await startHost();
  loaded = firstLoad();
  loaded.catch(() => {});
}
const exited = host.exited;

let status = 0;
try {
  const ended = exited.then((code) => {
    throw new Error(`the program ended early (${code}): ${host.stderr}`);
  });
  await Promise.race([loaded, ended]);
  await Promise.race([waitFor('the sidecar record', () => readRecord().includes('started='), 60000), ended]);
  const code = await run(WINE, [setup, '/S'], { timeout: 180000 }).then(
    () => 0,
    (e) => e.code,
  );
  console.log(`setup_while_running=${code}`);
  host.proc.kill('SIGKILL');
  await within(exited, 10000);
  await waitFor('the sidecar to see the end of its input', () => readRecord().includes('stdin-eof'), 15000);
  process.stdout.write(readRecord());
} catch (e) {
  console.error(e.message);
  status = 1;
} finally {
  host.proc.kill('SIGKILL');
  host.channel.close();
  await xvfb.stop();
}
process.exit(status);
