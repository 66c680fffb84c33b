#!/usr/bin/env node
// Page benchmark: builds the page, starts the stand-in sidecar with a generated
// wedding, and measures the built page in Debian's chromium against plain
// baselines in the same run. Prints figures; it passes or fails nothing.
//
//   npm --prefix web run bench [-- --sort-sizes 5000,20000 --scroll-size 20000 --skip-burst]
import { spawnSync } from 'node:child_process';
import http from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startHarness } from '../tests/browser/harness.mjs';
import { openSignedIn } from '../tests/browser/signedIn.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const baselineHtml = readFileSync(path.join(here, 'baseline-gallery.html'), 'utf8');
const burstModule = path.join(here, 'burst.mjs');
const scenarioLimitMs = 900_000;
const mainScriptLimit = 273_982;

// The main script named by the built page shell.
function mainScriptBytes() {
  const dist = path.join(here, '..', '..', 'dist');
  const src = readFileSync(path.join(dist, 'index.html'), 'utf8').match(/<script type="module"[^>]*src="\/([^"]+)"/)?.[1];
  if (!src) throw new Error('the built page shell names no main script');
  return statSync(path.join(dist, src)).size;
}

function options(argv) {
  const o = { sortSizes: [5000, 20000], scrollSize: 20000, burst: true };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === '--sort-sizes') o.sortSizes = argv[++i].split(',').filter(Boolean).map(Number);
    else if (flag === '--scroll-size') o.scrollSize = Number(argv[++i]);
    else if (flag === '--skip-burst') o.burst = false;
    else throw new Error(`unknown option ${flag}`);
  }
  if (o.sortSizes.some((n) => !Number.isInteger(n) || n < 1) || !Number.isInteger(o.scrollSize) || o.scrollSize < 0) {
    throw new Error('sizes are whole numbers of items');
  }
  return o;
}

// Long tasks from the start of the document; each run reads those inside its own interval.
function recordLongTasks() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

function blocking(tasks, from, to) {
  const inside = tasks.filter((task) => task.start >= from && task.start <= to);
  return {
    tbtMs: inside.reduce((sum, task) => sum + Math.max(0, task.duration - 50), 0),
    longestTaskMs: inside.reduce((most, task) => Math.max(most, task.duration), 0),
  };
}

// The baseline comes from a loopback server of its own, so that the browser lets
// it call the sidecar as it lets the page (an intercepted document would count as public).
async function startBaselineServer() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(baselineHtml);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

let baselineOrigin;

async function baselinePage(h) {
  const page = await h.newPage();
  await page.addInitScript(recordLongTasks);
  await page.goto(`${baselineOrigin}/`);
  return page;
}

/** The gallery on a signed-in page that records its long tasks from the start. */
function openGallery(h) {
  return openSignedIn(h, '/gallery', undefined, {}, (page) => page.addInitScript(recordLongTasks));
}

const isPicture = (request) => /\/media\/[^?]*\.(png|jpe?g|webm)|\/media\/by-key/.test(request.url());

/** Counts the thumbnail requests a page starts from now on. */
function countPictures(page) {
  let count = 0;
  page.on('request', (request) => {
    if (isPicture(request)) count += 1;
  });
  return () => count;
}

/** Counts the thumbnail loads the page gives up before their answer is complete. */
function countAbandoned(page) {
  let count = 0;
  page.on('requestfailed', (request) => {
    if (isPicture(request)) count += 1;
  });
  return () => count;
}

async function signIn(h) {
  await h.sidecar.api('POST', '/api/auth/login', { email: 'mira@harvenne.test', password: 'shutter', base_url: '' });
  await h.sidecar.api('POST', '/api/weddings/select?wedding_id=wed-harbour-2026', { wedding_id: 'wed-harbour-2026' });
}

