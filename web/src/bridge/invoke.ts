import type { BridgeWindow } from './globals';

// Calls a bridge command of the host. Fails with an Error whose message is
// the host's error text, also when no bridge is present.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = typeof window === 'undefined' ? undefined : (window as BridgeWindow).__DOVRA_INTERNALS__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    throw new Error('The desktop bridge is not available');
  }
  try {
    return (await bridge.invoke(cmd, args)) as T;
  } catch (error) {
    if (error instanceof Error) throw error;
    throw new Error(typeof error === 'string' ? error : String(error));
  }
}
