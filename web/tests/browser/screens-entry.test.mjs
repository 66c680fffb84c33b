// Sign-in, wedding choice, headers, sync settings and sign-out in the built page
// against the stand-in sidecar.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './harness.mjs';

const h = useHarness();

async function openSignIn(options) {
  const page = await h.newPage(options);
  await page.goto(h.url('/login'));
  await page.getByLabel('Email').waitFor();
  return page;
}

async function signIn(page, password = 'shutter') {
  await page.getByLabel('Email').fill('mira@harvenne.test');
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

async function signInAndChoose(page, weddingName) {
  await signIn(page);
  await page.waitForURL('**/weddings');
  await page.getByRole('button', { name: new RegExp(weddingName) }).click();
  await page.waitForURL('**/gallery');
  await page.getByRole('heading', { level: 1, name: weddingName }).waitFor();
}

const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('dovra-desktop') ?? 'null'));

describe('sign-in and wedding choice', () => {
  test('a wrong password shows the sidecar text and stays on /login', async () => {
    const page = await openSignIn();
    await signIn(page, 'not-the-password');
    await page.getByText('Invalid email or password').waitFor();
    assert.equal(new URL(page.url()).pathname, '/login');
    await page.context().close();
  });

  test('sign-in replaces /login, a choice adds /gallery, and the headers show the wedding', async () => {
    const page = await openSignIn();
    const lengthAtLogin = await page.evaluate(() => history.length);
    await signIn(page);
    await page.waitForURL('**/weddings');
    await page.getByText('Elin & Tomas').waitFor();
    assert.equal(await page.evaluate(() => history.length), lengthAtLogin, 'sign-in replaced the /login entry');

    await page.getByRole('button', { name: /Elin & Tomas/ }).click();
    await page.waitForURL('**/gallery');
    assert.equal(await page.evaluate(() => history.length), lengthAtLogin + 1, 'the choice added an entry');

    await page.getByRole('heading', { level: 1, name: 'Elin & Tomas' }).waitFor();
    const expectedDate = await page.evaluate(() => new Date(2026, 5, 13).toLocaleDateString());
    for (const text of [expectedDate, 'Harbour House, Saltvik', 'Subscription: active']) {
      await page.getByText(text, { exact: true }).waitFor();
    }
    await page.getByRole('button', { name: /Mira Halvorsen/ }).waitFor();
    assert.equal(await page.getByRole('link', { name: 'Gallery' }).getAttribute('aria-current'), 'page');

    const session = await storedSession(page);
    assert.deepEqual(
      { weddingId: session.state.weddingId, weddingName: session.state.weddingName, user: session.state.user?.name },
      { weddingId: 'wed-harbour-2026', weddingName: 'Elin & Tomas', user: 'Mira Halvorsen' },
    );
    const select = (await h.sidecar.requests()).requests.find((r) => r.path === '/api/weddings/select');
    assert.deepEqual([select.query, JSON.parse(select.body)], [{ wedding_id: 'wed-harbour-2026' }, { wedding_id: 'wed-harbour-2026' }]);

    await page.goBack();
    await page.waitForURL('**/weddings');
    await page.context().close();
  });

  test('a wedding without an id cannot be chosen', async () => {
    const page = await openSignIn();
    await signIn(page);
    await page.getByRole('button', { name: /Farmhouse archive/ }).click();
    await page.getByText('Wedding is missing an id').waitFor();
    assert.equal(new URL(page.url()).pathname, '/weddings');
    await page.context().close();
  });

  test('the developer options store the cleaned address and say "Saved!"', async () => {
    const page = await openSignIn();
    await page.getByRole('button', { name: '▼ Developer options' }).click();
    const address = page.getByLabel('API Base URL');
    await address.fill('  https://studio.harvenne.test//  ');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: 'Saved!' }).waitFor();
    assert.equal(await address.inputValue(), 'https://studio.harvenne.test/');
    assert.equal((await storedSession(page)).state.baseUrl, 'https://studio.harvenne.test/');
    await page.getByRole('button', { name: 'Save', exact: true }).waitFor({ timeout: 5_000 });

    await signIn(page);
    await page.waitForURL('**/weddings');
    const login = (await h.sidecar.requests()).requests.find((r) => r.path === '/api/auth/login');
    assert.equal(JSON.parse(login.body).base_url, 'https://studio.harvenne.test/');
    await page.context().close();
  });
});

