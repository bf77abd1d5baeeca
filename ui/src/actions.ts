// Every flow of the page: start-up, entry, synchronisation, live refresh and
// the user operations. Views only call these and read the store.
import { invoke, listen } from './bridge';
import * as notice from './notices';
import { ask, confirmText } from './confirm';
import { resetOnboarding, startOnboarding, writeVault } from './onboarding';
import { getState, setState, LIVE_VIEWS, type View } from './store';
import {
  canBuyTicket,
  confirmationText,
  flamesToVorl,
  orderRefusal,
  satsToBtc,
  swapRole,
  withoutSwap,
  SWAP_LOCKTIME,
  TICKET_PRICE_VORL,
  FLAMES_PER_VORL,
  type HistoryItem,
  type Order,
  type SwapContract,
  type SwapStatus,
  type SwapStep,
  type WalletKeys,
} from './format';

declare const __PRICE_URL__: string;

export const SYNC_RETRY_MS = 5000;
export const POOL_POLL_MS = 10000;
const COPY_MARK_MS = 2000;
const STORAGE_KEY = 'my_swaps';
// The swaps the user hid: the node lists them again at every refresh, so the page keeps their
// hashes (pruned to those the node still lists).
const HIDDEN_KEY = 'hidden_swaps';

function hiddenSwaps(): string[] {
  try {
    const list: unknown = JSON.parse(localStorage.getItem(HIDDEN_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter((h): h is string => typeof h === 'string') : [];
  } catch {
    return [];
  }
}

function storeHidden(hashes: string[]): void {
  try {
    localStorage.setItem(HIDDEN_KEY, JSON.stringify(hashes));
  } catch (e) {
    console.warn('hidden_swaps :', e);
  }
}

/** The node's swaps less the hidden ones; the stored list loses the hashes the node no longer lists. */
function withoutHidden(swaps: SwapContract[]): SwapContract[] {
  const hidden = hiddenSwaps();
  if (hidden.length === 0) return swaps;
  const listed = new Set(swaps.map((x) => x.htlc_hash));
  const kept = hidden.filter((h) => listed.has(h));
  if (kept.length !== hidden.length) storeHidden(kept);
  const set = new Set(kept);
  return swaps.filter((x) => !set.has(x.htlc_hash));
}

export function errText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

// Bumped whenever the key record is set or forgotten, so that answers of a
// previous wallet session never land in the current one.
let session = 0;
let syncTimer: ReturnType<typeof setTimeout> | undefined;
let refreshing = false;

function keysOrNull(): WalletKeys | null {
  return getState().keys;
}

function applyNetworkInfo(info: unknown): void {
  const p = info && typeof info === 'object' ? (info as { last_price_sats?: unknown }).last_price_sats : undefined;
  const sats = Number(p);
  if (p !== undefined && p !== null && Number.isFinite(sats) && sats !== 0) setState({ vorlPriceSats: sats });
}

// ---------------------------------------------------------------- start-up

export function startup(): void {
  invoke<boolean>('vault_exists')
    .then((exists) => setState({ view: exists ? 'unlock' : 'onboarding' }))
    .catch((e) => console.error('vault_exists :', e));
  invoke<string>('get_version')
    .then((v) => setState({ version: String(v) }))
    .catch((e) => console.error('Impossible de lire la version', e));
  fetch(__PRICE_URL__, { cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer' })
    .then((r) => {
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      return r.json();
    })
    .then((j: { price?: unknown }) => {
      const price = parseFloat(String(j?.price));
      if (!Number.isFinite(price)) throw new Error('prix illisible');
      setState({ btcPrice: price });
    })
    .catch((e) => console.error('Erreur Prix USD:', e));
}

// ---------------------------------------------------------------- entry

function enterWallet(keys: WalletKeys): void {
  session++;
  // the typed secrets are not kept once the record is open
  setState({ keys, password: '', restorePhrase: '', view: 'syncing' });
  void runSync(session);
}

// "Créer / Restaurer le Coffre": the record first; the vault is written only once the phrase
// is backed up and the password typed twice (onboarding.ts).
export async function createOrRestore(): Promise<void> {
  await startOnboarding((text) => notice.error(text));
}

export async function finishOnboarding(): Promise<void> {
  const keys = await writeVault((text) => notice.error(text));
  if (keys) enterWallet(keys);
}

// Records written before the post-quantum keys came from the seed: their phrase gives back the
// Bitcoin but not the VORL. Said once per page session for each such record.
const warnedRecords = new Set<string>();
export const PHRASE_MISSES_KEYS_TEXT =
  "La phrase de récupération de ce coffre ne restaure que vos BTC : ses clés VORL ont été créées par une version précédente du portefeuille, hors de la phrase. Si ce fichier de coffre est perdu, vos VORL le sont aussi.\n\n" +
  "Pour les protéger : créez un nouveau portefeuille (sa phrase restaurera tout) et envoyez-y vos VORL, ou gardez en lieu sûr une copie du fichier .vorlcoin_vault.";

async function warnIfPhraseMissesKeys(keys: WalletKeys): Promise<void> {
  if (warnedRecords.has(keys.vorl_address)) return;
  let restores: boolean;
  try {
    restores = (await invoke<boolean>('phrase_restores_keys', { keys })) !== false;
  } catch (e) {
    console.warn('phrase_restores_keys :', e);
    return;
  }
  if (restores || getState().keys !== keys) return;
  warnedRecords.add(keys.vorl_address);
  await ask({ title: '⚠️ Votre phrase ne restaure pas vos VORL', text: PHRASE_MISSES_KEYS_TEXT, danger: true, only: "J'ai compris" });
}

export async function unlock(): Promise<void> {
  const s = getState();
  if (s.entering) return;
  setState({ entering: true });
  try {
    const keys = await invoke<WalletKeys>('unlock_vault', { password: s.password });
    enterWallet(keys);
    void warnIfPhraseMissesKeys(keys);
  } catch (e) {
    notice.error(errText(e));
  } finally {
    setState({ entering: false });
  }
}

function forgetWallet(view: View): void {
  session++;
  resetOnboarding();
  clearTimeout(syncTimer);
  setState({
    keys: null,
    password: '',
    view,
    vorlBalance: 0,
    btcBalance: 0,
    lightningBalance: 0,
    history: [],
    activeSwaps: [],
    dialog: 'none',
    lnCreated: '',
    phraseRevealed: false,
  });
}

export function lock(): void {
  forgetWallet('unlock');
  notice.success('Coffre verrouillé');
}

// ---------------------------------------------------------------- synchronisation

async function runSync(token: number): Promise<void> {
  const alive = () => token === session && getState().view === 'syncing';
  const keys = keysOrNull();
  if (!keys || !alive()) return;
  setState({ syncMessage: 'Connexion au réseau furtif en cours...' });
  try {
    const info = await invoke('get_network_info');
    if (!alive()) return;
    applyNetworkInfo(info);
    setState({ syncMessage: 'Déchiffrement de la blockchain...' });
    const balance = await invoke('get_vorl_balance', { keys });
    if (!alive()) return;
    setState({ vorlBalance: num(balance) });
    const history = await invoke('get_history', { keys });
    if (!alive()) return;
    setState({ history: list<HistoryItem>(history) });
    try {
      const supply = await invoke('get_total_supply');
      if (!alive()) return;
      setState({ totalSupply: num(supply) });
      const jackpot = await invoke('get_current_jackpot');
      if (!alive()) return;
      setState({ jackpot: num(jackpot) });
    } catch {
      // supply and jackpot come back with the next refresh
    }
    setState({ view: 'dashboard' });
    notice.success('Synchronisation terminée, coffre ouvert !');
    invoke('get_btc_balance', { masterSeedHex: keys.master_seed_hex })
      .then((v) => token === session && setState({ btcBalance: num(v) }))
      .catch((e) => console.warn('Erreur BTC L1 :', e));
    invoke('get_lightning_balance', { masterSeedHex: keys.master_seed_hex })
      .then((v) => token === session && setState({ lightningBalance: num(v) }))
      .catch((e) => console.warn('Erreur Lightning :', e));
  } catch (e) {
    if (!alive()) return;
    console.error('Erreur de sync initiale:', e);
    setState({ syncMessage: '⚠️ Tor est très lent ou le Nœud est hors ligne. Nouvelle tentative...' });
    clearTimeout(syncTimer);
    syncTimer = setTimeout(() => void runSync(token), SYNC_RETRY_MS);
  }
}

// ---------------------------------------------------------------- live refresh

function storeSwaps(swaps: SwapContract[]): void {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(swaps));
  } catch (e) {
    console.warn('my_swaps :', e);
  }
}

export async function refresh(): Promise<void> {
  const keys = keysOrNull();
  if (!keys || refreshing) return;
  refreshing = true;
  const token = session;
  const alive = () => token === session;
  try {
    const balance = await invoke('get_vorl_balance', { keys });
    if (!alive()) return;
    setState({ vorlBalance: num(balance) });
    const history = await invoke('get_history', { keys });
    if (!alive()) return;
    setState({ history: list<HistoryItem>(history) });
    const btc = await invoke('get_btc_balance', { masterSeedHex: keys.master_seed_hex });
    if (!alive()) return;
    setState({ btcBalance: num(btc) });
    const pool = await invoke('get_dark_pool');
    if (!alive()) return;
    setState({ orderBook: list<Order>(pool) });
    const swaps = withoutHidden(
      list<SwapContract>(await invoke('get_active_swaps', { btcAddress: keys.btc_address, vorlAddress: keys.vorl_address })),
    );
    if (!alive()) return;
    setState({ activeSwaps: swaps });
    storeSwaps(swaps);
    const supply = await invoke('get_total_supply');
    if (!alive()) return;
    setState({ totalSupply: num(supply) });
    const jackpot = await invoke('get_current_jackpot');
    if (!alive()) return;
    setState({ jackpot: num(jackpot) });
    const info = await invoke('get_network_info');
    if (!alive()) return;
    applyNetworkInfo(info);
  } catch (e) {
    if (alive()) console.error('Erreur de sync temps réel :', e);
  } finally {
    refreshing = false;
  }
}

export const isRefreshing = (): boolean => refreshing;

let statusReading = false;
let statusAgain = false;

/**
 * Asks both chains about the shown swaps (the "État" column); after the refresh of the swap view
 * and at once after each swap step that succeeded. A call while a reading is under way reads
 * again once it ends, so that a step's outcome is never left to the next block.
 */
export async function refreshSwapStatus(): Promise<void> {
  const keys = keysOrNull();
  if (!keys) return;
  if (statusReading) {
    statusAgain = true;
    return;
  }
  const swaps = getState().activeSwaps;
  if (swaps.length === 0) {
    setState({ swapStatus: {} });
    return;
  }
  statusReading = true;
  const token = session;
  try {
    const answer = await invoke('get_swap_status', {
      swaps,
      btcPubkeyHex: keys.btc_pubkey_hex,
      vorlAddress: keys.vorl_address,
      kyberSecretHex: keys.kyber_secret_hex,
    });
    if (token !== session) return;
    const byHash: Record<string, SwapStatus> = {};
    for (const st of list<SwapStatus>(answer)) {
      if (st && typeof st.htlc_hash === 'string' && st.btc && st.vorl) byHash[st.htlc_hash] = st;
    }
    setState({ swapStatus: byHash });
  } catch (e) {
    if (token === session) console.error('get_swap_status :', e);
  } finally {
    statusReading = false;
    if (statusAgain && token === session) {
      statusAgain = false;
      void refreshSwapStatus();
    }
    statusAgain = false;
  }
}

function pollPool(): void {
  if (refreshing) return;
  const token = session;
  invoke('get_dark_pool')
    .then((pool) => {
      if (token === session && !refreshing) setState({ orderBook: list<Order>(pool) });
    })
    .catch(() => {
      // the next poll or refresh tries again
    });
}

/** Starts what a view keeps running while shown; the result stops it. */
export function enterView(view: View): () => void {
  if (!LIVE_VIEWS.has(view)) return () => {};
  const onUpdate = view === 'swaps' ? () => void refresh().then(refreshSwapStatus) : () => void refresh();
  onUpdate();
  const off = listen('network-update', onUpdate);
  const timer = view === 'dex' ? setInterval(pollPool, POOL_POLL_MS) : undefined;
  return () => {
    off();
    if (timer !== undefined) clearInterval(timer);
  };
}

export function go(view: View): void {
  setState({ view });
}

// ---------------------------------------------------------------- busy operations

async function busyOp(progressText: string, body: (p: notice.Progress) => Promise<void>, errPrefix = ''): Promise<void> {
  setState({ busy: true });
  const p = notice.progress(progressText);
  try {
    await body(p);
  } catch (e) {
    p.error(errPrefix + errText(e));
  } finally {
    setState({ busy: false });
  }
}

function senderKeys(k: WalletKeys) {
  return {
    senderDilithiumSecretHex: k.dilithium_secret_hex,
    senderDilithiumPublicHex: k.dilithium_public_hex,
    senderKyberSecretHex: k.kyber_secret_hex,
    senderKyberPublicHex: k.vorl_address,
  };
}

function markActed(hash: string): void {
  setState((s) => ({ actedSwaps: new Set([...s.actedSwaps, hash]) }));
}

/**
 * A swap step that succeeded: not offered again (before the chains show it, too), and the
 * swap's state read again at once.
 */
function stepSucceeded(hash: string, step: SwapStep | null): void {
  markActed(hash);
  if (step) setState((s) => ({ stepsSent: new Set([...s.stepsSent, `${hash}:${step}`]) }));
  void refreshSwapStatus();
}

// ---------------------------------------------------------------- wallet screens

export async function copyText(text: string, marker: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
    } else {
      const area = document.createElement('textarea');
      area.value = text;
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      const ok = document.execCommand('copy');
      area.remove();
      if (!ok) throw new Error('presse-papier indisponible');
    }
  } catch (e) {
    notice.error('Copie impossible : ' + errText(e));
    return;
  }
  notice.success('Copié dans le presse-papier !');
  setState({ copied: marker });
  setTimeout(() => {
    if (getState().copied === marker) setState({ copied: null });
  }, COPY_MARK_MS);
}

