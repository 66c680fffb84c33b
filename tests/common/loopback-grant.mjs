// What the Windows host asks of its web view's DevTools protocol session
// before the page's first document, so that the page of the local origin may
// reach the sidecar on 127.0.0.1. The wine tests check that the host sends
// exactly these calls; the browser tests send them to Chromium and show what
// they do there.
export const HOST_ORIGIN = 'http://dovra.localhost';

// First the page's own browser context: a grant without one goes to the
// browser's default context, which need not hold the page.
export const CONTEXT_QUESTION = { method: 'Target.getTargetInfo', params: {} };

// Then the grant, for that context when the answer named one.
export function loopbackGrant(browserContextId) {
  return {
    method: 'Browser.setPermission',
    params: {
      permission: { name: 'loopback-network' },
      setting: 'granted',
      origin: HOST_ORIGIN,
      ...(typeof browserContextId === 'string' && browserContextId ? { browserContextId } : {}),
    },
  };
}

// The host's whole sequence over `send(method, params)`, which resolves with
// the method's result or rejects when the browser refuses the call. Resolves
// with the calls it made.
export async function sendHostGrant(send) {
  let contextId;
  try {
    contextId = (await send(CONTEXT_QUESTION.method, CONTEXT_QUESTION.params))?.targetInfo?.browserContextId;
  } catch {
    // A runtime that will not say: the grant goes without a context.
  }
  const grant = loopbackGrant(contextId);
  await send(grant.method, grant.params);
  return [CONTEXT_QUESTION, grant];
}
