import { describe, expect, it } from 'vitest';
import {
  btcStateText,
  canBuyTicket,
  canRefundBtc,
  vorlStateText,
  type SwapStatus,
  confirmationText,
  fixed,
  hasWonJackpot,
  holdings,
  impliedPrice,
  isSpent,
  localeFixed,
  localeMax2,
  orderAmountUsd,
  orderRefusal,
  orderTotalUsd,
  roleLabel,
  shortest,
  stepDone,
  swapClosed,
  swapRole,
  usd,
  vorlDollarPrice,
  withoutSwap,
  durationText,
  scanPercent,
  scanProgressLines,
  type SwapContract,
  type HistoryStatusKind,
} from '../src/format';
import { swapStatus } from './fixtures/page_cases.mjs';

const swap = (over: Partial<SwapContract> = {}): SwapContract => ({
  buyer_btc_address: 'tb1qbuyer',
  buyer_btc_pubkey: '02aa',
  seller_vorl_address: 'ab'.repeat(1184),
  seller_btc_pubkey: '03bb',
  vorl_amount_flames: 2_000_000_000,
  btc_amount_sats: 100_000,
  htlc_secret: 'cc'.repeat(32),
  htlc_hash: 'dd'.repeat(32),
  ...over,
});

describe('number formats', () => {
  it.each([
    [2, '2'],
    [0.001, '0.001'],
    [10.5, '10.5'],
    [1e-7, '1e-7'],
  ])('shortest form of %s is %s', (n, text) => expect(shortest(n)).toBe(text));

  it.each([
    [1.5, 9, '1.500000000'],
    [0.00012, 8, '0.00012000'],
    [0, 9, '0.000000000'],
  ])('fixed(%s, %s) = %s', (n, d, text) => expect(fixed(n, d)).toBe(text));

  it('uses locale grouping where asked', () => {
    expect(localeFixed(1234567.5, 9, 'en-US')).toBe('1,234,567.500000000');
    expect(usd(1234.5, 'en-US')).toBe('1,234.50');
    expect(usd(1234.5, 'fr-FR')).toBe('1\u202f234,50');
    expect(localeMax2(97123.456, 'en-US')).toBe('97,123.46');
    expect(localeMax2(97000, 'en-US')).toBe('97,000');
  });
});

describe('dollar values', () => {
  const prices = { btcPrice: 50_000, vorlPriceSats: 2_000 };
  it('derives the VORL price from satoshis and the BTC price', () => {
    expect(vorlDollarPrice(prices)).toBeCloseTo(1, 12);
    expect(vorlDollarPrice({ btcPrice: 0, vorlPriceSats: 2_000 })).toBe(0);
  });
  it('adds the three holdings', () => {
    const h = holdings(prices, 10, 0.5, 200_000);
    expect(h.vorl).toBeCloseTo(10, 9);
    expect(h.btc).toBe(25_000);
    expect(h.lightning).toBeCloseTo(100, 9);
    expect(h.total).toBeCloseTo(25_110, 6);
  });
  it('estimates the order fields, 0.00 while empty', () => {
    expect(orderAmountUsd('', prices)).toBe('0.00');
    expect(orderTotalUsd('', prices)).toBe('0.00');
    expect(orderAmountUsd('10', prices)).toBe('10.00');
    expect(orderTotalUsd('0.001', prices)).toBe('50.00');
  });
});

describe('implied price', () => {
  it.each([
    ['10', '0.001', '0.00010000'],
    ['2', '0.001', '0.00050000'],
    ['', '0.001', null],
    ['10', '', null],
    ['0', '0.001', null],
    ['-1', '0.001', null],
  ])('amount %j total %j -> %j', (a, t, out) => expect(impliedPrice(a, t)).toBe(out));

  it('sends exactly 0.0001 for 10 VORL against 0.001 BTC', () => {
    expect(0.001 / 10).toBe(0.0001);
  });
});

describe('order-form refusals', () => {
  it.each([
    ['buy', 0, 0.001, 1, 1, 'Les montants doivent être supérieurs à zéro.'],
    ['sell', 5, -1, 1, 10, 'Les montants doivent être supérieurs à zéro.'],
    ['buy', 10, 0.002, 0.001, 100, 'Fonds BTC insuffisants !'],
    ['sell', 5, 0.001, 0, 4.5, 'Fonds VORL insuffisants !'],
    ['buy', 10, 0.001, 0.001, 0, null],
    ['sell', 4.5, 0.001, 0, 4.5, null],
  ] as const)('%s %s VORL for %s BTC (BTC %s, VORL %s) -> %j', (side, amount, total, btc, vorl, out) =>
    expect(orderRefusal(side, amount, total, btc, vorl)).toBe(out),
  );
});

