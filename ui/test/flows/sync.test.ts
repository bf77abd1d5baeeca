// The live refresh of the open screens, the swap view's state reading and the order book's
// poll, against the fake backend.
import { describe, expect, it, vi } from 'vitest';
import { BUYING_SWAP, KEYS, fakeBackend, loadPage, settle } from './fake_backend';
import { REFRESH_ORDER } from '../fixtures/page_cases.mjs';

fakeBackend({ quietErrors: true });

describe('refresh', () => {
  it('reads every figure of the open screens in order and shows them', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.backend.ok('get_vorl_balance', 50);
    p.backend.ok('get_dark_pool', [{ id: 'o1' }]);
    p.backend.ok('get_active_swaps', [BUYING_SWAP]);
    p.backend.ok('get_network_info', { last_price_sats: 3000 });
    await p.sync.refresh();
    expect(p.backend.names()).toEqual(REFRESH_ORDER);
    expect(p.backend.calls[4].args).toEqual({ btcAddress: KEYS.btc_address, vorlAddress: KEYS.vorl_address });
    expect(p.store.wallet.get()).toMatchObject({ vorlBalance: 50, vorlPriceSats: 3000 });
    expect(p.store.market.get().orderBook).toEqual([{ id: 'o1' }]);
    expect(p.store.swaps.get().activeSwaps).toEqual([BUYING_SWAP]);
    expect(JSON.parse(localStorage.getItem('my_swaps')!)).toEqual([BUYING_SWAP]);
  });

  it('stops at the first failure and keeps what was shown', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.backend.fail('get_btc_balance', 'Esplora hors ligne');
    p.backend.ok('get_vorl_balance', 9);
    await p.sync.refresh();
    expect(p.backend.names()).toEqual(REFRESH_ORDER.slice(0, 3));
    expect(p.store.wallet.get()).toMatchObject({ vorlBalance: 9, btcBalance: 0.0125 });
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Synchronisation terminée, coffre ouvert !' }]);
  });

  it('runs once at a time: a refresh asked during one asks nothing more and ends with it', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.backend.hold('get_vorl_balance');
    const first = p.sync.refresh();
    await settle();
    expect(p.sync.isRefreshing()).toBe(true);
    let secondEnded = false;
    const second = p.sync.refresh().then(() => (secondEnded = true));
    await settle();
    expect(secondEnded).toBe(false);
    await p.backend.release('get_vorl_balance');
    await first;
    await second;
    expect(p.backend.names()).toEqual(REFRESH_ORDER);
    expect(p.sync.isRefreshing()).toBe(false);
  });

  it('asks nothing without an open wallet', async () => {
    const p = await loadPage();
    await p.sync.refresh();
    expect(p.backend.calls).toEqual([]);
  });

  it('leaves out the swaps the user hid and forgets hidden ones the node no longer lists', async () => {
    const p = await loadPage();
    await p.unlocked();
    const other = { ...BUYING_SWAP, htlc_hash: 'ef'.repeat(32) };
    localStorage.setItem('hidden_swaps', JSON.stringify([BUYING_SWAP.htlc_hash, 'gone']));
    p.backend.ok('get_active_swaps', [BUYING_SWAP, other]);
    await p.sync.refresh();
    expect(p.store.swaps.get().activeSwaps).toEqual([other]);
    expect(JSON.parse(localStorage.getItem('hidden_swaps')!)).toEqual([BUYING_SWAP.htlc_hash]);
  });
});

