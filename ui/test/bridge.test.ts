import { beforeAll, describe, expect, it } from 'vitest';

type Reply = (text: string) => unknown;
const posted: string[] = [];
let reply: Reply = () => JSON.stringify({ ok: null });

let bridge: typeof import('../src/bridge');

beforeAll(async () => {
  (globalThis as Record<string, unknown>).window = {
    webkit: {
      messageHandlers: {
        ipc: {
          postMessage(text: string) {
            posted.push(text);
            return Promise.resolve(reply(text));
          },
        },
      },
    },
  };
  bridge = await import('../src/bridge');
});

describe('bridge', () => {
  it('posts one JSON text with cmd and args and resolves with ok', async () => {
    reply = () => JSON.stringify({ ok: { a: [1, 2] } });
    await expect(bridge.invoke('get_network_info', { x: null })).resolves.toEqual({ a: [1, 2] });
    expect(JSON.parse(posted.at(-1)!)).toEqual({ cmd: 'get_network_info', args: { x: null } });
  });
  it('rejects with the error text unchanged', async () => {
    reply = () => JSON.stringify({ error: '❌ [TOR] Abandon de la mission.' });
    await expect(bridge.invoke('get_total_supply')).rejects.toBe('❌ [TOR] Abandon de la mission.');
  });
  it('resolves null and false values', async () => {
    reply = () => JSON.stringify({ ok: false });
    await expect(bridge.invoke('vault_exists')).resolves.toBe(false);
  });
  it('delivers events to listeners until unlisten', () => {
    const got: unknown[] = [];
    const h = (p: unknown) => got.push(p);
    bridge.listen('network-update', h);
    const emit = (globalThis as unknown as { window: { __vorlEmit: (n: string, p: unknown) => void } }).window.__vorlEmit;
    emit('network-update', 5);
    emit('other', 1);
    bridge.unlisten('network-update', h);
    emit('network-update', 6);
    expect(got).toEqual([5]);
  });
});