export async function sendFromDialog(): Promise<void> {
  const s = getState();
  const keys = s.keys;
  if (!keys || s.busy || s.sendRecipient === '' || s.sendAmount === '') return;
  const vorl = s.dialog === 'send-vorl';
  if (!vorl && s.dialog !== 'send-btc') return;
  const amount = Number(s.sendAmount);
  await busyOp('Signature et routage Tor en cours...', async (p) => {
    const msg = vorl
      ? await invoke<string>('send_vorlcoin', {
          recipientKyberHex: s.sendRecipient,
          amount,
          ...senderKeys(keys),
          htlcHashHex: null,
          htlcTimeout: null,
        })
      : await invoke<string>('send_btc_direct', {
          masterSeedHex: keys.master_seed_hex,
          recipientAddress: s.sendRecipient,
          amountBtc: amount,
        });
    p.success(String(msg));
    if (vorl) setState((st) => ({ vorlBalance: st.vorlBalance - amount }));
    setState({ dialog: 'none', sendRecipient: '', sendAmount: '' });
  });
}

export async function payInvoice(): Promise<void> {
  const s = getState();
  const keys = s.keys;
  if (!keys || s.busy || s.lnInvoice === '') return;
  await busyOp('Routage du paiement Lightning...', async (p) => {
    const msg = await invoke<string>('pay_lightning_invoice', { masterSeedHex: keys.master_seed_hex, invoice: s.lnInvoice });
    p.success(String(msg));
    setState({ lnInvoice: '', dialog: 'none' });
  });
}

