// The page delivered as the Windows host delivers it: dist/ answered by request
// interception at http://dovra.localhost/ (no server behind that name), the
// sidecar on 127.0.0.1. Chromium's local network checks count such a document
// as public, so it reaches the sidecar only when its origin holds the loopback
// permission, which the host grants before the first navigation.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { acquireLock, ensureBuilt, launchProfile, pageFile, sidecarOrigin, skipWebFonts, startSidecar } from './harness.mjs';
import { eventually } from './signedIn.mjs';

const hostOrigin = 'http://dovra.localhost';
// Exactly what the Windows host sends through its web view's protocol session.
const hostGrant = { permission: { name: 'loopback-network' }, setting: 'granted', origin: hostOrigin };

let sidecar;
let releaseLock;
before(async () => {
  ensureBuilt();
  releaseLock = await acquireLock();
  sidecar = await startSidecar();
});
after(async () => {
  await sidecar?.stop();
  releaseLock?.();
});
beforeEach(() => sidecar.reset());

/**
 * Opens `pathname` of the host's origin in a browser on a fresh profile (granted
 * permissions stay in a profile), sending `grant` first when there is one.
 * `denied` collects the sidecar addresses the browser refused for want of
 * the loopback permission.
 */
async function openAsOnWindows(t, pathname, grant) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'dovra-webview-profile-'));
  let context;
  t.after(async () => {
    await context?.close();
    rmSync(profile, { recursive: true, force: true });
  });
  context = await launchProfile(profile);
  await skipWebFonts(context);
  await context.route(`${hostOrigin}/**`, async (route) => {
    const { body, contentType } = await pageFile(new URL(route.request().url()).pathname);
    await route.fulfill({ status: 200, contentType, body });
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const denied = [];
  page.on('console', (message) => {
    const refusal = /^Access to \w+ at '([^']+)' .* access the `loopback` address space/.exec(message.text());
    if (refusal) denied.push(refusal[1]);
  });
  if (grant) await (await context.newCDPSession(page)).send('Browser.setPermission', grant);
  await page.goto(`${hostOrigin}${pathname}`);
  return { page, denied };
}

const pathOf = (page) => new URL(page.url()).pathname;
// Told apart by origin: a desktop test's host elsewhere on the machine may call the same port.
const pageRequests = async () => (await sidecar.requests()).requests.filter((r) => r.origin === hostOrigin);

describe('the page delivered as on Windows', () => {
  test("with the host's loopback grant it signs in and lists the weddings", async (t) => {
    const { page, denied } = await openAsOnWindows(t, '/weddings', hostGrant);
    await page.waitForURL(`${hostOrigin}/login`);
    await page.getByLabel('Email').fill('mira@harvenne.test');
    await page.getByLabel('Password').fill('shutter');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL(`${hostOrigin}/weddings`);
    for (const name of ['Elin & Tomas', 'Aiyana & Joss', 'Orchard wedding — Priya & Sam']) {
      await page.getByRole('button', { name: new RegExp(name) }).waitFor();
    }

    const seen = (await pageRequests()).map((r) => `${r.method} ${r.path}`);
    for (const call of ['GET /health', 'GET /api/auth/session', 'POST /api/auth/login', 'GET /api/weddings']) {
      assert.ok(seen.includes(call), `the sidecar saw ${call} from ${hostOrigin}`);
    }
    assert.deepEqual(denied, []);
  });

  for (const [name, grant] of [
    ['no grant', null],
    ['the loopback grant for another origin', { ...hostGrant, origin: 'https://dovra.localhost' }],
    ['a local-network grant instead of loopback', { ...hostGrant, permission: { name: 'local-network' } }],
  ]) {
    test(`with ${name} it keeps waiting for the sidecar, which hears nothing`, async (t) => {
      const { page, denied } = await openAsOnWindows(t, '/weddings', grant);
      const status = page.getByRole('status');
      await status.getByText('Starting Dovra backend…').waitFor();
      // The page probes /health every 500 ms; a few refused probes show nothing gets through.
      await eventually(() => denied.length >= 4, 'four refused probes', 10_000);

      assert.deepEqual([...new Set(denied)], [`${sidecarOrigin}/health`]);
      assert.equal(await status.getByText('Starting Dovra backend…').count(), 1, 'still the start-up message');
      assert.equal(pathOf(page), '/weddings', 'the gate has not routed');
      assert.equal(await page.getByRole('heading', { name: 'Sign in' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: /Elin & Tomas/ }).count(), 0);
      assert.deepEqual(await pageRequests(), []);
    });
  }
});
