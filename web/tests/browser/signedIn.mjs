// Shared start of the screen tests: a signed-in account with a chosen wedding,
// set up through the stand-in sidecar's own interface and the page's stored
// session, so each test opens straight on its screen.

export const harbour = { id: 'wed-harbour-2026', name: 'Elin & Tomas' };

/**
 * Signs in and chooses the wedding on the sidecar, then opens `route` on a
 * fresh page; `prepare` sees the page before it loads (to listen to it).
 */
export async function openSignedIn(h, route, wedding = harbour, pageOptions = {}, prepare = () => {}) {
  await h.sidecar.api('POST', '/api/auth/login', { email: 'mira@harvenne.test', password: 'shutter', base_url: '' });
  await h.sidecar.api('POST', `/api/weddings/select?wedding_id=${encodeURIComponent(wedding.id)}`, { wedding_id: wedding.id });
  const page = await h.newPage(pageOptions);
  const stored = JSON.stringify({
    state: { baseUrl: 'https://app.dovra.com', user: { name: 'Mira Halvorsen', email: 'mira@harvenne.test' }, weddingId: wedding.id, weddingName: wedding.name },
    version: 0,
  });
  await page.addInitScript((value) => {
    if (localStorage.getItem('dovra-desktop') === null) localStorage.setItem('dovra-desktop', value);
  }, stored);
  await prepare(page);
  await page.goto(h.url(route));
  await page.getByRole('heading', { level: 1, name: wedding.name }).waitFor();
  return page;
}

/** The recorded requests of one path. */
export async function requestsTo(h, path) {
  return (await h.sidecar.requests()).requests.filter((r) => r.path === path);
}

/** Polls `check` until it returns a truthy value; fails with `what` after `ms`. */
export async function eventually(check, what, ms = 15_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
