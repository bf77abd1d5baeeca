// The first synchronisation after entry, the live refresh of the open screens and the order
// book's poll.
import { call, listen } from '../bridge';
import * as notice from '../notices';
import { LIVE_VIEWS, market, session, swaps, wallet, type View } from '../store';
import type { HistoryItem, Order, SwapContract } from '../format';
import { currentSession, isStale, list, num, sameSession, single, steps } from './step';
import { refreshSwapStatus, storeSwaps, withoutHidden } from './swaps';
import { scanEnded } from './scan';

export const SYNC_RETRY_MS = 5000;
export const POOL_POLL_MS = 10000;

let syncTimer: ReturnType<typeof setTimeout> | undefined;

let syncRun = 0;

export function stopSync(): void {
  clearTimeout(syncTimer);
}

/** "Réessayer" on the synchronisation screen: the reading starts again now. */
export function retrySync(): void {
  clearTimeout(syncTimer);
  void runSync(currentSession());
}

function applyNetworkInfo(info: unknown): void {
  const p = info && typeof info === 'object' ? (info as { last_price_sats?: unknown }).last_price_sats : undefined;
  const sats = Number(p);
  if (p !== undefined && p !== null && Number.isFinite(sats) && sats !== 0) wallet.patch({ vorlPriceSats: sats });
}

const landBalance = (v: unknown) => wallet.patch({ vorlBalance: num(v) });
const landHistory = (v: unknown) => wallet.patch({ history: list<HistoryItem>(v) });
const landSupply = (v: unknown) => wallet.patch({ totalSupply: num(v) });
const landJackpot = (v: unknown) => wallet.patch({ jackpot: num(v) });
const landPool = (v: unknown) => market.patch({ orderBook: list<Order>(v) });

/** The synchronisation screen's reading, tried again every SYNC_RETRY_MS until it succeeds. */
export async function runSync(token: number): Promise<void> {
  // A reading started again ("Réessayer") drops the one still waiting for its answers.
  const run = ++syncRun;
  const alive = () => token === currentSession() && run === syncRun && session.get().view === 'syncing';
  const keys = session.get().keys;
  if (!keys || !alive()) return;
  const step = steps(alive);
  session.patch({ syncMessage: 'Connexion au réseau furtif en cours...' });
  try {
    await step(call('get_network_info'), applyNetworkInfo);
    session.patch({ syncMessage: 'Déchiffrement de la blockchain...' });
    await step(call('get_vorl_balance', { keys }), landBalance);
    await step(call('get_history', { keys }), landHistory);
    scanEnded();
    try {
      await step(call('get_total_supply'), landSupply);
      await step(call('get_current_jackpot'), landJackpot);
    } catch (e) {
      if (isStale(e)) throw e;
      // supply and jackpot come back with the next refresh
    }
    session.patch({ view: 'dashboard' });
    notice.success('Synchronisation terminée, coffre ouvert !');
    call('get_btc_balance', { masterSeedHex: keys.master_seed_hex })
      .then((v) => token === currentSession() && wallet.patch({ btcBalance: num(v) }))
      .catch((e) => console.warn('Erreur BTC L1 :', e));
    call('get_lightning_balance', { masterSeedHex: keys.master_seed_hex })
      .then((v) => token === currentSession() && wallet.patch({ lightningBalance: num(v) }))
      .catch((e) => console.warn('Erreur Lightning :', e));
  } catch (e) {
    if (isStale(e) || !alive()) return;
    scanEnded();
    console.error('Erreur de sync initiale:', e);
    session.patch({ syncMessage: '⚠️ Tor est très lent ou le Nœud est hors ligne. Nouvelle tentative...' });
    clearTimeout(syncTimer);
    syncTimer = setTimeout(() => void runSync(token), SYNC_RETRY_MS);
  }
}

const refreshing = single(async () => {
  const keys = session.get().keys;
  if (!keys) return;
  const alive = sameSession();
  const step = steps(alive);
  try {
    await step(call('get_vorl_balance', { keys }), landBalance);
    await step(call('get_history', { keys }), landHistory);
    await step(call('get_btc_balance', { masterSeedHex: keys.master_seed_hex }), (v) => wallet.patch({ btcBalance: num(v) }));
    await step(call('get_dark_pool'), landPool);
    const listed = await step(call('get_active_swaps', { btcAddress: keys.btc_address, vorlAddress: keys.vorl_address }));
    const shown = withoutHidden(list<SwapContract>(listed));
    swaps.patch({ activeSwaps: shown });
    storeSwaps(shown);
    await step(call('get_total_supply'), landSupply);
    await step(call('get_current_jackpot'), landJackpot);
    await step(call('get_network_info'), applyNetworkInfo);
  } catch (e) {
    if (!isStale(e) && alive()) console.error('Erreur de sync temps réel :', e);
  } finally {
    scanEnded();
  }
});

/** One reading of everything the open screens show; a call while one runs waits for it. */
export async function refresh(): Promise<void> {
  if (!session.get().keys) return;
  await refreshing.run();
}

export const isRefreshing = (): boolean => refreshing.running();

function pollPool(): void {
  if (refreshing.running()) return;
  const alive = sameSession();
  call('get_dark_pool')
    .then((pool) => {
      if (alive() && !refreshing.running()) landPool(pool);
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
  session.patch({ view });
}
