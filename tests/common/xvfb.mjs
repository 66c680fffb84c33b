import { spawn } from 'node:child_process';
import { within } from './wait.mjs';

// A private X display. Xvfb picks a free display itself and tells us its
// number on fd 3. Without -noreset the server resets whenever its last client
// leaves, and a client connecting meanwhile can be turned away: a host
// started just as the previous one ended failed with "cannot open display".
export async function startXvfb(screen) {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let out = '';
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const display = await within(new Promise((resolve, reject) => {
    proc.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(':' + out.trim());
    });
    exited.then((code) => reject(new Error(`Xvfb ended (${code})`)));
  }), 30000, null);
  const stop = async () => {
    proc.kill('SIGTERM');
    if ((await within(exited, 5000)) === 'timed out') proc.kill('SIGKILL');
    proc.stdio[3].destroy();
  };
  if (!display) {
    await stop();
    throw new Error('Xvfb did not tell its display within 30 s');
  }
  return { display, stop };
}
