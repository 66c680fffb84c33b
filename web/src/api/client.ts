// The page's one way to the sidecar: readiness wait, JSON requests with a
// short retry on network failure, and error texts.
import { isRecord } from './records';

export const sidecarBaseUrl = 'http://127.0.0.1:8787';

export const readinessTimeoutMs = 240_000;

/** The JSON body of an error answer, as far as the page reads it. */
export interface ErrorBody {
  message?: unknown;
  detail?: unknown;
}

const unreachableText =
  'Cannot reach Dovra backend. It may still be starting — wait a moment and try again.';

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function waitForBackend(budgetMs: number = readinessTimeoutMs): Promise<void> {
  const start = Date.now();
  let lastText = 'Backend is starting…';
  while (Date.now() - start < budgetMs) {
    try {
      const res = await fetch(`${sidecarBaseUrl}/health`);
      if (res.ok) return;
      lastText = `Backend not ready (${res.status})`;
    } catch {
      lastText = 'Backend is starting…';
    }
    await pause(500);
  }
  throw new Error(`${lastText} Please wait a moment and try again.`);
}

/** A failure's own message; anything thrown that is not an Error, as text. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function isBackendStarting(error: unknown): boolean {
  const text = errorText(error);
  return ['Backend is starting', 'Backend not ready', 'Cannot reach Dovra backend'].some((part) =>
    text.includes(part),
  );
}

export function startupMessage(seconds: number): string {
  if (seconds < 8) return 'Starting Dovra backend…';
  if (seconds < 45) return 'First launch may take a minute while the backend prepares…';
  return 'Still starting… On first launch this can take up to 4 minutes.';
}

function detailEntryText(entry: unknown): string {
  if (typeof entry === 'string') return entry;
  if (isRecord(entry) && 'msg' in entry) {
    const msg = typeof entry.msg === 'string' ? entry.msg : JSON.stringify(entry.msg);
    const loc = Array.isArray(entry.loc) ? entry.loc.map((part) => String(part)).join('.') : '';
    return loc ? `${loc}: ${msg}` : msg;
  }
  return JSON.stringify(entry);
}

export function apiErrorText(body: unknown, status: number): string {
  if (isRecord(body)) {
    const { message, detail } = body as ErrorBody;
    if (typeof message === 'string' && message.trim() !== '') return message;
    if (typeof detail === 'string' && detail.trim() !== '') return detail;
    if (Array.isArray(detail)) {
      const text = detail.map(detailEntryText).join('; ');
      // An empty list says nothing; fall back to the status text.
      if (text !== '') return text;
    }
  }
  return `Request failed (${status})`;
}

async function readJson(res: Response): Promise<unknown> {
  try {
    const text = await res.text();
    return text === '' ? {} : JSON.parse(text);
  } catch {
    return {};
  }
}

export async function apiRequest<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const { headers: callerHeaders, ...rest } = options;
  const headers = new Headers({ 'Content-Type': 'application/json' });
  new Headers(callerHeaders).forEach((value, name) => headers.set(name, value));
  // The answers are live state (a job list, a session): never take one from the
  // HTTP cache, nor wait behind an identical request that is still under way.
  const init: RequestInit = { credentials: 'omit', cache: 'no-store', ...rest, method: rest.method ?? 'GET', headers };

  for (let attempt = 0; attempt < 3; attempt++) {
    if (attempt > 0) await pause(500 * attempt);
    let res: Response;
    try {
      res = await fetch(`${sidecarBaseUrl}${path}`, init);
    } catch {
      continue;
    }
    const body = await readJson(res);
    if (!res.ok) throw new Error(apiErrorText(body, res.status));
    return body as T;
  }
  throw new Error(unreachableText);
}
