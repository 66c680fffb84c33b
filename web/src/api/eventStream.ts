// Server-sent event streams from the sidecar, one per job.
import { sidecarBaseUrl } from './client';

/**
 * Opens a server-sent event stream and returns its close function. The
 * stream ends at its first error: the reader's own reconnection would replay
 * a job stream from the start, so what follows a loss is the caller's call.
 */
export function openEventStream(
  path: string,
  onEvent: (event: unknown) => void,
  onError?: () => void,
): () => void {
  const source = new EventSource(`${sidecarBaseUrl}${path}`);
  let closed = false;

  source.onmessage = (message: MessageEvent) => {
    if (closed) return;
    const data = String(message.data);
    let value: unknown;
    let parsed = true;
    try {
      value = JSON.parse(data);
    } catch {
      parsed = false;
    }
    if (parsed) {
      try {
        onEvent(value);
        return;
      } catch {
        // Handed over once more as raw text below.
      }
    }
    onEvent(data);
  };

  source.onerror = () => {
    if (closed) return;
    closed = true;
    try {
      onError?.();
    } finally {
      source.close();
    }
  };

  return () => {
    if (closed) return;
    closed = true;
    source.close();
  };
}