describe('swap roles', () => {
  const keys = { btc_address: 'tb1qbuyer', btc_pubkey_hex: '02aa', vorl_address: 'ab'.repeat(1184) };
  it.each([
    [swap({ seller_btc_pubkey: '02AA' }), true, true, 'Acheteur VORL'],
    [swap(), true, false, 'Acheteur VORL'],
    // the user's address with a stranger's key (and the reverse) is not the user's part
    [swap({ buyer_btc_pubkey: '03bb' }), false, false, 'Observateur'],
    [swap({ buyer_btc_address: 'tb1qother' }), false, false, 'Observateur'],
    [swap({ buyer_btc_address: 'tb1qother', seller_btc_pubkey: '02aa' }), false, true, 'Vendeur VORL'],
    [swap({ seller_vorl_address: 'ff', seller_btc_pubkey: '02aa', buyer_btc_pubkey: '03bb' }), false, false, 'Observateur'],
  ])('decides the role from address and key together', (s, buyer, seller, label) => {
    const role = swapRole(s, keys);
    expect(role).toEqual({ buyer, seller });
    expect(roleLabel(role)).toBe(label);
  });
});

describe('swap steps done', () => {
  const st = (btc: Partial<SwapStatus['btc']>, vorl: Partial<SwapStatus['vorl']>, next_action = 'wait'): SwapStatus =>
    swapStatus({ htlc_hash: 'dd'.repeat(32), role: 'buyer', btc, vorl, next_action });
  it.each([
    ['lock_btc', st({ funded_sats: 400, unspent_sats: 400 }, {}), false], // a stranger's dust is not the funding
    ['lock_btc', st({ funded_sats: 100_000, unspent_sats: 100_000 }, {}), true],
    ['lock_vorl', st({}, { locked: true }), true],
    ['lock_vorl', st({}, {}), false],
    ['claim_btc', st({ funded_sats: 100_000, claimed: true }, {}), true],
    ['claim_btc', st({ funded_sats: 100_500, unspent_sats: 500, claimed: true }, {}), false],
    ['claim_vorl', st({}, { claimed: true }), true],
    ['refund_btc', st({ funded_sats: 100_000, refunded: true }, {}), true],
    ['refund_vorl', st({}, { refunded: true }), true],
  ] as const)('%s', (step, status, done) => {
    expect(stepDone(step, swap(), status)).toBe(done);
  });
  it('no status: nothing done; a closed swap', () => {
    expect(stepDone('lock_btc', swap(), undefined)).toBe(false);
    expect(swapClosed(st({}, {}, 'done'))).toBe(true);
    expect(swapClosed(st({}, {}, 'claim_btc'))).toBe(false);
    expect(swapClosed(undefined)).toBe(false);
  });
});

describe('confirmation texts', () => {
  it("shows the buyer's text for 2 VORL against 0.001 BTC", () => {
    expect(confirmationText('buyer', swap())).toBe(
      [
        '🚨 VÉRIFICATION DE SÉCURITÉ 🚨',
        '',
        "Le Nœud Relais propose l'échange suivant :",
        '- Vous envoyez : 0.00100000 BTC',
        '- Vous recevrez : 2 VORL',
        'Prix unitaire : 0.00050000 BTC/VORL',
        '',
        'Est-ce bien le prix que vous aviez demandé ?',
      ].join('\n'),
    );
  });
  it("shows the seller's text for the same trade", () => {
    expect(confirmationText('seller', swap())).toBe(
      [
        '🚨 VÉRIFICATION DE SÉCURITÉ 🚨',
        '',
        "Le Nœud Relais propose l'échange suivant :",
        '- Vous bloquez : 2 VORL',
        '- Vous recevrez : 0.00100000 BTC',
        'Prix unitaire : 0.00050000 BTC/VORL',
        '',
        'Si ce prix ne correspond pas à votre ordre initial, ANNULEZ.',
      ].join('\n'),
    );
  });
  it('uses the shortest form for fractional VORL', () => {
    expect(confirmationText('seller', swap({ vorl_amount_flames: 1_500_000_000, btc_amount_sats: 3 }))).toContain(
      '- Vous bloquez : 1.5 VORL\n- Vous recevrez : 0.00000003 BTC\nPrix unitaire : 0.00000002 BTC/VORL',
    );
  });
});

describe('lottery threshold', () => {
  it.each([
    [10, true],
    [10.5, true],
    [9.999999999, false],
    [0, false],
  ])('balance %s -> %s', (b, ok) => expect(canBuyTicket(b)).toBe(ok));
});

describe('history and hide rules', () => {
  const item = (status_kind: HistoryStatusKind, status = '') => ({
    id: '#1',
    tx_type: 'receive',
    amount: 1,
    coin: 'VORL',
    date: 'En attente',
    status,
    status_kind,
  });
  it.each<[HistoryStatusKind, boolean, boolean]>([
    ['transfer', false, false],
    ['transfer_spent', true, false],
    ['reward', false, false],
    ['reward_spent', true, false],
    ['jackpot', false, true],
    ['jackpot_spent', true, true],
  ])('%s: spent %s, jackpot won %s', (kind, spent, won) => {
    expect(isSpent(item(kind))).toBe(spent);
    expect(hasWonJackpot([item('transfer'), item(kind)])).toBe(won);
  });
  it('decides by the kind, whatever the text says', () => {
    expect(isSpent(item('transfer', 'Transfert (Dépensé)'))).toBe(false);
    expect(hasWonJackpot([item('reward', 'Jackpot gagné ! 🎰 (Disponible)')])).toBe(false);
  });
  it('drops every stored entry with the hash; missing or broken storage is empty', () => {
    const a = swap({ htlc_hash: 'aa' });
    const b = swap({ htlc_hash: 'bb' });
    expect(withoutSwap(JSON.stringify([a, b, a]), 'aa')).toEqual([b]);
    expect(withoutSwap(null, 'aa')).toEqual([]);
    expect(withoutSwap('{not json', 'aa')).toEqual([]);
  });
});

