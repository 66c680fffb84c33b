// Waiting helpers shared by the desktop tests of both platforms.
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The promise's value, or `fallback` after `ms`; the timer holds nothing open.
export function within(promise, ms, fallback = 'timed out') {
  let timer;
  const limit = new Promise((r) => {
    timer = setTimeout(() => r(fallback), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

export async function waitFor(what, fn, timeoutMs = 30000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(stepMs);
  }
}
