// Start-up, entering a wallet (unlock, or the end of onboarding) and leaving it.
import { call } from '../bridge';
import * as notice from '../notices';
import { ask } from '../confirm';
import { resetOnboarding, startOnboarding, writeVault } from '../onboarding';
import { session, swaps, ui, wallet, type View } from '../store';
import type { WalletKeys } from '../format';
import { errText, newSession } from './step';
import { notePriceAnswer } from '../components/DevelopmentPrice';
import { runSync, stopSync } from './sync';
import { scanEnded, watchScan } from './scan';

declare const __PRICE_URL__: string;

export function startup(): void {
  watchScan();
  call('vault_exists')
    .then((exists) => session.patch({ view: exists ? 'unlock' : 'onboarding' }))
    .catch((e) => console.error('vault_exists :', e));
  call('get_version')
    .then((v) => session.patch({ version: String(v) }))
    .catch((e) => console.error('Impossible de lire la version', e));
  fetch(__PRICE_URL__, { cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer' })
    .then((r) => {
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      return r.json();
    })
    .then((j: { price?: unknown }) => {
      const price = parseFloat(String(j?.price));
      if (!Number.isFinite(price)) throw new Error('prix illisible');
      wallet.patch({ btcPrice: price });
      notePriceAnswer(j);
    })
    .catch((e) => console.error('Erreur Prix USD:', e));
}

function enterWallet(keys: WalletKeys): void {
  const token = newSession();
  session.patch({ keys, view: 'syncing' });
  void runSync(token);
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
  'La phrase de récupération de ce coffre ne restaure que vos BTC : ses clés VORL ont été créées par une version précédente du portefeuille, hors de la phrase. Si ce fichier de coffre est perdu, vos VORL le sont aussi.\n\n' +
  'Pour les protéger : créez un nouveau portefeuille (sa phrase restaurera tout) et envoyez-y vos VORL, ou gardez en lieu sûr une copie du fichier .vorlcoin_vault.';

async function warnIfPhraseMissesKeys(keys: WalletKeys): Promise<void> {
  if (warnedRecords.has(keys.vorl_address)) return;
  let restores: boolean;
  try {
    restores = (await call('phrase_restores_keys', { keys })) !== false;
  } catch (e) {
    console.warn('phrase_restores_keys :', e);
    return;
  }
  if (restores || session.get().keys !== keys) return;
  warnedRecords.add(keys.vorl_address);
  await ask({ title: '⚠️ Votre phrase ne restaure pas vos VORL', text: PHRASE_MISSES_KEYS_TEXT, danger: true, only: "J'ai compris" });
}

/** "Ouvrir le Coffre"; resolves true when the vault opened (the typed password is then dropped). */
export async function unlock(password: string): Promise<boolean> {
  if (session.get().entering) return false;
  session.patch({ entering: true });
  try {
    const keys = await call('unlock_vault', { password });
    enterWallet(keys);
    void warnIfPhraseMissesKeys(keys);
    return true;
  } catch (e) {
    notice.error(errText(e));
    return false;
  } finally {
    session.patch({ entering: false });
  }
}

/** Drops the open wallet and what the page showed of it. */
export function forgetWallet(view: View): void {
  newSession();
  resetOnboarding();
  stopSync();
  scanEnded();
  session.patch({ keys: null, view });
  wallet.patch({ vorlBalance: 0, btcBalance: 0, lightningBalance: 0, history: [] });
  swaps.patch({ activeSwaps: [] });
  ui.patch({ dialog: 'none', lnCreated: '', phraseRevealed: false });
}

export function lock(): void {
  forgetWallet('unlock');
  notice.success('Coffre verrouillé');
}
