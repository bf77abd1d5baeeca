// The steps of an atomic swap, the swaps' state read from both chains, and the swaps the user
// hid.
import { call } from '../bridge';
import * as notice from '../notices';
import { confirmText } from '../confirm';
import { session, swaps, ui, wallet } from '../store';
import {
  confirmationText,
  flamesToVorl,
  satsToBtc,
  swapRole,
  withoutSwap,
  SWAP_LOCKTIME,
  type SwapContract,
  type SwapStatus,
  type SwapStep,
  type WalletKeys,
} from '../format';
import { busy, coalescing, list, sameSession, senderKeys } from './step';

const STORAGE_KEY = 'my_swaps';
// The swaps the user hid: the node lists them again at every refresh, so the page keeps their
// hashes (pruned to those the node still lists).
const HIDDEN_KEY = 'hidden_swaps';

function hiddenSwaps(): string[] {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(HIDDEN_KEY) ?? '[]');
    return Array.isArray(stored) ? stored.filter((h): h is string => typeof h === 'string') : [];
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
export function withoutHidden(listed: SwapContract[]): SwapContract[] {
  const hidden = hiddenSwaps();
  if (hidden.length === 0) return listed;
  const hashes = new Set(listed.map((x) => x.htlc_hash));
  const kept = hidden.filter((h) => hashes.has(h));
  if (kept.length !== hidden.length) storeHidden(kept);
  const set = new Set(kept);
  return listed.filter((x) => !set.has(x.htlc_hash));
}

export function storeSwaps(shown: SwapContract[]): void {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(shown));
  } catch (e) {
    console.warn('my_swaps :', e);
  }
}

// A reading that failed is tried again after this long while the swap view stays open: the
// rows would otherwise say they are being read until the next block.
const STATUS_RETRY_MS = 5_000;

const readStatus = coalescing(async () => {
  const keys = session.get().keys;
  const shown = swaps.get().activeSwaps;
  if (!keys) return;
  if (shown.length === 0) {
    swaps.patch({ swapStatus: {} });
    return;
  }
  const alive = sameSession();
  try {
    const answer = await call('get_swap_status', {
      swaps: shown,
      btcPubkeyHex: keys.btc_pubkey_hex,
      vorlAddress: keys.vorl_address,
      kyberSecretHex: keys.kyber_secret_hex,
    });
    if (!alive()) return;
    const byHash: Record<string, SwapStatus> = {};
    for (const st of list<SwapStatus>(answer)) {
      if (st && typeof st.htlc_hash === 'string' && st.btc && st.vorl) byHash[st.htlc_hash] = st;
    }
    swaps.patch({ swapStatus: byHash });
  } catch (e) {
    if (!alive()) return;
    console.error('get_swap_status :', e);
    setTimeout(() => {
      if (alive() && session.get().view === 'swaps') void refreshSwapStatus();
    }, STATUS_RETRY_MS);
  }
});

/**
 * Asks both chains about the shown swaps (the "État" column); after the refresh of the swap view
 * and at once after each swap step that succeeded. A call while a reading is under way reads
 * again once it ends, so that a step's outcome is never left to the next block.
 */
export async function refreshSwapStatus(): Promise<void> {
  if (!session.get().keys) return;
  await readStatus();
}

/**
 * A swap step that succeeded: not offered again (before the chains show it, too), and the
 * swap's state read again at once.
 */
function stepSucceeded(hash: string, step: SwapStep | null): void {
  swaps.patch((s) => ({ actedSwaps: new Set([...s.actedSwaps, hash]) }));
  if (step) swaps.patch((s) => ({ stepsSent: new Set([...s.stepsSent, `${hash}:${step}`]) }));
  void refreshSwapStatus();
}

function contractArgs(swap: SwapContract) {
  return {
    buyerPubkeyHex: swap.buyer_btc_pubkey,
    sellerPubkeyHex: swap.seller_btc_pubkey,
    secretHex: swap.htlc_secret,
    locktime: SWAP_LOCKTIME,
  };
}

/** The keys of the open wallet while no operation runs, else null. */
function idleKeys() {
  const keys = session.get().keys;
  return keys && !ui.get().busy ? keys : null;
}

/**
 * One step of a swap, taken with the open wallet while no operation runs: `send` makes its
 * transaction and answers what to tell the user; then `after` and the step marked done.
 */
async function takeStep(
  swap: SwapContract,
  progressText: string,
  step: SwapStep | null,
  send: (keys: WalletKeys) => Promise<string>,
  after?: () => void,
): Promise<void> {
  const keys = idleKeys();
  if (!keys) return;
  await busy(progressText, async (p) => {
    p.success(await send(keys), 5000);
    after?.();
    stepSucceeded(swap.htlc_hash, step);
  });
}

/**
 * Whether the open wallet, while no operation runs, may lock its `side`'s funds in `swap`: the
 * contract names it on that side (else `refusal` is shown), and the user confirms the trade
 * (else `cancelled` is shown, when given).
 */