export async function createInvoice(): Promise<void> {
  const s = getState();
  const keys = s.keys;
  if (!keys || s.busy || s.lnAmount === '') return;
  await busyOp('Génération de la facture BOLT11...', async (p) => {
    const invoice = await invoke<string>('create_lightning_invoice', {
      masterSeedHex: keys.master_seed_hex,
      amountSats: Math.trunc(Number(s.lnAmount)),
      description: 'Paiement depuis Vorlcoin Wallet',
    });
    setState({ lnCreated: String(invoice) });
    p.success('Facture prête !');
  });
}

export async function saveMinerScript(os: 'linux' | 'windows'): Promise<void> {
  const keys = keysOrNull();
  if (!keys) return;
  try {
    const msg = await invoke<string>('save_miner_script', { os, address: keys.vorl_address });
    notice.success(String(msg));
  } catch (e) {
    notice.error(errText(e));
  }
}

// The password is checked by opening the stored vault itself; the record it gives is not kept.
async function passwordRefusal(password: string, keys: WalletKeys): Promise<string | null> {
  try {
    const stored = await invoke<WalletKeys>('unlock_vault', { password });
    return stored?.mnemonic === keys.mnemonic ? null : "Ce mot de passe ouvre un autre coffre que celui-ci.";
  } catch (e) {
    return errText(e);
  }
}

