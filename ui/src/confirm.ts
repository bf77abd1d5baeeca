// The page's one confirmation dialog. Every question the page asks the user goes
// through `ask`: the browser's own dialogs are titled with the page's address,
// have English buttons and cannot ask for a password.
import { createSlice } from './slice';

export interface AskOptions {
  // shown above the text; none for texts that carry their own heading
  title?: string;
  // shown as written, line feeds kept
  text: string;
  // red confirm button, for what cannot be undone
  danger?: boolean;
  // a masked field "Mot de passe"; its value is given to `check`
  password?: boolean;
  // the user must type this word before "Confirmer" does anything
  word?: string;
  // an information, not a question: one button with this label instead of the two
  only?: string;
  // run on "Confirmer": null closes the dialog as confirmed, a text keeps it
  // open and shows that text (a wrong password, for example)
  check?: (answer: Answer) => Promise<string | null>;
}

export interface Answer {
  password: string;
}

export interface Asking extends AskOptions {
  id: number;
  typedPassword: string;
  typedWord: string;
  checking: boolean;
  error: string | null;
}

const slice = createSlice<Asking | null>(null);
let settle: ((a: Answer | null) => void) | null = null;
let nextId = 1;
const publish = (next: Asking | null): void => slice.set(next);

export const asking = (): Asking | null => slice.get();

/** Shows the dialog; resolves with the typed answer on "Confirmer", null on "Annuler" or Escape. */
export function ask(options: AskOptions): Promise<Answer | null> {
  // a new question replaces one still open (its caller sees a cancel)
  finish(null);
  return new Promise((resolve) => {
    settle = resolve;
    publish({ ...options, id: nextId++, typedPassword: '', typedWord: '', checking: false, error: null });
  });
}

/** A yes/no question with the text as given. */
export async function confirmText(text: string, options: Omit<AskOptions, 'text'> = {}): Promise<boolean> {
  return (await ask({ ...options, text })) !== null;
}

function finish(answer: Answer | null): void {
  const done = settle;
  settle = null;
  if (slice.get()) publish(null);
  done?.(answer);
}

export function cancel(): void {
  const current = slice.get();
  if (current && !current.checking) finish(null);
}

export function typePassword(v: string): void {
  const current = slice.get();
  if (current) publish({ ...current, typedPassword: v, error: null });
}

export function typeWord(v: string): void {
  const current = slice.get();
  if (current) publish({ ...current, typedWord: v, error: null });
}

// the word counts whatever its case and accents: "detruire" is "DÉTRUIRE"
const plain = (w: string): string => w.trim().normalize('NFD').replace(/\p{M}/gu, '').toLocaleUpperCase('fr-FR');

export function wordMatches(a: Asking): boolean {
  return a.word === undefined || plain(a.typedWord) === plain(a.word);
}

export async function accept(): Promise<void> {
  const a = slice.get();
  if (!a || a.checking || !wordMatches(a)) return;
  const answer: Answer = { password: a.typedPassword };
  if (!a.check) {
    finish(answer);
    return;
  }
  publish({ ...a, checking: true, error: null });
  let refusal: string | null;
  try {
    refusal = await a.check(answer);
  } catch (e) {
    refusal = typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
  }
  // cancelled or replaced meanwhile
  const current = slice.get();
  if (!current || current.id !== a.id) return;
  if (refusal === null) finish(answer);
  // the typed password is not kept once refused
  else publish({ ...current, checking: false, error: refusal, typedPassword: '' });
}

export const useAsking = (): Asking | null => slice.use();