describe('application header', () => {
  test('on a narrow window the navigation lives in the panel, which closes on navigation', async () => {
    const page = await openSignIn({ viewport: { width: 600, height: 800 } });
    await signInAndChoose(page, 'Elin & Tomas');
    assert.equal(await page.getByRole('link', { name: 'Shortlist' }).count(), 0, 'no navigation outside the panel');

    await page.getByRole('button', { name: 'Open menu' }).click();
    await page.getByRole('button', { name: 'Close menu' }).waitFor();
    await page.getByRole('link', { name: 'Shortlist' }).click();
    await page.waitForURL('**/shortlist');
    await page.getByRole('button', { name: 'Open menu' }).waitFor();
    assert.equal(await page.getByRole('link', { name: 'Shortlist' }).count(), 0, 'the panel closed');

    // A change of path from elsewhere closes it as well.
    await page.getByRole('button', { name: 'Open menu' }).click();
    await page.getByRole('button', { name: /Mira Halvorsen|MH/ }).click();
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    await page.waitForURL('**/settings');
    await page.getByRole('button', { name: 'Open menu' }).waitFor();
    await page.context().close();
  });

  test('sign-out lands on /login, keeps the address and a reload stays signed out', async () => {
    const page = await openSignIn();
    await signInAndChoose(page, 'Elin & Tomas');
    const baseUrl = (await storedSession(page)).state.baseUrl;
    await page.getByRole('button', { name: /Mira Halvorsen/ }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await page.waitForURL('**/login');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    assert.deepEqual((await storedSession(page)).state, { baseUrl, user: null, weddingId: null, weddingName: null });

    await page.reload();
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await page.goto(h.url('/gallery'));
    await page.waitForURL('**/login');
    await page.context().close();
  });

  test('sign-out from the wedding choice completes even when the logout request fails', async () => {
    const page = await openSignIn();
    await signIn(page);
    await page.waitForURL('**/weddings');
    await h.sidecar.knobs({ errors: { 'POST /api/auth/logout': { status: 500 } } });
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.waitForURL('**/login');
    assert.equal((await storedSession(page)).state.user, null);
    await page.context().close();
  });
});

describe('sync settings', () => {
  test('a typed folder shows the unsaved note until saved, then the sync type can be chosen', async () => {
    const page = await openSignIn();
    await signInAndChoose(page, 'Aiyana & Joss');
    await page.goto(h.url('/settings'));
    const folder = page.getByLabel('Sync folder');
    await folder.waitFor();
    const syncType = page.getByLabel('Sync type');
    await page.getByText('Save a sync folder before choosing sync type.').waitFor();
    assert.equal(await syncType.isDisabled(), true);

    await folder.fill('/home/mira/Weddings/Aiyana');
    const note = page.getByText('Unsaved changes — click Save settings.');
    await note.waitFor();
    await page.getByRole('button', { name: 'Save settings' }).click();
    await note.waitFor({ state: 'detached' });
    await page.waitForFunction(() => !document.querySelector('#sync-type')?.disabled);

    await syncType.selectOption('down');
    await page.getByText('Pull remote media into your folder').waitFor();
    await page.waitForFunction(() => !document.querySelector('#sync-type')?.disabled);
    const puts = (await h.sidecar.requests()).requests.filter((r) => r.method === 'PUT').map((r) => r.body);
    assert.deepEqual(puts, [
      '{"sync_enabled":true,"sync_folder_path":"/home/mira/Weddings/Aiyana","sync_direction":"both"}',
      '{"sync_enabled":true,"sync_folder_path":"/home/mira/Weddings/Aiyana","sync_direction":"down"}',
    ]);
    await page.context().close();
  });

  test('outside the host Browse asks the sidecar and saves its folder at once', async () => {
    const page = await openSignIn();
    await signInAndChoose(page, 'Aiyana & Joss');
    await page.goto(h.url('/settings'));
    await page.getByLabel('Sync folder').waitFor();
    await page.getByRole('button', { name: 'Browse' }).click();
    await page.waitForFunction(() => document.querySelector('#sync-folder')?.value === '/home/mira/Weddings/Harbour');
    await page.waitForFunction(() => !document.querySelector('#sync-type')?.disabled);
    const requests = (await h.sidecar.requests()).requests;
    assert.deepEqual(JSON.parse(requests.find((r) => r.path === '/api/pick-folder').body), { initial_dir: null });
    await page.context().close();
  });
});