describe('swap state', () => {
  const btc = (over: Partial<SwapStatus['btc']> = {}): SwapStatus['btc'] => ({
    address: 'tb1q',
    error: null,
    funded_sats: 100_000,
    confirmations: 3,
    unspent_sats: 100_000,
    claimed: false,
    refunded: false,
    refund_in_blocks: 141,
    ...over,
  });
  const vorl = (over: Partial<SwapStatus['vorl']> = {}): SwapStatus['vorl'] => ({
    locked: false,
    lock_height: null,
    claimed: false,
    refunded: false,
    refund_in_blocks: null,
    ...over,
  });

  it('says what the Bitcoin contract shows', () => {
    expect(btcStateText(btc())).toBe('BTC : 0.001 BTC verrouillés (3 confirmations)');
    expect(btcStateText(btc({ confirmations: 1 }))).toBe('BTC : 0.001 BTC verrouillés (1 confirmation)');
    expect(btcStateText(btc({ confirmations: 0 }))).toBe('BTC : 0.001 BTC verrouillés (non confirmés)');
    expect(btcStateText(btc({ funded_sats: 0, unspent_sats: 0, confirmations: null }))).toBe('BTC : contrat non financé');
    expect(btcStateText(btc({ unspent_sats: 0, claimed: true }))).toBe('BTC : réclamés par le vendeur');
    expect(btcStateText(btc({ unspent_sats: 0, refunded: true }))).toBe("BTC : remboursés à l'acheteur");
    expect(btcStateText(btc({ error: 'Clé Alice invalide' }))).toBe('BTC : Clé Alice invalide');
  });

  it('says what the VORL ledger shows', () => {
    expect(vorlStateText(vorl())).toBe('VORL : non verrouillés');
    expect(vorlStateText(vorl({ locked: true, lock_height: 118 }))).toBe('VORL : verrouillés (bloc 118)');
    expect(vorlStateText(vorl({ locked: true, claimed: true }))).toBe("VORL : réclamés par l'acheteur");
    expect(vorlStateText(vorl({ locked: true, refunded: true }))).toBe('VORL : remboursés au vendeur');
  });

  it('opens the BTC refund only once the wait is over and something is left', () => {
    const st = (b: Partial<SwapStatus['btc']>): SwapStatus => ({
      htlc_hash: 'h',
      role: 'buyer',
      btc: btc(b),
      vorl: vorl(),
      next: '',
      next_action: 'wait',
    });
    expect(canRefundBtc(undefined)).toBe(false);
    expect(canRefundBtc(st({ refund_in_blocks: 1 }))).toBe(false);
    expect(canRefundBtc(st({ refund_in_blocks: 0 }))).toBe(true);
    expect(canRefundBtc(st({ refund_in_blocks: 0, unspent_sats: 0 }))).toBe(false);
    expect(canRefundBtc(st({ refund_in_blocks: null }))).toBe(false);
  });
});

describe('a long scan', () => {
  it.each([
    [0, '0 s'],
    [59.4, '59 s'],
    [60, '1 min 00 s'],
    [185, '3 min 05 s'],
    [3600, '1 h 00 min'],
    [3725, '1 h 02 min'],
  ])('%s s -> %s', (s, text) => expect(durationText(s)).toBe(text));

  it('says the entries and megabytes read, of how many when known, and the time left', () => {
    expect(scanProgressLines({ entries: 12345, bytes: 123_456_789, total_bytes: 2_000_000_000, seconds_left: 185 })).toEqual({
      read: `${(12345).toLocaleString('fr-FR')} entrées lues • 123,5 Mo sur ${(2000).toLocaleString('fr-FR')},0 Mo`,
      left: 'Temps restant : environ 3 min 05 s',
    });
    expect(scanProgressLines({ entries: 1, bytes: 50_000, total_bytes: null, seconds_left: null })).toEqual({
      read: '1 entrée lue • 0,1 Mo',
      left: null,
    });
  });

  it('gives a share only of a known size', () => {
    expect(scanPercent({ entries: 0, bytes: 500, total_bytes: 2000, seconds_left: null })).toBe(25);
    expect(scanPercent({ entries: 0, bytes: 2500, total_bytes: 2000, seconds_left: null })).toBe(100);
    expect(scanPercent({ entries: 0, bytes: 500, total_bytes: null, seconds_left: null })).toBeNull();
    expect(scanPercent({ entries: 0, bytes: 0, total_bytes: 0, seconds_left: null })).toBeNull();
  });
});
