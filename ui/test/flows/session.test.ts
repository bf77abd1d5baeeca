// Start-up, unlock, the first synchronisation and lock, against the fake backend.
import { describe, expect, it, vi } from 'vitest';
import { KEYS, fakeBackend, loadPage, settle } from './fake_backend';

fakeBackend({ fetch: () => Promise.resolve({ ok: true, json: () => Promise.resolve({ price: '97000.5' }) }) });

describe('start-up', () => {
  it('asks whether a vault exists and the version, and reads the price', async () => {
    const p = await loadPage();
    p.session.startup();
    await settle();
    expect(p.backend.names()).toEqual(['vault_exists', 'get_version']);
    expect(p.store.session.get()).toMatchObject({ view: 'unlock', version: '2.1.7' });
    expect(p.store.wallet.get().btcPrice).toBe(97000.5);
  });

  it('goes to the onboarding without a vault and keeps a price it cannot read at 0', async () => {
    vi.stubGlobal('fetch', () => Promise.resolve({ ok: false, status: 503 }));
    const p = await loadPage();
    p.backend.ok('vault_exists', false);
    p.session.startup();
    await settle();
    expect(p.store.session.get().view).toBe('onboarding');
    expect(p.store.wallet.get().btcPrice).toBe(0);
  });
});

describe('unlock and the first synchronisation', () => {
  it('reads the chains in order, then shows the dashboard with what they said', async () => {
    const p = await loadPage();
    expect(await p.session.unlock('pw')).toBe(true);
    await settle();
    expect(p.backend.calls[0]).toEqual({ cmd: 'unlock_vault', args: { password: 'pw' } });
    expect(p.backend.names()).toEqual([
      'unlock_vault',
      'get_network_info',
      'phrase_restores_keys',
      'get_vorl_balance',
      'get_history',
      'get_total_supply',
      'get_current_jackpot',
      'get_btc_balance',
      'get_lightning_balance',
    ]);
    expect(p.store.session.get()).toMatchObject({ view: 'dashboard', keys: KEYS });
    expect(p.store.wallet.get()).toMatchObject({
      vorlBalance: 42.5,
      btcBalance: 0.0125,
      lightningBalance: 250_000,
      totalSupply: 1_000_000_000,
      jackpot: 150_000_000_000,
      vorlPriceSats: 2500,
    });
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Synchronisation terminée, coffre ouvert !' }]);
  });

  it('shows the refusal of a wrong password and stays on the unlock screen', async () => {
    const p = await loadPage();
    p.store.session.patch({ view: 'unlock' });
    p.backend.fail('unlock_vault', '❌ Mot de passe incorrect');
    expect(await p.session.unlock('bad')).toBe(false);
    await settle();
    expect(p.backend.names()).toEqual(['unlock_vault']);
    expect(p.store.session.get()).toMatchObject({ view: 'unlock', keys: null, entering: false });
    expect(p.notices()).toEqual([{ kind: 'error', text: '❌ Mot de passe incorrect' }]);
  });

  it('says the node is slow and tries again after 5 s when a reading fails', async () => {
    const p = await loadPage();
    p.backend.fail('get_vorl_balance', '❌ [TOR] Abandon de la mission.');
    await p.session.unlock('pw');
    await settle();
    expect(p.store.session.get()).toMatchObject({
      view: 'syncing',
      syncMessage: '⚠️ Tor est très lent ou le Nœud est hors ligne. Nouvelle tentative...',
    });
    expect(p.backend.names()).not.toContain('get_history');
    p.backend.ok('get_vorl_balance', 7);
    p.backend.calls.length = 0;
    await vi.advanceTimersByTimeAsync(4999);
    expect(p.backend.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(p.backend.names().slice(0, 3)).toEqual(['get_network_info', 'get_vorl_balance', 'get_history']);
    expect(p.store.session.get().view).toBe('dashboard');
    expect(p.store.wallet.get().vorlBalance).toBe(7);
  });

  it('opens the wallet without the supply and jackpot when only they fail', async () => {
    const p = await loadPage();
    p.backend.fail('get_total_supply', 'hors ligne');
    await p.session.unlock('pw');
    await settle();
    expect(p.backend.names()).not.toContain('get_current_jackpot');
    expect(p.store.session.get().view).toBe('dashboard');
    expect(p.store.wallet.get().totalSupply).toBe(0);
  });

  it('drops the answers of a wallet locked while they were on their way', async () => {
    const p = await loadPage();
    p.backend.hold('get_vorl_balance');
    await p.session.unlock('pw');
    await settle();
    p.session.lock();
    await p.backend.release('get_vorl_balance');
    expect(p.backend.names()).not.toContain('get_history');
    expect(p.store.session.get()).toMatchObject({ view: 'unlock', keys: null });
    expect(p.store.wallet.get().vorlBalance).toBe(0);
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Coffre verrouillé' }]);
  });

  it('warns once when the phrase does not restore the VORL keys', async () => {
    const p = await loadPage();
    p.backend.ok('phrase_restores_keys', false);
    await p.session.unlock('pw');
    await settle();
    expect(p.confirm.asking()).toMatchObject({ title: '⚠️ Votre phrase ne restaure pas vos VORL', only: "J'ai compris" });
    await p.confirm.accept();
    p.session.lock();
    await p.session.unlock('pw');
    await settle();
    expect(p.confirm.asking()).toBeNull();
  });
});

describe('lock', () => {
  it('forgets the keys, the balances, the history, the swaps and the open dialog', async () => {
    const p = await loadPage();
    await p.unlocked();
    p.store.ui.patch({ dialog: 'send-vorl', lnCreated: 'lnbc1', phraseRevealed: true });
    p.store.swaps.patch({ activeSwaps: [{ htlc_hash: 'h' } as never] });
    p.session.lock();
    expect(p.store.session.get()).toMatchObject({ view: 'unlock', keys: null });
    expect(p.store.wallet.get()).toMatchObject({ vorlBalance: 0, btcBalance: 0, lightningBalance: 0, history: [] });
    expect(p.store.swaps.get().activeSwaps).toEqual([]);
    expect(p.store.ui.get()).toMatchObject({ dialog: 'none', lnCreated: '', phraseRevealed: false });
    expect(p.backend.calls).toEqual([]);
  });
});
