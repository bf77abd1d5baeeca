// Creating or restoring a wallet, step by step: the phrase is shown and checked before the
// vault is written, and the password is typed twice. The record lives only in this module
// until the vault holds it.
import { createSlice } from './slice';
import { call } from './bridge';
import { confirmText } from './confirm';
import type { WalletKeys } from './format';
import { drawPositions, passwordRefusal, sameWord, wordsOf, MIN_PASSWORD } from './backup';

export { MIN_PASSWORD, wordsOf };

export type Step = 'start' | 'backup' | 'verify' | 'password';

export const CHECKED_WORDS = 3;

export interface Onboarding {
  step: Step;
  phrase: string;
  // the record made by generate_pro_wallet, not yet in a vault
  keys: WalletKeys | null;
  // whether the phrase was made here (and so must be written down and checked)
  created: boolean;
  // positions (from 0) of the words asked back, and what the user typed for each
  asked: number[];
  answers: string[];
  password: string;
  password2: string;
  working: boolean;
}

const fresh = (): Onboarding => ({
  step: 'start',
  phrase: '',
  keys: null,
  created: false,
  asked: [],
  answers: [],
  password: '',
  password2: '',
  working: false,
});

const slice = createSlice<Onboarding>(fresh());

export const onboarding = (): Onboarding => slice.get();

export function patch(p: Partial<Onboarding>): void {
  slice.set({ ...slice.get(), ...p });
}

/** Forgets the record, the phrase and the passwords typed. */
export function resetOnboarding(): void {
  patch(fresh());
}

export const useOnboarding = (): Onboarding => slice.use();

/** The positions (from 0) whose typed word is wrong. */
export function wrongAnswers(o: Onboarding): number[] {
  const words = wordsOf(o.keys?.mnemonic ?? '');
  return o.asked.filter((at, i) => !sameWord(o.answers[i] ?? '', words[at] ?? ''));
}

// ------------------------------------------------------------------ steps

/** "Créer / Restaurer le Coffre": a new record, or the one the typed phrase restores. */
export async function startOnboarding(onError: (text: string) => void): Promise<void> {
  if (onboarding().working) return;
  const phrase = onboarding().phrase;
  const restoring = phrase.trim() !== '';
  patch({ working: true });
  try {
    const keys = await call('generate_pro_wallet', { phraseOption: restoring ? phrase : null });
    // the typed phrase is not kept: the record holds it in its normal form
    patch({ keys, phrase: '', created: !restoring, step: restoring ? 'password' : 'backup' });
  } catch (e) {
    onError('Erreur de création : ' + (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e)));
  } finally {
    patch({ working: false });
  }
}

export function toVerify(): void {
  const n = wordsOf(onboarding().keys?.mnemonic ?? '').length;
  const asked = drawPositions(n, CHECKED_WORDS);
  patch({ step: 'verify', asked, answers: asked.map(() => '') });
}

export function typeAnswer(i: number, v: string): void {
  patch({ answers: onboarding().answers.map((a, j) => (j === i ? v : a)) });
}

/** Checks the words typed back: null when right, else the French notice to show. */
export function checkAnswers(): string | null {
  const wrong = wrongAnswers(onboarding());
  if (wrong.length === 0) {
    patch({ step: 'password', answers: [] });
    return null;
  }
  const which = wrong.map((at) => `n°${at + 1}`).join(', ');
  return `Mot${wrong.length > 1 ? 's' : ''} ${which} incorrect${wrong.length > 1 ? 's' : ''} : relisez la phrase que vous avez notée. Sans elle, votre portefeuille ne pourra pas être restauré.`;
}

/**
 * "Chiffrer le Coffre": writes the vault under the password typed twice. Resolves with the
 * record once written, or null when refused or declined (`onError` has said why).
 */
export async function writeVault(onError: (text: string) => void): Promise<WalletKeys | null> {
  const { keys, password, password2 } = onboarding();
  if (!keys || onboarding().working) return null;
  const refusal = passwordRefusal(password, password2);
  if (refusal) {
    onError(refusal);
    return null;
  }
  if ([...password].length < MIN_PASSWORD) {
    const go = await confirmText(
      `Ce mot de passe a moins de ${MIN_PASSWORD} caractères : quelqu'un qui accède à cet ordinateur pourrait le deviner et ouvrir le coffre.\n\nL'utiliser quand même ?`,
      { title: 'Mot de passe court' },
    );
    if (!go || onboarding().keys !== keys) return null;
  }
  patch({ working: true });
  try {
    await call('encrypt_vault', { password, keysJsonString: JSON.stringify(keys) });
  } catch (e) {
    onError('Erreur de création : ' + (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e)));
    patch({ working: false });
    return null;
  }
  resetOnboarding();
  return keys;
}