describe('live views', () => {
  it('refresh at once and at each network-update until left', async () => {
    const p = await loadPage();
    await p.unlocked();
    const leave = p.sync.enterView('history');
    await settle();
    expect(p.backend.names()).toEqual(REFRESH_ORDER);
    p.backend.emit('network-update', null);
    await settle();
    expect(p.backend.names()).toEqual([...REFRESH_ORDER, ...REFRESH_ORDER]);
    leave();
    p.backend.emit('network-update', null);
    await settle();
    expect(p.backend.calls).toHaveLength(2 * REFRESH_ORDER.length);
  });

  it('settings is not a live view', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.sync.enterView('settings')();
    await settle();
    expect(p.backend.calls).toEqual([]);
  });

  it('the swap view reads the swaps state after each refresh', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.backend.ok('get_active_swaps', [BUYING_SWAP]);
    const status = { htlc_hash: BUYING_SWAP.htlc_hash, btc: {}, vorl: {}, next: 'Verrouillez vos BTC', next_action: 'lock_btc' };
    p.backend.ok('get_swap_status', [status, { htlc_hash: 'x' }]);
    p.sync.enterView('swaps');
    await settle();
    expect(p.backend.names()).toEqual([...REFRESH_ORDER, 'get_swap_status']);
    expect(p.backend.calls.at(-1)!.args).toEqual({
      swaps: [BUYING_SWAP],
      btcPubkeyHex: KEYS.btc_pubkey_hex,
      vorlAddress: KEYS.vorl_address,
      kyberSecretHex: KEYS.kyber_secret_hex,
    });
    // an item without both chains' state is left out
    expect(p.store.swaps.get().swapStatus).toEqual({ [BUYING_SWAP.htlc_hash]: status });
  });

  it('the swap view opened during a refresh reads the state of the swaps that refresh lists', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.backend.hold('get_active_swaps');
    void p.sync.refresh();
    await settle();
    p.backend.ok('get_active_swaps', [BUYING_SWAP]);
    p.sync.enterView('swaps');
    await settle();
    expect(p.backend.names()).not.toContain('get_swap_status');
    await p.backend.release('get_active_swaps');
    await settle();
    expect(p.backend.names()).toEqual([...REFRESH_ORDER, 'get_swap_status']);
    expect(p.backend.calls.at(-1)!.args).toMatchObject({ swaps: [BUYING_SWAP] });
  });

  it('the order book is polled every 10 s on the DEX, not during a refresh', async () => {
    const p = await loadPage();
    await p.unlocked();
    const leave = p.sync.enterView('dex');
    await settle();
    p.backend.calls.length = 0;
    p.backend.ok('get_dark_pool', [{ id: 'o2' }]);
    await vi.advanceTimersByTimeAsync(10_000);
    await settle();
    expect(p.backend.names()).toEqual(['get_dark_pool']);
    expect(p.store.market.get().orderBook).toEqual([{ id: 'o2' }]);
    p.backend.hold('get_vorl_balance');
    void p.sync.refresh();
    await settle();
    p.backend.calls.length = 0;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(p.backend.calls).toEqual([]);
    leave();
    await p.backend.release('get_vorl_balance');
    p.backend.calls.length = 0;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(p.backend.calls).toEqual([]);
  });
});

describe('swap state reading', () => {
  it('a call during a reading reads once more when it ends', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.store.swaps.patch({ activeSwaps: [BUYING_SWAP] });
    p.backend.hold('get_swap_status');
    const first = p.swaps.refreshSwapStatus();
    await settle();
    void p.swaps.refreshSwapStatus();
    void p.swaps.refreshSwapStatus();
    await p.backend.release('get_swap_status');
    await first;
    await settle();
    expect(p.backend.names()).toEqual(['get_swap_status', 'get_swap_status']);
  });

  it('a failed reading is tried again after 5 s while the swap view stays open', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.store.session.patch({ view: 'swaps' });
    p.store.swaps.patch({ activeSwaps: [BUYING_SWAP] });
    p.backend.fail('get_swap_status', 'Délai dépassé');
    await p.swaps.refreshSwapStatus();
    await vi.advanceTimersByTimeAsync(4_900);
    expect(p.backend.names()).toEqual(['get_swap_status']);
    const status = { htlc_hash: BUYING_SWAP.htlc_hash, btc: {}, vorl: {}, next: 'Verrouillez vos BTC' };
    p.backend.ok('get_swap_status', [status]);
    await vi.advanceTimersByTimeAsync(100);
    await settle();
    expect(p.backend.names()).toEqual(['get_swap_status', 'get_swap_status']);
    expect(p.store.swaps.get().swapStatus).toEqual({ [BUYING_SWAP.htlc_hash]: status });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(p.backend.calls).toHaveLength(2);
  });

  it('a failed reading is not tried again once the user left the swap view', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.store.session.patch({ view: 'swaps' });
    p.store.swaps.patch({ activeSwaps: [BUYING_SWAP] });
    p.backend.fail('get_swap_status', 'Délai dépassé');
    await p.swaps.refreshSwapStatus();
    p.store.session.patch({ view: 'dashboard' });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(p.backend.names()).toEqual(['get_swap_status']);
  });

  it('without swaps asks nothing and clears the state', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.store.swaps.patch({ swapStatus: { h: {} as never } });
    await p.swaps.refreshSwapStatus();
    expect(p.backend.calls).toEqual([]);
    expect(p.store.swaps.get().swapStatus).toEqual({});
  });
});
