// The order book's and the lottery's flows against the fake backend.
import { describe, expect, it } from 'vitest';
import { KEYS, SENDER, fakeBackend, openedPage, settle } from './fake_backend';

fakeBackend();

const ORDER = {
  id: 'o1',
  order_type: 'sell',
  amount_flames: 2_500_000_000,
  price_sats: 12_345,
  btc_address: '',
  btc_pubkey: '',
  vorl_address: KEYS.vorl_address,
  expires_at: 0,
};

describe('orders', () => {
  it('places an order at the implied price, then shows the book again', async () => {
    const p = await openedPage();
    p.backend.ok('submit_order', null);
    p.backend.ok('get_dark_pool', [ORDER]);
    expect(await p.orders.submitOrder({ side: 'sell', amount: '10', total: '0.001' })).toBe(true);
    expect(p.backend.calls).toEqual([
      {
        cmd: 'submit_order',
        args: {
          orderType: 'sell',
          amount: 10,
          price: 0.0001,
          btcAddress: KEYS.btc_address,
          btcPubkey: KEYS.btc_pubkey_hex,
          vorlAddress: KEYS.vorl_address,
        },
      },
      { cmd: 'get_dark_pool', args: {} },
    ]);
    expect(p.store.market.get().orderBook).toEqual([ORDER]);
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Ordre ajouté au Dark Pool !' }]);
  });

  it('refuses an order above the balance without asking the node', async () => {
    const p = await openedPage();
    expect(await p.orders.submitOrder({ side: 'sell', amount: '100', total: '0.001' })).toBe(false);
    expect(p.backend.calls).toEqual([]);
    expect(p.notices()).toHaveLength(1);
    expect(p.notices()[0].kind).toBe('error');
  });

  it('a refused order is not placed and says why', async () => {
    const p = await openedPage();
    p.backend.fail('submit_order', '❌ Ordre refusé');
    expect(await p.orders.submitOrder({ side: 'buy', amount: '1', total: '0.001' })).toBe(false);
    expect(p.backend.names()).toEqual(['submit_order']);
    expect(p.notices()).toEqual([{ kind: 'error', text: '❌ Ordre refusé' }]);
  });

  it('cancels an order and shows the book; a failure says "Erreur : "', async () => {
    const p = await openedPage();
    p.backend.ok('cancel_order', 'ok');
    p.backend.hold('cancel_order');
    const done = p.orders.cancelOrder(ORDER);
    await settle();
    expect(p.notices()).toEqual([{ kind: 'progress', text: "Annulation de l'ordre..." }]);
    await p.backend.release('cancel_order');
    await done;
    expect(p.backend.calls).toEqual([
      { cmd: 'cancel_order', args: { orderId: 'o1' } },
      { cmd: 'get_dark_pool', args: {} },
    ]);
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Ordre retiré avec succès !' }]);
    p.backend.fail('cancel_order', 'introuvable');
    await p.orders.cancelOrder(ORDER);
    expect(p.notices().at(-1)).toEqual({ kind: 'error', text: 'Erreur : introuvable' });
  });
});

describe('lottery', () => {
  it('buys a ticket: 10 VORL less, the jackpot 10 VORL more', async () => {
    const p = await openedPage();
    p.backend.ok('buy_lottery_ticket', '🎟️ Ticket acheté');
    await p.lottery.buyTicket();
    expect(p.backend.calls).toEqual([{ cmd: 'buy_lottery_ticket', args: SENDER }]);
    expect(p.store.wallet.get()).toMatchObject({ vorlBalance: 32.5, jackpot: 160_000_000_000 });
    expect(p.notices()).toEqual([{ kind: 'success', text: '🎟️ Ticket acheté' }]);
  });

  it('refuses without 10 VORL, and keeps the figures when the node refuses', async () => {
    const p = await openedPage();
    p.store.wallet.patch({ vorlBalance: 9.99 });
    await p.lottery.buyTicket();
    expect(p.backend.calls).toEqual([]);
    expect(p.notices()).toEqual([{ kind: 'error', text: 'Fonds insuffisants ! Il vous faut 10 VORL.' }]);
    p.store.wallet.patch({ vorlBalance: 10 });
    p.backend.fail('buy_lottery_ticket', '❌ Loterie fermée');
    await p.lottery.buyTicket();
    expect(p.store.wallet.get()).toMatchObject({ vorlBalance: 10, jackpot: 150_000_000_000 });
    expect(p.notices().at(-1)).toEqual({ kind: 'error', text: '❌ Loterie fermée' });
  });
});