export async function revealPhrase(): Promise<void> {
  const keys = keysOrNull();
  if (!keys) return;
  const answer = await ask({
    title: 'Afficher la phrase de récupération',
    text: "Saisissez le mot de passe du coffre pour afficher la phrase. Vérifiez que personne ne voit votre écran : quiconque la lit peut prendre tous vos fonds.",
    password: true,
    check: (a) => passwordRefusal(a.password, keys),
  });
  if (answer && getState().keys === keys) setState({ phraseRevealed: true });
}

export const DESTROY_WORD = 'DÉTRUIRE';

export async function destroyVault(): Promise<void> {
  const keys = keysOrNull();
  if (!keys) return;
  const answer = await ask({
    title: 'Destruction du coffre',
    text:
      '⚠️ Êtes-vous ABSOLUMENT certain de vouloir détruire ce coffre ?\n\n' +
      'Sans votre phrase de récupération notée sur papier, les fonds de ce coffre seront perdus pour toujours.',
    danger: true,
    password: true,
    word: DESTROY_WORD,
    check: async (a) => {
      // a vault already gone has no password to ask: destroying only clears what is left
      if (!(await invoke<boolean>('vault_exists').catch(() => true))) return null;
      return passwordRefusal(a.password, keys);
    },
  });
  if (!answer) return;
  try {
    await invoke('destroy_vault');
  } catch (e) {
    notice.error('Erreur : ' + errText(e));
    return;
  }
  forgetWallet('onboarding');
  notice.success('Coffre détruit.');
}