async function mayLock(swap: SwapContract, side: 'buyer' | 'seller', refusal: string, cancelled?: string): Promise<boolean> {
  const keys = idleKeys();
  if (!keys) return false;
  if (!swapRole(swap, keys)[side]) {
    notice.error(refusal);
    return false;
  }
  if (await confirmText(confirmationText(side, swap))) return true;
  if (cancelled) notice.error(cancelled);
  return false;
}

export async function buyerLockBtc(swap: SwapContract): Promise<void> {
  const refusal = "❌ Ce contrat ne porte pas à la fois votre adresse et votre clé Bitcoin d'acheteur : financement refusé.";
  if (!(await mayLock(swap, 'buyer', refusal, 'Échange annulé.'))) return;
  await takeStep(swap, 'Création & Envoi au contrat BTC...', 'lock_btc', async (k) => {
    const address = await call('create_btc_htlc', contractArgs(swap));
    await call('send_btc_to_htlc', { masterSeedHex: k.master_seed_hex, htlcAddress: address, amountBtc: satsToBtc(swap.btc_amount_sats) });
    return 'BTC envoyés au contrat !';
  });
}

export const buyerClaimVorl = (swap: SwapContract): Promise<void> =>
  takeStep(swap, 'Réclamation des VORL...', 'claim_vorl', (k) =>
    call('claim_vorlcoin_swap', {
      secret: swap.htlc_secret,
      hash: swap.htlc_hash,
      vorlAddress: k.vorl_address,
      amount: flamesToVorl(swap.vorl_amount_flames),
    }),
  );

type SpendArgs = {
  masterSeedHex: string;
  htlcAddress: string;
  secretHex: string;
  buyerPubkeyHex: string;
  sellerPubkeyHex: string;
};

/** A Bitcoin output of the contract spent to its owner's wallet: the seller's claim or the buyer's refund. */
const spendBtcContract =
  (swap: SwapContract, spend: (args: SpendArgs) => Promise<string>) =>
  async (k: WalletKeys): Promise<string> =>
    spend({
      masterSeedHex: k.master_seed_hex,
      htlcAddress: await call('create_btc_htlc', contractArgs(swap)),
      secretHex: swap.htlc_secret,
      buyerPubkeyHex: swap.buyer_btc_pubkey,
      sellerPubkeyHex: swap.seller_btc_pubkey,
    });

// Not marked done by its success: a refund takes the outputs that have matured, and later ones
// may wait for another (the chains say when nothing is left).
export const buyerRefundBtc = (swap: SwapContract): Promise<void> =>
  takeStep(
    swap,
    'Remboursement des BTC en cours...',
    null,
    spendBtcContract(swap, (a) => call('refund_btc_swap', a)),
  );

export const sellerClaimBtc = (swap: SwapContract): Promise<void> =>
  takeStep(
    swap,
    'Réclamation des BTC...',
    'claim_btc',
    spendBtcContract(swap, (a) => call('claim_btc_swap', a)),
  );

export async function sellerLockVorl(swap: SwapContract): Promise<void> {
  const refusal = '❌ Ce contrat ne porte pas à la fois votre adresse VORL et votre clé Bitcoin de vendeur : verrouillage refusé.';
  if (!(await mayLock(swap, 'seller', refusal))) return;
  const amount = flamesToVorl(swap.vorl_amount_flames);
  await takeStep(
    swap,
    'Verrouillage Post-Quantique en cours...',
    'lock_vorl',
    (k) =>
      call('send_vorlcoin', {
        recipientKyberHex: swap.seller_vorl_address,
        amount,
        ...senderKeys(k),
        htlcHashHex: swap.htlc_hash,
        htlcTimeout: SWAP_LOCKTIME,
      }),
    () => wallet.patch((w) => ({ vorlBalance: w.vorlBalance - amount })),
  );
}

// The key finds the seller's own lock: anyone may lock under the same public hash.
export const sellerRefund = (swap: SwapContract): Promise<void> =>
  takeStep(
    swap,
    'Demande de remboursement envoyée (Timelock check)...',
    'refund_vorl',
    (k) =>
      call('refund_vorlcoin_swap', {
        hash: swap.htlc_hash,
        vorlAddress: k.vorl_address,
        amount: flamesToVorl(swap.vorl_amount_flames),
        kyberSecretHex: k.kyber_secret_hex,
      }),
    () => notice.success("N'oubliez pas de miner un bloc pour récupérer vos VORL."),
  );

export function hideSwap(swap: SwapContract): void {
  if (!swaps.get().actedSwaps.has(swap.htlc_hash)) {
    notice.error("🚨 Action requise ! Effectuez une transaction (Réclamation ou Refund) avant d'effacer ce contrat.");
    return;
  }
  let stored: string | null;
  try {
    stored = localStorage.getItem(STORAGE_KEY);
  } catch {
    stored = JSON.stringify(swaps.get().activeSwaps);
  }
  const rest = withoutSwap(stored, swap.htlc_hash);
  storeSwaps(rest);
  storeHidden([...hiddenSwaps().filter((h) => h !== swap.htlc_hash), swap.htlc_hash]);
  swaps.patch((s) => ({ activeSwaps: s.activeSwaps.filter((x) => x.htlc_hash !== swap.htlc_hash) }));
  notice.success("Swap nettoyé de l'interface !");
}
