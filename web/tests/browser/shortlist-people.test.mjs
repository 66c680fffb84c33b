// The shortlist page's album area, the people page and the scene clustering
// in the built page against the stand-in sidecar.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './harness.mjs';
import { eventually, openSignedIn, requestsTo } from './signedIn.mjs';

const h = useHarness();

// A wedding whose people are listed only after detection and grouping.
const orchardBarn = { id: 4821, name: 'Aiyana & Joss' };

describe('shortlist', () => {
  test('shows only selected entries of the chosen album and keeps Export off without a folder', async () => {
    const page = await openSignedIn(h, '/shortlist');
    await page.getByText('Select an album', { exact: true }).waitFor();
    const options = await page.getByLabel('Shortlist album').locator('option').allTextContents();
    assert.deepEqual(options, ['Select album', 'Ceremony favourites (14)', 'Couple portraits (9)', "Guests' picks (0)", 'Reception (0)']);

    await page.getByLabel('Shortlist album').selectOption({ label: "Guests' picks (0)" });
    await page.getByText('♥ 5 shortlisted').waitFor();
    assert.equal(await page.locator('main .aspect-square').count(), 5);
    assert.deepEqual((await requestsTo(h, '/api/selections'))[0].query, { albumId: '77' });

    const exportButton = page.getByRole('button', { name: 'Export originals' });
    assert.equal(await exportButton.isDisabled(), true);
    await page.getByLabel('Export folder').fill('   ');
    assert.equal(await exportButton.isDisabled(), true);
    await page.getByLabel('Export folder').fill('  /home/mira/Out  ');
    assert.equal(await exportButton.isEnabled(), true);

    await page.getByLabel('Shortlist album').selectOption({ label: 'Reception (0)' });
    await page.getByText('No shortlisted photos', { exact: true }).waitFor();
    assert.equal(await page.getByText(/shortlisted$/).count(), 0);
    await page.context().close();
  });
});

describe('people', () => {
  test('"Detect & cluster" runs detection, then grouping, then lists the people', async () => {
    const page = await openSignedIn(h, '/people', orchardBarn);
    await page.getByText('No people yet', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Detect & cluster' }).click();
    await page.getByText('Aiyana', { exact: true }).waitFor();
    assert.equal(await page.getByText('Unnamed', { exact: true }).count(), 2);
    await page.getByText('8 photos', { exact: true }).waitFor();

    const posts = (await h.sidecar.requests()).requests
      .filter((r) => r.method === 'POST' && r.origin !== null)
      .map((r) => r.path);
    assert.deepEqual(posts, ['/api/faces/process', '/api/people/cluster']);
    await page.context().close();
  });

  test('a person without a name is named with the trimmed, encoded text', async () => {
    const page = await openSignedIn(h, '/people');
    const card = page.locator('main [data-person-id="3"]');
    await card.getByText('Unnamed', { exact: true }).waitFor();
    assert.equal(await page.locator('main [data-person-id="1"]').getByRole('button', { name: 'Add name' }).count(), 0);

    await card.getByRole('button', { name: 'Add name' }).click();
    const field = card.getByPlaceholder('Person name');
    await field.fill('   ');
    assert.equal(await card.getByRole('button', { name: 'Save' }).isDisabled(), true);
    await field.fill('  Ana & Luis ');
    await field.press('Enter');

    await card.getByText('Ana & Luis', { exact: true }).waitFor();
    assert.equal(await card.getByRole('button', { name: 'Add name' }).count(), 0);
    const naming = (await h.sidecar.requests()).requests.find((r) => r.path.endsWith('/name'));
    assert.deepEqual([naming.path, naming.query], ['/api/people/3/name', { name: 'Ana & Luis' }]);
    await page.context().close();
  });
});

describe('scene clusters', () => {
  test('a run shows the counts and the raw answer; a failed run shows its text', async () => {
    const page = await openSignedIn(h, '/clusters');
    const run = page.getByRole('button', { name: 'Run visual clustering' });
    await run.click();
    await page.getByText('9 clusters found', { exact: true }).waitFor();
    await page.getByText('212 photos grouped', { exact: true }).waitFor();
    const raw = page.locator('details pre');
    assert.equal(await raw.isVisible(), false, 'raw details start closed');
    await page.getByText('Raw details').click();
    const answer = JSON.parse(await raw.textContent());
    assert.equal(answer.scenes[0].tag, 'scene_ceremony');
    assert.match(await raw.textContent(), /^\{\n {2}"clusters": 9,/);

    await h.sidecar.knobs({ errors: { 'POST /api/clusters/run': { status: 503, body: { detail: 'Clustering model is still loading' } } } });
    await run.click();
    await page.getByText('Clustering model is still loading', { exact: true }).waitFor();
    assert.equal(await page.getByText('Results', { exact: true }).count(), 0);
    await eventually(async () => run.isEnabled(), 'the button to be usable again');
    await page.context().close();
  });
});