// ---------------------------------------------------------------- order book

export async function submitOrder(): Promise<void> {
  const s = getState();
  const keys = s.keys;
  if (!keys || s.busy || s.orderAmount === '' || s.orderTotal === '') return;
  const amount = Number(s.orderAmount);
  const total = Number(s.orderTotal);
  const refusal = orderRefusal(s.side, amount, total, s.btcBalance, s.vorlBalance);
  if (refusal) {
    notice.error(refusal);
    return;
  }
  const price = total / amount;
  await busyOp("Envoi de l'ordre via Tor...", async (p) => {
    await invoke('submit_order', {
      orderType: s.side,
      amount,
      price,
      btcAddress: keys.btc_address,
      btcPubkey: keys.btc_pubkey_hex,
      vorlAddress: keys.vorl_address,
    });
    setState({ orderAmount: '', orderTotal: '' });
    const pool = await invoke('get_dark_pool');
    setState({ orderBook: list<Order>(pool) });
    p.success('Ordre ajouté au Dark Pool !');
  });
}

export async function cancelOrder(order: Order): Promise<void> {
  const p = notice.progress("Annulation de l'ordre...");
  try {
    await invoke('cancel_order', { orderId: order.id });
    const pool = await invoke('get_dark_pool');
    setState({ orderBook: list<Order>(pool) });
    p.success('Ordre retiré avec succès !');
  } catch (e) {
    p.error('Erreur : ' + errText(e));
  }
}