async function appSortByName(h, size) {
  const app = await openGallery(h);
  await app.locator(`[data-media-count="48"]`).waitFor({ timeout: 60_000 });
  const pictures = countPictures(app);
  await app.evaluate(() => {
    document.addEventListener('change', () => (window.__changedAt = performance.now()), { capture: true, once: true });
  });
  await app.getByLabel('Sort gallery').selectOption({ label: 'File name (A–Z)' });
  const figures = await app.evaluate(
    ({ size, limit }) =>
      new Promise((resolve) => {
        const from = window.__changedAt;
        const check = () => {
          const grid = document.querySelector('[data-media-count]');
          const now = performance.now();
          if (grid?.dataset.mediaCount === String(size) && !document.querySelector('[aria-label="Loading media"]')) {
            const first = [...document.querySelectorAll('main button[data-media-id]')].slice(0, 3).map((b) => b.getAttribute('aria-label') ?? '');
            resolve({ from, to: now, first, tiles: document.querySelectorAll('main button[data-media-id]').length });
          } else if (now - from > limit) resolve({ from, to: null });
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    { size, limit: scenarioLimitMs },
  );
  const tasks = await app.evaluate(() => window.__longTasks);
  await app.context().close();
  return summarise(figures, tasks, pictures());
}

async function baselineSortByName(h, size) {
  const page = await baselinePage(h);
  const pictures = countPictures(page);
  const figures = await page.evaluate(async () => {
    const from = performance.now();
    await window.baseline.loadAllAndSort();
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const first = [...document.querySelectorAll('#grid img')].slice(0, 3).map((img) => img.alt);
    return { from, to: performance.now(), first, tiles: document.getElementById('grid').childElementCount };
  });
  const tasks = await page.evaluate(() => window.__longTasks);
  await page.context().close();
  if (figures.tiles !== size) throw new Error(`baseline drew ${figures.tiles} tiles, not ${size}`);
  return summarise(figures, tasks, pictures());
}

function summarise(figures, tasks, pictures) {
  if (figures.to === null) return { finished: false };
  return { finished: true, ms: figures.to - figures.from, ...blocking(tasks, figures.from, figures.to), first: figures.first, pictures, tiles: figures.tiles };
}

// Scrolls a fixed distance per frame until the list is whole and the window at its end.
function scrollToEnd({ tileSelector, doneScript, step, limit }) {
  const done = new Function(doneScript);
  return new Promise((resolve) => {
    const start = performance.now();
    let last = start;
    let frames = 0;
    let dropped = 0;
    let mostTiles = 0;
    const frame = (now) => {
      const gap = now - last;
      last = now;
      frames += 1;
      if (gap > 25) dropped += Math.round(gap / (1000 / 60)) - 1;
      if (frames % 10 === 0) mostTiles = Math.max(mostTiles, document.querySelectorAll(tileSelector).length);
      const atEnd = window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 2;
      if ((atEnd && done()) || now - start > limit) {
        mostTiles = Math.max(mostTiles, document.querySelectorAll(tileSelector).length);
        resolve({ ms: now - start, frames, dropped, mostTiles, finished: atEnd && done() });
        return;
      }
      if (!atEnd) window.scrollBy(0, step);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

async function heapAfterCollection(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const value = (name) => metrics.find((m) => m.name === name)?.value ?? NaN;
  return { heapBytes: value('JSHeapUsedSize'), nodes: value('Nodes') };
}

// Large steps: the list, not the frame rate, should set how long the run takes.
const scrollStep = 1000;

// Scrolls a page to the end of its list and reads the figures, then closes it.
async function measureScroll(page, { tileSelector, doneScript }) {
  const pictures = countPictures(page);
  const abandoned = countAbandoned(page);
  const figures = await page.evaluate(scrollToEnd, { tileSelector, doneScript, step: scrollStep, limit: scenarioLimitMs });
  // Read before closing: closing breaks off the loads still running.
  const loads = { pictures: pictures(), abandoned: abandoned() };
  const memory = await heapAfterCollection(page);
  await page.context().close();
  return { ...figures, ...memory, ...loads };
}

async function appScroll(h, size) {
  const page = await openGallery(h);
  await page.locator('[data-media-count="48"]').waitFor({ timeout: 60_000 });
  return measureScroll(page, {
    tileSelector: 'main button[data-media-id]',
    doneScript: `return document.querySelector('[data-media-count]')?.dataset.mediaCount === '${size}' && !document.querySelector('[aria-label="Loading media"]');`,
  });
}

async function baselineScroll(h) {
  const page = await baselinePage(h);
  await page.evaluate(() => window.baseline.startPaging());
  return measureScroll(page, { tileSelector: '#grid > .tile', doneScript: 'return window.baseline.done();' });
}

// ---------------------------------------------------------------- report

const rows = [];
const fmt = (value, unit) => {
  if (value === undefined || value === null || Number.isNaN(value)) return '—';
  if (unit === 'ms') return `${Math.round(value).toLocaleString('en')} ms`;
  if (unit === 'MB') return `${(value / 1048576).toFixed(1)} MB`;
  if (unit === '%') return `${value.toFixed(1)} %`;
  return Math.round(value).toLocaleString('en');
};
function row(scenario, figure, page, baseline, unit, target = '') {
  const ratio = typeof page === 'number' && typeof baseline === 'number' && baseline > 0 ? `${(page / baseline).toFixed(2)} ×` : '—';
  rows.push([scenario, figure, fmt(page, unit), fmt(baseline, unit), ratio, target]);
  process.stdout.write(`  ${scenario}: ${figure} ${fmt(page, unit)} (baseline ${fmt(baseline, unit)})\n`);
}
function printTable() {
  const head = ['scenario', 'figure', 'page', 'baseline', 'ratio', 'target'];
  const widths = head.map((_, c) => Math.max(head[c].length, ...rows.map((r) => String(r[c]).length)));
  const line = (cells) => cells.map((cell, c) => String(cell).padEnd(widths[c])).join('  ');
  process.stdout.write(`\n${line(head)}\n${line(widths.map((w) => '-'.repeat(w)))}\n`);
  for (const r of rows) process.stdout.write(`${line(r)}\n`);
}

async function main() {
  const o = options(process.argv.slice(2));
  process.stdout.write('building the page…\n');
  const build = spawnSync('npm', ['run', 'build'], { cwd: path.join(here, '..'), stdio: ['ignore', 'ignore', 'inherit'] });
  if (build.status !== 0) throw new Error('npm run build failed');
  row('built page', 'main script bytes', mainScriptBytes(), undefined, '', `≤ ${mainScriptLimit.toLocaleString('en')}`);

  const baselineServer = await startBaselineServer();
  baselineOrigin = baselineServer.origin;
  const h = await startHarness({ sidecarArgs: ['--allow-origin', baselineOrigin] }).catch(async (error) => {
    await baselineServer.close();
    throw error;
  });
  try {
    for (const size of o.sortSizes) {
      const name = `"File name (A–Z)", ${size.toLocaleString('en')} items`;
      await h.sidecar.reset();
      await h.sidecar.knobs({ mediaCount: size });
      await signIn(h);
      const base = await baselineSortByName(h, size);
      const app = await appSortByName(h, size);
      if (!app.finished) {
        row(name, 'time to sorted first rows', undefined, base.ms, 'ms', `did not finish in ${scenarioLimitMs / 1000} s`);
        continue;
      }
      if (JSON.stringify(app.first) !== JSON.stringify(base.first)) {
        process.stdout.write(`  note: first names differ: page ${JSON.stringify(app.first)}, baseline ${JSON.stringify(base.first)}\n`);
      }
      row(name, 'time to sorted first rows', app.ms, base.ms, 'ms', size <= 5000 ? '≤ 1.5 ×' : '≤ 2 ×');
      row(name, 'total blocking time', app.tbtMs, base.tbtMs, 'ms', '≤ 2 ×');
      row(name, 'longest task', app.longestTaskMs, base.longestTaskMs, 'ms');
      row(name, 'thumbnail requests', app.pictures, base.pictures, '');
      row(name, 'tiles in the DOM at the end', app.tiles, base.tiles, '');
    }

    if (o.scrollSize > 0) {
      const size = o.scrollSize;
      const name = `scrolling ${size.toLocaleString('en')} items to the end`;
      await h.sidecar.reset();
      await h.sidecar.knobs({ mediaCount: size });
      await signIn(h);
      const base = await baselineScroll(h);
      const app = await appScroll(h, size);
      const droppedShare = (r) => (100 * r.dropped) / Math.max(1, r.frames + r.dropped);
      row(name, 'time', app.ms, base.ms, 'ms', app.finished ? '' : 'did not finish');
      row(name, 'most tiles in the DOM', app.mostTiles, base.mostTiles, '', 'a few hundred');
      row(name, 'DOM nodes at the end', app.nodes, base.nodes, '');
      row(name, 'JS heap after collection', app.heapBytes, base.heapBytes, 'MB', '≤ 2 ×');
      row(name, 'dropped frames', droppedShare(app), droppedShare(base), '%');
      row(name, 'thumbnail requests', app.pictures, base.pictures, '');
      row(name, 'thumbnail loads given up', app.abandoned, base.abandoned, '');
    }

    if (o.burst && existsSync(burstModule)) {
      const { measureBurst } = await import(pathToFileURL(burstModule).href);
      await h.sidecar.reset();
      const burst = await measureBurst(h);
      for (const r of burst.rows ?? []) row(r.scenario, r.figure, r.page, r.baseline, r.unit ?? '', r.target ?? '');
    }
  } finally {
    await h.close();
    await baselineServer.close();
  }
  printTable();
}

main().catch((error) => {
  process.stderr.write(`bench: ${error.stack ?? error}\n`);
  process.exit(1);
});
