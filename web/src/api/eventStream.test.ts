import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openEventStream } from './eventStream';
import { FakeEventSource } from '../test/networkDoubles';

afterEach(() => vi.unstubAllGlobals());

describe('openEventStream', () => {
  beforeEach(() => FakeEventSource.install());

  it('opens the stream on the sidecar address and delivers JSON or else the raw text', () => {
    const events: unknown[] = [];
    openEventStream('/api/sync/run/stream?direction=up&jobId=1', (event) => events.push(event));
    const source = FakeEventSource.last();
    expect(source.url).toBe('http://127.0.0.1:8787/api/sync/run/stream?direction=up&jobId=1');
    expect(source.withCredentials).toBe(false);
    source.emit('{"phase":"upload","current":2}');
    source.emit('ping');
    source.emit('{"phase":"x"}', 'progress');
    expect(events).toEqual([{ phase: 'upload', current: 2 }, 'ping']);
  });

  it('hands a message over once more as text when the handler throws on the parsed value', () => {
    const events: unknown[] = [];
    openEventStream('/s', (event) => {
      events.push(event);
      if (event === null) throw new Error('no null');
    });
    FakeEventSource.last().emit('null');
    expect(events).toEqual([null, 'null']);
  });

  it('lets a second throw escape while the stream stays open', () => {
    const onError = vi.fn();
    openEventStream('/s', () => { throw new Error('broken'); }, onError);
    const source = FakeEventSource.last();
    expect(() => source.emit('1')).toThrow('broken');
    expect(source.closed).toBe(false);
    expect(onError).not.toHaveBeenCalled();
  });

  it('reports the first error once and closes the stream, with no reconnection', () => {
    const onError = vi.fn();
    const events: unknown[] = [];
    const close = openEventStream('/s', (event) => events.push(event), () => {
      onError(FakeEventSource.last().closed);
    });
    const source = FakeEventSource.last();
    source.fail();
    source.fail();
    source.emit('1');
    expect(onError).toHaveBeenCalledTimes(1);
    expect(onError).toHaveBeenCalledWith(false);
    expect(source.closed).toBe(true);
    expect(events).toEqual([]);
    expect(FakeEventSource.instances).toHaveLength(1);
    close();
  });

  it('closes silently, and a second close does nothing', () => {
    const onError = vi.fn();
    const close = openEventStream('/s', () => {}, onError);
    const source = FakeEventSource.last();
    close();
    close();
    source.onerror?.(new Event('error'));
    expect(source.closed).toBe(true);
    expect(onError).not.toHaveBeenCalled();
  });
});