// ---------------------------------------------------------------- swaps

function contractArgs(swap: SwapContract) {
  return {
    buyerPubkeyHex: swap.buyer_btc_pubkey,
    sellerPubkeyHex: swap.seller_btc_pubkey,
    secretHex: swap.htlc_secret,
    locktime: SWAP_LOCKTIME,
  };
}

export async function buyerLockBtc(swap: SwapContract): Promise<void> {
  const keys = keysOrNull();
  if (!keys || getState().busy) return;
  if (!swapRole(swap, keys).buyer) {
    notice.error("❌ Ce contrat ne porte pas à la fois votre adresse et votre clé Bitcoin d'acheteur : financement refusé.");
    return;
  }
  if (!(await confirmText(confirmationText('buyer', swap)))) {
    notice.error('Échange annulé.');
    return;
  }
  await busyOp('Création & Envoi au contrat BTC...', async (p) => {
    const address = await invoke<string>('create_btc_htlc', contractArgs(swap));
    await invoke('send_btc_to_htlc', {
      masterSeedHex: keys.master_seed_hex,
      htlcAddress: address,
      amountBtc: satsToBtc(swap.btc_amount_sats),
    });
    p.success('BTC envoyés au contrat !', 5000);
    stepSucceeded(swap.htlc_hash, 'lock_btc');
  });
}

export async function buyerClaimVorl(swap: SwapContract): Promise<void> {
  const keys = keysOrNull();
  if (!keys || getState().busy) return;
  await busyOp('Réclamation des VORL...', async (p) => {
    const msg = await invoke<string>('claim_vorlcoin_swap', {
      secret: swap.htlc_secret,
      hash: swap.htlc_hash,
      vorlAddress: keys.vorl_address,
      amount: flamesToVorl(swap.vorl_amount_flames),
    });
    p.success(String(msg), 5000);
    stepSucceeded(swap.htlc_hash, 'claim_vorl');
  });
}

export async function buyerRefundBtc(swap: SwapContract): Promise<void> {
  const keys = keysOrNull();
  if (!keys || getState().busy) return;
  await busyOp('Remboursement des BTC en cours...', async (p) => {
    const address = await invoke<string>('create_btc_htlc', contractArgs(swap));
    const msg = await invoke<string>('refund_btc_swap', {
      masterSeedHex: keys.master_seed_hex,
      htlcAddress: address,
      secretHex: swap.htlc_secret,
      buyerPubkeyHex: swap.buyer_btc_pubkey,
      sellerPubkeyHex: swap.seller_btc_pubkey,
    });
    p.success(String(msg), 5000);
    // Not marked done by its success: a refund takes the outputs that have matured, and later
    // ones may wait for another (the chains say when nothing is left).
    stepSucceeded(swap.htlc_hash, null);
  });
}

