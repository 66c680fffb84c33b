// Test doubles for the web view's HTTP facility and event-source reader.
import { vi } from 'vitest';

/** An answer of the sidecar: a JSON value, or raw text when `raw` is set. */
export function answer(status: number, body: unknown = {}, raw = false): Response {
  return new Response(raw ? String(body) : JSON.stringify(body), { status });
}

/** A fetch stand-in that answers by path; a thrown error is a refused connection. */
export function stubFetch(handler: (path: string, init?: RequestInit) => Response | Promise<Response>) {
  const fetchMock = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    const { pathname, search } = new URL(String(url));
    return handler(pathname + search, init);
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

export const refused = (): never => {
  throw new TypeError('Failed to fetch');
};

/** Minimal EventSource: the test pushes messages and errors by hand. */
export class FakeEventSource {
  static instances: FakeEventSource[] = [];
  readonly url: string;
  readonly withCredentials = false;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  closed = false;
  private named = new Map<string, ((event: MessageEvent) => void)[]>();

  constructor(url: string | URL) {
    this.url = String(url);
    FakeEventSource.instances.push(this);
  }

  static install() {
    FakeEventSource.instances = [];
    vi.stubGlobal('EventSource', FakeEventSource);
  }

  static last(): FakeEventSource {
    const source = FakeEventSource.instances[FakeEventSource.instances.length - 1];
    if (!source) throw new Error('no event stream was opened');
    return source;
  }

  addEventListener(type: string, listener: (event: MessageEvent) => void) {
    this.named.set(type, [...(this.named.get(type) ?? []), listener]);
  }

  /** Delivers one message, under `type` when given (as an `event:` line). */
  emit(data: string, type = 'message') {
    if (this.closed) return;
    const event = new MessageEvent(type, { data });
    if (type === 'message') this.onmessage?.(event);
    for (const listener of this.named.get(type) ?? []) listener(event);
  }

  emitJson(value: unknown) {
    this.emit(JSON.stringify(value));
  }

  fail() {
    if (!this.closed) this.onerror?.(new Event('error'));
  }

  close() {
    this.closed = true;
  }
}
