// The page's account of a long scan: the backend's "scan-progress" events through the real
// bridge into the store the synchronisation screen and the sidebar read.
import { describe, expect, it } from 'vitest';
import { fakeBackend, loadPage, settle } from './fake_backend';

fakeBackend({ fetch: () => new Promise(() => {}) });

const RUNNING = { entries: 1200, bytes: 5_000_000, total_bytes: 20_000_000, seconds_left: 30, done: false };

describe('scan progress', () => {
  it('is shown from start-up on until the last event', async () => {
    const p = await loadPage();
    p.session.startup();
    p.backend.emit('scan-progress', RUNNING);
    expect(p.store.scanning.get().scan).toEqual(RUNNING);
    p.backend.emit('scan-progress', { ...RUNNING, total_bytes: null, seconds_left: null });
    expect(p.store.scanning.get().scan).toMatchObject({ total_bytes: null, seconds_left: null });
    p.backend.emit('scan-progress', { ...RUNNING, done: true, seconds_left: 0 });
    expect(p.store.scanning.get().scan).toBeNull();
  });

  it('ignores a payload that is not one', async () => {
    const p = await loadPage();
    p.session.startup();
    for (const bad of [null, 5, {}, { ...RUNNING, entries: -1 }, { ...RUNNING, bytes: 'x' }, { ...RUNNING, done: 1 }])
      p.backend.emit('scan-progress', bad);
    expect(p.store.scanning.get().scan).toBeNull();
  });

  it('is not left showing once the refresh that read ends, or when the wallet is locked', async () => {
    const p = await loadPage();
    p.session.startup();
    await p.unlocked();
    p.backend.hold('get_vorl_balance');
    const refreshed = p.sync.refresh();
    await settle();
    p.backend.emit('scan-progress', RUNNING);
    expect(p.store.scanning.get().scan).toEqual(RUNNING);
    p.backend.fail('get_vorl_balance', 'flux coupé');
    await p.backend.release('get_vorl_balance');
    await refreshed;
    expect(p.store.scanning.get().scan).toBeNull();
    p.backend.emit('scan-progress', RUNNING);
    p.session.lock();
    expect(p.store.scanning.get().scan).toBeNull();
  });
});