export async function sellerLockVorl(swap: SwapContract): Promise<void> {
  const keys = keysOrNull();
  if (!keys || getState().busy) return;
  if (!swapRole(swap, keys).seller) {
    notice.error('❌ Ce contrat ne porte pas à la fois votre adresse VORL et votre clé Bitcoin de vendeur : verrouillage refusé.');
    return;
  }
  if (!(await confirmText(confirmationText('seller', swap)))) return;
  if (getState().busy) return;
  const amount = flamesToVorl(swap.vorl_amount_flames);
  await busyOp('Verrouillage Post-Quantique en cours...', async (p) => {
    const msg = await invoke<string>('send_vorlcoin', {
      recipientKyberHex: swap.seller_vorl_address,
      amount,
      ...senderKeys(keys),
      htlcHashHex: swap.htlc_hash,
      htlcTimeout: SWAP_LOCKTIME,
    });
    p.success(String(msg), 5000);
    setState((st) => ({ vorlBalance: st.vorlBalance - amount }));
    stepSucceeded(swap.htlc_hash, 'lock_vorl');
  });
}

export async function sellerClaimBtc(swap: SwapContract): Promise<void> {
  const keys = keysOrNull();
  if (!keys || getState().busy) return;
  await busyOp('Réclamation des BTC...', async (p) => {
    const address = await invoke<string>('create_btc_htlc', contractArgs(swap));
    const msg = await invoke<string>('claim_btc_swap', {
      masterSeedHex: keys.master_seed_hex,
      htlcAddress: address,
      secretHex: swap.htlc_secret,
      buyerPubkeyHex: swap.buyer_btc_pubkey,
      sellerPubkeyHex: swap.seller_btc_pubkey,
    });
    p.success(String(msg), 5000);
    stepSucceeded(swap.htlc_hash, 'claim_btc');
  });
}

export async function sellerRefund(swap: SwapContract): Promise<void> {
  const keys = keysOrNull();
  if (!keys || getState().busy) return;
  await busyOp('Demande de remboursement envoyée (Timelock check)...', async (p) => {
    // The key finds the seller's own lock: anyone may lock under the same public hash.
    const msg = await invoke<string>('refund_vorlcoin_swap', {
      hash: swap.htlc_hash,
      vorlAddress: keys.vorl_address,
      amount: flamesToVorl(swap.vorl_amount_flames),
      kyberSecretHex: keys.kyber_secret_hex,
    });
    p.success(String(msg), 5000);
    notice.success("N'oubliez pas de miner un bloc pour récupérer vos VORL.");
    stepSucceeded(swap.htlc_hash, 'refund_vorl');
  });
}

export function hideSwap(swap: SwapContract): void {
  if (!getState().actedSwaps.has(swap.htlc_hash)) {
    notice.error('🚨 Action requise ! Effectuez une transaction (Réclamation ou Refund) avant d\'effacer ce contrat.');
    return;
  }
  let stored: string | null;
  try {
    stored = localStorage.getItem(STORAGE_KEY);
  } catch {
    stored = JSON.stringify(getState().activeSwaps);
  }
  const rest = withoutSwap(stored, swap.htlc_hash);
  storeSwaps(rest);
  storeHidden([...hiddenSwaps().filter((h) => h !== swap.htlc_hash), swap.htlc_hash]);
  setState((st) => ({ activeSwaps: st.activeSwaps.filter((x) => x.htlc_hash !== swap.htlc_hash) }));
  notice.success("Swap nettoyé de l'interface !");
}

// ---------------------------------------------------------------- lottery

export async function buyTicket(): Promise<void> {
  const s = getState();
  const keys = s.keys;
  if (!keys || s.busy) return;
  if (!canBuyTicket(s.vorlBalance)) {
    notice.error('Fonds insuffisants ! Il vous faut 10 VORL.');
    return;
  }
  await busyOp('Verrouillage du ticket dans le contrat...', async (p) => {
    const msg = await invoke<string>('buy_lottery_ticket', senderKeys(keys));
    p.success(String(msg), 6000);
    setState((st) => ({
      vorlBalance: st.vorlBalance - TICKET_PRICE_VORL,
      jackpot: st.jackpot + TICKET_PRICE_VORL * FLAMES_PER_VORL,
    }));
  });
}
