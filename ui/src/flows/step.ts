// What every flow is made of: the session an answer belongs to, a step that lands an answer
// only while its flow is still wanted, and an operation that holds the page busy.
import * as notice from '../notices';
import { ui } from '../store';
import type { WalletKeys } from '../format';

export function errText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
export const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

// Bumped whenever the key record is set or forgotten, so that answers of a previous wallet
// session never land in the current one.
let sessionNumber = 0;

export const currentSession = (): number => sessionNumber;

/** A new wallet session: every flow of the previous one stops at its next answer. */
export function newSession(): number {
  return ++sessionNumber;
}

/** Whether the session of now is still the current one when asked later. */
export function sameSession(): () => boolean {
  const token = sessionNumber;
  return () => token === sessionNumber;
}

// What a step throws when its flow is no longer wanted; the flow ends without a word.
const STALE: unique symbol = Symbol('stale');

export const isStale = (e: unknown): boolean => e === STALE;

export type Step = <T>(answer: Promise<T>, land?: (value: T) => void) => Promise<T>;

/**
 * The steps of one flow: each waits for its answer, stops the flow (throws what `isStale`
 * recognises) when `alive` has turned false meanwhile, else lands the answer.
 */
export function steps(alive: () => boolean): Step {
  return async (answer, land) => {
    const value = await answer;
    if (!alive()) throw STALE;
    land?.(value);
    return value;
  };
}

/**
 * A flow that runs once at a time: a call while it runs starts nothing and ends with the run
 * under way, so that what the caller does next sees that run's outcome (the swap view reads the
 * swaps' state after the refresh that lists them, not before it).
 */
export function single(body: () => Promise<void>): { run(): Promise<void>; running(): boolean } {
  let current: Promise<void> | null = null;
  return {
    run() {
      if (current) return current;
      current = (async () => {
        try {
          await body();
        } finally {
          current = null;
        }
      })();
      return current;
    },
    running: () => current !== null,
  };
}

/**
 * A reading that runs once at a time, where a call during a reading asks for one more reading
 * once it ends (within the same session), so that nothing asked for is left to a later event.
 */
export function coalescing(body: () => Promise<void>): () => Promise<void> {
  let reading = false;
  let again = false;
  const run = async (): Promise<void> => {
    if (reading) {
      again = true;
      return;
    }
    reading = true;
    const alive = sameSession();
    try {
      await body();
    } finally {
      reading = false;
      const more = again && alive();
      again = false;
      if (more) void run();
    }
  };
  return run;
}

/**
 * An operation the user started: the page is busy and a progress notice shows until it ends;
 * a failure replaces the notice with its text (after `errPrefix`).
 */
export async function busy(progressText: string, body: (p: notice.Progress) => Promise<void>, errPrefix = ''): Promise<void> {
  ui.patch({ busy: true });
  const p = notice.progress(progressText);
  try {
    await body(p);
  } catch (e) {
    p.error(errPrefix + errText(e));
  } finally {
    ui.patch({ busy: false });
  }
}

/** The sender's keys as the commands that sign a VORL transfer take them. */
export function senderKeys(k: WalletKeys) {
  return {
    senderDilithiumSecretHex: k.dilithium_secret_hex,
    senderDilithiumPublicHex: k.dilithium_public_hex,
    senderKyberSecretHex: k.kyber_secret_hex,
    senderKyberPublicHex: k.vorl_address,
  };
}
