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
const channel = await fakeChannel();
const host = spawn(WINE, [exe], {
  env: {
    ...process.env,
    DISPLAY: xvfb.display,
    DOVRA_FAKE_WEBVIEW_PORT: String(channel.port),
    DOVRA_TEST_SIDECAR_RECORD: windowsPath(record),
  },
  stdio: ['ignore', 'ignore', 'pipe'],
});
let stderr = '';
host.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
const exited = new Promise((resolve) => host.on('exit', (code) => resolve(code)));

let status = 0;
try {
  const ended = exited.then((code) => {
    throw new Error(`the program ended early (${code}): ${stderr}`);
  });
  await Promise.race([channel.waitRecord('the first page load', (r) => r.event === 'navigation', 180000), ended]);
  await Promise.race([waitFor('the sidecar record', () => readRecord().includes('started='), 60000), ended]);
  const code = await run(WINE, [setup, '/S'], { timeout: 180000 }).then(
    () => 0,
    (e) => e.code,
  );
  console.log(`setup_while_running=${code}`);
  host.kill('SIGKILL');
  await within(exited, 10000);
  await waitFor('the sidecar to see the end of its input', () => readRecord().includes('stdin-eof'), 15000);
  process.stdout.write(readRecord());
} catch (e) {
  console.error(e.message);
  status = 1;
} finally {
  host.kill('SIGKILL');
  channel.close();
  await xvfb.stop();
}
process.exit(status);
