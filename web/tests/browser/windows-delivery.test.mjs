// The page delivered as the Windows host delivers it: dist/ answered by request
// interception at http://dovra.localhost/ (no server behind that name), the
// sidecar on 127.0.0.1. Chromium's local network checks count such a document
// as public, so it reaches the sidecar only when its origin holds the loopback
// permission in the page's own browser context, which the host grants before
// the first navigation.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { CONTEXT_QUESTION, HOST_ORIGIN, loopbackGrant, sendHostGrant } from '../../../tests/common/loopback-grant.mjs';
import {
  acquireLock,
  ensureBuilt,
  launchBrowser,
  launchProfile,
  pageFile,
  sidecarOrigin,
  skipWebFonts,
  startSidecar,
} from './harness.mjs';
import { eventually } from './signedIn.mjs';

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

// Where the page lives; each opens a fresh one (granted permissions stay in a
// context) and registers its closing on `t`.
const defaultContext = 'the default context';
const ownContext = 'a context of its own';
const contexts = {
  [defaultContext]: async (t) => {
    const profile = mkdtempSync(path.join(os.tmpdir(), 'dovra-webview-profile-'));
    let context;
    t.after(async () => {
      await context?.close();
      rmSync(profile, { recursive: true, force: true });
    });
    context = await launchProfile(profile);
    return context;
  },
  [ownContext]: async (t) => {
    const browser = await launchBrowser();
    t.after(() => browser.close());
    return browser.newContext({ viewport: { width: 1280, height: 800 } });
  },
};

// The grant the host used to send alone: no context named, so it lands in the default one.
const oldCall = loopbackGrant(undefined);
const withParams = (params) => ({ ...oldCall, params: { ...oldCall.params, ...params } });
const otherOrigin = 'https://dovra.localhost';
const localNetwork = { name: 'local-network' };
const sendOnly = (call) => async (send) => {
  await send(call.method, call.params);
  return [call];
};

/**
 * Opens `pathname` of the host's origin in `where` (a key of `contexts`),
 * running `grant(send)` on the page's own DevTools session first when there is
 * one. `denied` collects the sidecar addresses the browser refused for want of
 * the loopback permission; `sent` the calls that went over the session and
 * `calls` what `grant` said it made.
 */
async function openAsOnWindows(t, pathname, where, grant) {
  const context = await contexts[where](t);
  await skipWebFonts(context);
  await context.route(`${HOST_ORIGIN}/**`, async (route) => {
    const { body, contentType } = await pageFile(new URL(route.request().url()).pathname);
    await route.fulfill({ status: 200, contentType, body });
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const denied = [];
  page.on('console', (message) => {
    const refusal = /^Access to \w+ at '([^']+)' .* access the `loopback` address space/.exec(message.text());
    if (refusal) denied.push(refusal[1]);
  });
  const sent = [];
  let calls = [];
  if (grant) {
    const session = await context.newCDPSession(page);
    calls = await grant((method, params) => {
      sent.push({ method, params });
      return session.send(method, params);
    });
  }
  await page.goto(`${HOST_ORIGIN}${pathname}`);
  return { page, denied, sent, calls };
}

const pathOf = (page) => new URL(page.url()).pathname;
// Told apart by origin: a desktop test's host elsewhere on the machine may call the same port.
const pageRequests = async () => (await sidecar.requests()).requests.filter((r) => r.origin === HOST_ORIGIN);

describe('the page delivered as on Windows', () => {
  for (const where of Object.keys(contexts)) {
    test(`in ${where}, with the host's loopback grant it signs in and lists the weddings`, async (t) => {
      const { page, denied, sent, calls } = await openAsOnWindows(t, '/weddings', where, sendHostGrant);
      const contextId = calls[1]?.params.browserContextId;
      assert.ok(contextId, "the grant names the page's context");
      assert.deepEqual(calls, sent, 'the calls it reports are the ones that went out');
      assert.deepEqual(sent, [CONTEXT_QUESTION, loopbackGrant(contextId)]);

      await page.waitForURL(`${HOST_ORIGIN}/login`);
      await page.getByLabel('Email').fill('mira@harvenne.test');
      await page.getByLabel('Password').fill('shutter');
      await page.getByRole('button', { name: 'Sign in' }).click();
      await page.waitForURL(`${HOST_ORIGIN}/weddings`);
      for (const name of ['Elin & Tomas', 'Aiyana & Joss', 'Orchard wedding — Priya & Sam']) {
        await page.getByRole('button', { name: new RegExp(name) }).waitFor();
      }

      const seen = (await pageRequests()).map((r) => `${r.method} ${r.path}`);
      for (const call of ['GET /health', 'GET /api/auth/session', 'POST /api/auth/login', 'GET /api/weddings']) {
        assert.ok(seen.includes(call), `the sidecar saw ${call} from ${HOST_ORIGIN}`);
      }
      assert.deepEqual(denied, []);
    });
  }

  for (const [name, where, grant] of [
    ['the old grant naming no context', ownContext, sendOnly(oldCall)],
    ['no grant', defaultContext, null],
    ['the loopback grant for another origin', defaultContext, sendOnly(withParams({ origin: otherOrigin }))],
    ['a local-network grant instead of loopback', defaultContext, sendOnly(withParams({ permission: localNetwork }))],
  ]) {
    test(`in ${where}, with ${name} it keeps waiting for the sidecar, which hears nothing`, async (t) => {
      const { page, denied } = await openAsOnWindows(t, '/weddings', where, grant);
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
