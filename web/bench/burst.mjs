#!/usr/bin/env node
// Sync burst figures: the built page applying a sync that reports N files back
// to back (the stand-in's syncBurst knob), with the sync panel open, minimised
// and closed, against a baseline page of the same origin that only opens the
// event stream and parses each message. Used by the page benchmark; run alone
// (after `npm run build`, inside the isolation wrapper) it prints its own table:
//
//   node web/bench/burst.mjs [--events 10000] [--runs 2] [--pace-ms 1]
//
// By default the burst is written at once; --pace-ms N sends its events N ms apart.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sidecarOrigin, startHarness } from '../tests/browser/harness.mjs';
import { openSignedIn } from '../tests/browser/signedIn.mjs';

const scenarioLimitMs = 300_000;
// Room between the sync's start and its burst for closing or minimising the panel.
const pauseBeforeBurstMs = 1_500;
export const modes = ['open', 'minimised', 'closed'];

// Runs in both pages before their own scripts: the arrival of the burst's first
// event, the moment a frame has been drawn after the done event, and long tasks.
function instrument() {
  const burst = { first: null, end: null, longTasks: [] };
  window.__burst = burst;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) burst.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
  const NativeEventSource = window.EventSource;
  window.EventSource = class extends NativeEventSource {
    constructor(...args) {
      super(...args);
      // Added before the page sets its own handler, so it sees each message first.
      this.addEventListener('message', (message) => {
        if (burst.first === null && message.data.includes('"unchanged_')) burst.first = performance.now();
        if (message.data.startsWith('{"done"')) {
          requestAnimationFrame(() => setTimeout(() => (burst.end = performance.now())));
        }
      });
    }
  };
}

async function signIn(h) {
  await h.sidecar.api('POST', '/api/auth/login', { email: 'mira@harvenne.test', password: 'shutter', base_url: '' });
  await h.sidecar.api('POST', '/api/weddings/select?wedding_id=wed-harbour-2026', { wedding_id: 'wed-harbour-2026' });
}

async function figuresOf(page) {
  await page.waitForFunction(() => window.__burst.end !== null, null, { timeout: scenarioLimitMs, polling: 250 });
  return page.evaluate(() => {
    const { first, end, longTasks } = window.__burst;
    const inside = longTasks.filter((task) => task.start + task.duration >= first && task.start <= end);
    return { ms: end - first, longestTaskMs: inside.reduce((most, task) => Math.max(most, task.duration), 0) };
  });
}

async function prepare(h, events, paceMs) {
  await h.sidecar.reset();
  await h.sidecar.knobs({ syncBurst: events, syncBurstPaceMs: paceMs, eventMs: pauseBeforeBurstMs });
  await signIn(h);
}

async function baseline(h, events, paceMs) {
  await prepare(h, events, paceMs);
  const page = await h.newPage();
  try {
    await page.addInitScript(instrument);
    // A picture of the page's own origin: a plain document the sidecar lets in, with no script of the page.
    await page.goto(h.url('/brand/dovra-logo.png'));
    await page.evaluate((url) => {
      const source = new EventSource(url);
      source.onmessage = (message) => {
        if (JSON.parse(message.data).done) source.close();
      };
    }, `${sidecarOrigin}/api/sync/run/stream?direction=both&jobId=baseline-${Date.now()}`);
    return await figuresOf(page);
  } finally {
    await page.context().close();
  }
}

async function app(h, events, paceMs, mode) {
  await prepare(h, events, paceMs);
  const page = await openSignedIn(h, '/gallery', undefined, {}, (p) => p.addInitScript(instrument));
  try {
    await page.getByRole('button', { name: 'Sync', exact: true }).click();
    const dock = page.getByLabel('Sync progress');
    await dock.waitFor();
    if (mode === 'minimised') await dock.getByRole('button', { name: 'Minimize' }).click();
    if (mode === 'closed') await dock.getByRole('button', { name: 'Close' }).click();
    if (await page.evaluate(() => window.__burst.first !== null)) throw new Error('the burst began before the panel was set');
    const figures = await figuresOf(page);
    // What the screen shows at the end must be right, or the figures mean nothing.
    if (mode === 'open') {
      await dock.getByText(`${events} skipped`).waitFor({ timeout: 5_000 });
      await dock.getByText(`Activity (${Math.min(events, 250)})`).waitFor({ timeout: 5_000 });
      const newest = await dock.getByRole('list', { name: 'Activity' }).getByRole('listitem').first().textContent();
      if (!newest.includes(`unchanged_${String(events).padStart(5, '0')}.jpg`)) throw new Error(`newest activity row: ${newest}`);
    } else if (mode === 'minimised') {
      await dock.getByRole('button', { name: /↑ 0 uploaded/ }).waitFor({ timeout: 5_000 });
    } else if (await dock.count()) {
      throw new Error('the closed panel came back');
    }
    return figures;
  } finally {
    await page.context().close();
  }
}

/**
 * Measures one burst of `events` per mode, each right after a baseline run of
 * its own (the machine's pace drifts between runs), in the harness `h` (see
 * tests/browser/harness.mjs). `paceMs` null writes the burst at once, a number
 * spaces its events. Gives `figures` and `rows` for the benchmark's table.
 */
export async function measureBurst(h, { events = 10_000, paceMs = null } = {}) {
  const figures = { events, paceMs };
  const rows = [];
  const shape = paceMs === null ? 'sync burst' : `sync events ${paceMs} ms apart`;
  for (const mode of modes) {
    const base = await baseline(h, events, paceMs);
    const page = await app(h, events, paceMs, mode);
    figures[mode] = { page, baseline: base, ratio: page.ms / base.ms };
    const scenario = `${events.toLocaleString('en')}-event ${shape}, panel ${mode}`;
    rows.push({ scenario, figure: 'time to apply', page: page.ms, baseline: base.ms, unit: 'ms', target: mode === 'open' ? '≤ 2 ×' : '' });
    rows.push({ scenario, figure: 'longest task', page: page.longestTaskMs, baseline: base.longestTaskMs, unit: 'ms', target: '≤ 100 ms' });
  }
  return { figures, rows };
}

async function main(argv) {
  let events = 10_000;
  let runs = 1;
  let paceMs = null;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--events') events = Number(argv[++i]);
    else if (argv[i] === '--runs') runs = Number(argv[++i]);
    else if (argv[i] === '--pace-ms') paceMs = Number(argv[++i]);
    else throw new Error(`unknown option ${argv[i]}`);
  }
  const h = await startHarness();
  try {
    for (let run = 1; run <= runs; run++) {
      const { rows } = await measureBurst(h, { events, paceMs });
      console.log(`run ${run}`);
      for (const r of rows) {
        const ratio = r.baseline > 0 ? ` (${(r.page / r.baseline).toFixed(2)} ×)` : '';
        console.log(`  ${r.scenario.padEnd(52)} ${r.figure.padEnd(14)} page ${r.page.toFixed(0).padStart(7)} ${r.unit}  baseline ${r.baseline.toFixed(0).padStart(6)} ${r.unit}${ratio}  ${r.target}`);
      }
    }
  } finally {
    await h.close();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((error) => {
    process.stderr.write(`burst: ${error.stack ?? error}\n`);
    process.exit(1);
  });
}
