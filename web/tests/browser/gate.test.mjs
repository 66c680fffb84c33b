// The session gate in a real browser against the stand-in sidecar: the wait
// screen while the sidecar starts, the failure screen with Retry, and the
// top-level and inner redirects.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { repoRoot, useHarness } from './harness.mjs';
import { requestsTo } from './signedIn.mjs';

const shots = path.join(repoRoot, 'web/test-results');
mkdirSync(shots, { recursive: true });

const h = useHarness();

const sessionCalls = async () => (await requestsTo(h, '/api/auth/session')).length;

async function signIn() {
  await h.sidecar.api('POST', '/api/auth/login', { email: 'mira@harvenne.test', password: 'shutter', base_url: '' });
}

async function chooseFirstWedding() {
  const { weddings } = await h.sidecar.api('GET', '/api/weddings');
  await h.sidecar.api('POST', '/api/weddings/select', { wedding_id: weddings[0].id });
  return weddings[0].id;
}

/** Opens a path and waits until the gate has routed (neither wait nor failure screen). */
async function openRouted(route, page) {
  const p = page ?? (await h.newPage());
  await p.goto(h.url(route));
  await p.getByRole('status').waitFor({ state: 'detached' });
  assert.equal(await p.getByRole('alert').count(), 0, 'no failure screen');
  return p;
}

const pathOf = (page) => new URL(page.url()).pathname;

/** A redirect replaces the entry: going back leaves the page instead of returning to the old path. */
async function assertReplaced(page, from) {
  await page.goBack();
  assert.equal(page.url(), 'about:blank', `${from} was replaced, not kept in the history`);
}

describe('wait screen', () => {
  test('counts while the sidecar starts, changes its text at 8 and 45 s, then shows sign-in', async () => {
    await h.sidecar.knobs({ unreadyFor: 3600 });
    const page = await h.newPage();
    await page.clock.install();
    await page.goto(h.url('/gallery'));
    const status = page.getByRole('status');

    await status.getByText('Starting Dovra backend…').waitFor();
    await page.screenshot({ path: path.join(shots, 'gate-wait-0s.png') });
    await page.clock.runFor(8_000);
    await status.getByText('First launch may take a minute while the backend prepares…').waitFor();
    await page.screenshot({ path: path.join(shots, 'gate-wait-8s.png') });
    await page.clock.runFor(37_000);
    await status.getByText('Still starting… On first launch this can take up to 4 minutes.').waitFor();
    assert.equal(await sessionCalls(), 0, 'no session request before the sidecar is ready');

    await h.sidecar.knobs({ unreadyFor: 0 });
    const deadline = Date.now() + 30_000;
    while (pathOf(page) !== '/login') {
      assert.ok(Date.now() < deadline, 'the page did not leave the wait screen once the sidecar was ready');
      await page.clock.runFor(500);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await status.waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    assert.equal(await sessionCalls(), 1);
    await page.context().close();
  });
});

describe('failure screen', () => {
  test('an error answer fails at once with its text; Retry recovers', async () => {
    await h.sidecar.knobs({
      errors: { 'GET /api/auth/session': { status: 500, body: { detail: 'Session store is locked' } } },
    });
    const page = await h.newPage();
    await page.goto(h.url('/gallery'));
    const alert = page.getByRole('alert');
    await alert.getByText('Session store is locked').waitFor();
    assert.equal(await sessionCalls(), 1, 'an error answer is not retried');
    await page.screenshot({ path: path.join(shots, 'gate-failure.png') });

    await h.sidecar.knobs({ errors: {} });
    await alert.getByRole('button', { name: 'Retry' }).click();
    await page.waitForURL('**/login');
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    assert.equal(await alert.count(), 0);
    await page.context().close();
  });

  test('a refetch that fails while the user works covers the window until Retry brings the screen back', async () => {
    await signIn();
    await chooseFirstWedding();
    const page = await openRouted('/settings');
    await page.locator('main').waitFor();

    await h.sidecar.knobs({
      delays: { 'GET /api/auth/session': 800 },
      errors: { 'GET /api/auth/session': { status: 503, body: { message: 'Sidecar is shutting down' } } },
    });
    // The window becoming visible again refetches the session.
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange', { bubbles: true })));
    await page.getByRole('status').waitFor();
    assert.equal(await page.locator('main').count(), 0, 'the layout is gone while the gate waits');
    await page.getByRole('alert').getByText('Sidecar is shutting down').waitFor();

    await h.sidecar.knobs({ delays: {}, errors: {} });
    await page.getByRole('button', { name: 'Retry' }).click();
    await page.getByRole('alert').waitFor({ state: 'detached' });
    await page.locator('main').waitFor();
    assert.equal(pathOf(page), '/settings');
    await page.context().close();
  });
});

describe('routes', () => {
  test('signed out, every path but /login is replaced by /login', async () => {
    for (const route of ['/weddings', '/gallery', '/settings']) {
      const page = await openRouted(route);
      await page.waitForURL('**/login');
      await assertReplaced(page, route);
      await page.context().close();
    }
  });

  test('signed in without a wedding: /gallery goes to /weddings, /login stays', async () => {
    await signIn();
    const page = await openRouted('/gallery');
    await page.waitForURL('**/weddings');
    await assertReplaced(page, '/gallery');
    await openRouted('/login', page);
    assert.equal(pathOf(page), '/login');
    await page.context().close();
  });

  test('signed in with a wedding: the layout shows, /sync becomes /settings in the same entry', async () => {
    await signIn();
    await chooseFirstWedding();
    const page = await openRouted('/sync');
    await page.waitForURL('**/settings');
    assert.equal(await page.locator('main').count(), 1, 'inside the layout');
    await assertReplaced(page, '/sync');

    await openRouted('/', page);
    assert.equal(pathOf(page), '/', 'the gallery shows under "/" without changing the address');
    assert.equal(await page.locator('main').count(), 1);
    await page.context().close();
  });

  test('a wedding remembered from an earlier run opens the layout when the session names none', async () => {
    await signIn();
    const { weddings } = await h.sidecar.api('GET', '/api/weddings');
    const page = await h.newPage();
    await page.context().addInitScript((id) => {
      const state = { baseUrl: 'https://app.dovra.com', user: null, weddingId: id, weddingName: 'Remembered' };
      localStorage.setItem('dovra-desktop', JSON.stringify({ state, version: 0 }));
    }, weddings[0].id);
    await openRouted('/shortlist', page);
    assert.equal(pathOf(page), '/shortlist');
    assert.equal(await page.locator('main').count(), 1);
    await page.context().close();
  });
});
