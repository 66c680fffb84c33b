// The globals through which the host's script bridge reaches the page.
// The host's configuration puts only the internal one on the page; the public
// one is known so that a page running under it is recognised as well.

export interface BridgeInternals {
  // Resolves with the command's answer; rejects with the error text (for a
  // refused command "Command <key> not allowed by ACL").
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

export interface BridgeWindow {
  __DOVRA_INTERNALS__?: BridgeInternals;
  __DOVRA__?: unknown;
}
