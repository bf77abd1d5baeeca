// Number formats and the page's pure rules, kept apart from the views so
// that they can be checked without a browser.

export const FLAMES_PER_VORL = 1e9;
export const SATS_PER_BTC = 1e8;
export const TICKET_PRICE_VORL = 10;
export const SWAP_LOCKTIME = 144;

export type { HistoryItem, HistoryStatusKind, Order, SwapContract, SwapStatus, WalletKeys } from './wire';
import type { HistoryItem, HistoryStatusKind, SwapContract, SwapStatus, WalletKeys } from './wire';

/** The page's default number-to-text. */
export const shortest = (n: number): string => String(n);

export const fixed = (n: number, digits: number): string => n.toFixed(digits);

/** Locale grouping with exactly `digits` decimals. */
export function localeFixed(n: number, digits: number, locale?: string): string {
  return n.toLocaleString(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

/** Dollar amounts: locale grouping, two decimals. */
export const usd = (n: number, locale?: string): string => localeFixed(n, 2, locale);

/** Locale grouping, at most two decimals (the BTC price). */
export function localeMax2(n: number, locale?: string): string {
  return n.toLocaleString(locale, { maximumFractionDigits: 2 });
}

/** Locale grouping with the locale's default decimals (satoshi counts). */
export const localeNumber = (n: number, locale?: string): string => n.toLocaleString(locale);

export const flamesToVorl = (flames: number): number => flames / FLAMES_PER_VORL;
export const satsToBtc = (sats: number): number => sats / SATS_PER_BTC;

export interface Prices {
  btcPrice: number; // dollars per BTC
  vorlPriceSats: number; // satoshis per VORL
}

export const vorlDollarPrice = (p: Prices): number => (p.vorlPriceSats / SATS_PER_BTC) * p.btcPrice;

export interface Holdings {
  vorl: number;
  btc: number;
  lightning: number;
  total: number;
}

export function holdings(p: Prices, vorlBalance: number, btcBalance: number, lightningSats: number): Holdings {
  const vorl = vorlBalance * vorlDollarPrice(p);
  const btc = btcBalance * p.btcPrice;
  const lightning = (lightningSats / SATS_PER_BTC) * p.btcPrice;
  return { vorl, btc, lightning, total: vorl + btc + lightning };
}

/** Dollar estimate under the order form's amount field. */
export function orderAmountUsd(amountText: string, p: Prices): string {
  return (Number(amountText) * (p.vorlPriceSats / SATS_PER_BTC) * p.btcPrice).toFixed(2);
}

/** Dollar estimate under the order form's total field. */
export function orderTotalUsd(totalText: string, p: Prices): string {
  return (Number(totalText) * p.btcPrice).toFixed(2);
}

/** Implied unit price (BTC per VORL, 8 decimals), or null when the box is hidden. */
export function impliedPrice(amountText: string, totalText: string): string | null {
  if (amountText === '' || totalText === '') return null;
  const amount = Number(amountText);
  if (!(amount > 0)) return null;
  return (Number(totalText) / amount).toFixed(8);
}

export type Side = 'buy' | 'sell';

/** The page's own refusals before an order is sent; null when it may go. */
export function orderRefusal(side: Side, amount: number, total: number, btcBalance: number, vorlBalance: number): string | null {
  if (!(amount > 0) || !(total > 0)) return 'Les montants doivent être supérieurs à zéro.';
  if (side === 'buy' && total > btcBalance) return 'Fonds BTC insuffisants !';
  if (side === 'sell' && amount > vorlBalance) return 'Fonds VORL insuffisants !';
  return null;
}

export interface Role {
  buyer: boolean;
  seller: boolean;
}

/**
 * The user's part in a swap. A record names each party by two values, and orders carry no proof
 * of their maker: a record with the user's address and a stranger's key would have the user fund
 * a contract whose refund key is the stranger's. So the user is the buyer only when both the
 * buyer's address and key are its own, the seller only when both the seller's VORL address and
 * Bitcoin key are.
 */
export function swapRole(swap: SwapContract, keys: Pick<WalletKeys, 'btc_address' | 'btc_pubkey_hex' | 'vorl_address'>): Role {
  const myKey = keys.btc_pubkey_hex.toLowerCase();
  const ownKey = (k: string) => typeof k === 'string' && k.toLowerCase() === myKey;
  return {
    buyer: swap.buyer_btc_address === keys.btc_address && ownKey(swap.buyer_btc_pubkey),
    seller: swap.seller_vorl_address === keys.vorl_address && ownKey(swap.seller_btc_pubkey),
  };
}

/** The steps of a swap, by the name the status gives the step to take now. */
export type SwapStep = 'lock_btc' | 'claim_vorl' | 'refund_btc' | 'lock_vorl' | 'claim_btc' | 'refund_vorl';

/**
 * Whether what the two chains say shows `step` done: a step done is not offered again (a second
 * click on "1. Verrouiller BTC" paid the contract twice).
 */
export function stepDone(step: SwapStep, swap: SwapContract, st: SwapStatus | undefined): boolean {
  if (!st) return false;
  switch (step) {
    case 'lock_btc':
      return st.btc.funded_sats >= swap.btc_amount_sats;
    case 'claim_vorl':
      return st.vorl.claimed;
    case 'refund_btc':
      return st.btc.refunded && st.btc.unspent_sats === 0;
    case 'lock_vorl':
      return st.vorl.locked || st.vorl.claimed || st.vorl.refunded;
    case 'claim_btc':
      return st.btc.claimed && st.btc.unspent_sats === 0;
    case 'refund_vorl':
      return st.vorl.refunded;
  }
}

/** A swap that is over (complete or refunded): no button that moves money is shown for it. */
export const swapClosed = (st: SwapStatus | undefined): boolean => !!st && st.next_action === 'done';

export function roleLabel(role: Role): string {
  if (role.buyer) return 'Acheteur VORL';
  if (role.seller) return 'Vendeur VORL';
  return 'Observateur';
}

/** The confirmation asked before locking funds in a swap. */
export function confirmationText(side: 'buyer' | 'seller', swap: SwapContract): string {
  const btc = satsToBtc(swap.btc_amount_sats).toFixed(8);
  const vorl = shortest(flamesToVorl(swap.vorl_amount_flames));
  const unit = (Number(btc) / Number(vorl)).toFixed(8);
  const [gives, gets, ask] =
    side === 'buyer'
      ? [`- Vous envoyez : ${btc} BTC`, `- Vous recevrez : ${vorl} VORL`, 'Est-ce bien le prix que vous aviez demandé ?']
      : [`- Vous bloquez : ${vorl} VORL`, `- Vous recevrez : ${btc} BTC`, 'Si ce prix ne correspond pas à votre ordre initial, ANNULEZ.'];
  return [
    '🚨 VÉRIFICATION DE SÉCURITÉ 🚨',
    '',
    "Le Nœud Relais propose l'échange suivant :",
    gives,
    gets,
    `Prix unitaire : ${unit} BTC/VORL`,
    '',
    ask,
  ].join('\n');
}

export const canBuyTicket = (vorlBalance: number): boolean => vorlBalance >= TICKET_PRICE_VORL;

const SPENT_KINDS: ReadonlySet<HistoryStatusKind> = new Set(['reward_spent', 'jackpot_spent', 'transfer_spent']);
const JACKPOT_KINDS: ReadonlySet<HistoryStatusKind> = new Set(['jackpot', 'jackpot_spent']);

/** Whether the item's coin has been spent since (shown red). */
export const isSpent = (item: Pick<HistoryItem, 'status_kind'>): boolean => SPENT_KINDS.has(item.status_kind);

export const hasWonJackpot = (history: HistoryItem[]): boolean => history.some((h) => JACKPOT_KINDS.has(h.status_kind));

/** Drops one swap from the stored list text; absent or unreadable storage counts as empty. */
export function withoutSwap(stored: string | null, htlcHash: string): SwapContract[] {
  let list: unknown = [];
  if (stored) {
    try {
      list = JSON.parse(stored);
    } catch {
      list = [];
    }
  }
  if (!Array.isArray(list)) return [];
  return (list as SwapContract[]).filter((s) => s && s.htlc_hash !== htlcHash);
}

/** The Bitcoin side of a swap in one line of the "État" column. */
export function btcStateText(b: SwapStatus['btc']): string {
  if (b.error) return `BTC : ${b.error}`;
  if (b.funded_sats === 0) return 'BTC : contrat non financé';
  if (b.unspent_sats === 0 && b.claimed) return 'BTC : réclamés par le vendeur';
  if (b.unspent_sats === 0 && b.refunded) return "BTC : remboursés à l'acheteur";
  if (b.unspent_sats === 0) return 'BTC : contrat dépensé';
  const c = b.confirmations;
  const conf = c === null ? '' : c === 0 ? ' (non confirmés)' : c === 1 ? ' (1 confirmation)' : ` (${c} confirmations)`;
  return `BTC : ${shortest(satsToBtc(b.unspent_sats))} BTC verrouillés${conf}`;
}

/** The VORL side of a swap in one line of the "État" column. */
export function vorlStateText(v: SwapStatus['vorl']): string {
  if (v.claimed) return "VORL : réclamés par l'acheteur";
  if (v.refunded) return 'VORL : remboursés au vendeur';
  if (v.locked) return v.lock_height === null ? 'VORL : verrouillés' : `VORL : verrouillés (bloc ${v.lock_height})`;
  return 'VORL : non verrouillés';
}

/** The buyer may take the BTC back: something is still in the contract and the lock is over. */
export const canRefundBtc = (st: SwapStatus | undefined): boolean => !!st && st.btc.unspent_sats > 0 && st.btc.refund_in_blocks === 0;

// ------------------------------------------------------------------ a long scan's progress

const BYTES_PER_MB = 1_000_000;

const megabytes = (bytes: number): string =>
  (bytes / BYTES_PER_MB).toLocaleString('fr-FR', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** "45 s", "3 min 05 s", "1 h 02 min". */
export function durationText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min ${String(s % 60).padStart(2, '0')} s`;
  return `${Math.floor(s / 3600)} h ${String(Math.floor((s % 3600) / 60)).padStart(2, '0')} min`;
}

export interface ScanFigures {
  entries: number;
  bytes: number;
  total_bytes: number | null;
  seconds_left: number | null;
}

/** The lines the synchronisation screen shows of a long scan. */
export function scanProgressLines(p: ScanFigures): { read: string; left: string | null } {
  const entries = `${p.entries.toLocaleString('fr-FR')} ${p.entries > 1 ? 'entrées lues' : 'entrée lue'}`;
  const size = p.total_bytes !== null ? `${megabytes(p.bytes)} Mo sur ${megabytes(p.total_bytes)} Mo` : `${megabytes(p.bytes)} Mo`;
  return {
    read: `${entries} • ${size}`,
    left: p.seconds_left !== null ? `Temps restant : environ ${durationText(p.seconds_left)}` : null,
  };
}

/** The share read, from 0 to 100, when the list's size is known. */
export function scanPercent(p: ScanFigures): number | null {
  if (p.total_bytes === null || p.total_bytes <= 0) return null;
  return Math.min(100, Math.floor((p.bytes / p.total_bytes) * 100));
}
