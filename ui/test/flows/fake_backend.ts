// A stand-in backend behind the page's real bridge: it answers each command from a table
// (a value, an error text, or an answer held until released), records every call in order, and
// pushes events as the window does. Each test loads the page's modules afresh over a new one.
import { afterEach, beforeEach, vi } from 'vitest';

type Answer = { ok: unknown } | { error: string };

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBackend {
  calls: Call[];
  /** The names of the commands called, in order. */
  names(): string[];
  /** Answers `cmd` with `value` from now on. */
  ok(cmd: string, value: unknown): void;
  /** Answers `cmd` with the error `text` from now on. */
  fail(cmd: string, text: string): void;
  /** Holds the next answers of `cmd` until `release` (so a test can act in between). */
  hold(cmd: string): void;
  release(cmd: string): Promise<void>;
  emit(event: string, payload: unknown): void;
}

export const KEYS = {
  mnemonic: 'abaisser abandon abdiquer',
  btc_address: 'tb1qbuyer',
  btc_pubkey_hex: '02' + '7b'.repeat(32),
  vorl_address: 'a1'.repeat(8),
  master_seed_hex: '5e'.repeat(64),
  kyber_secret_hex: 'c4'.repeat(8),
  dilithium_public_hex: 'd1'.repeat(8),
  dilithium_secret_hex: 'd5'.repeat(8),
};

export const SENDER = {
  senderDilithiumSecretHex: KEYS.dilithium_secret_hex,
  senderDilithiumPublicHex: KEYS.dilithium_public_hex,
  senderKyberSecretHex: KEYS.kyber_secret_hex,
  senderKyberPublicHex: KEYS.vorl_address,
};

/** A swap in which the open wallet (KEYS) is the buyer. */
export const BUYING_SWAP = {
  buyer_btc_address: KEYS.btc_address,
  buyer_btc_pubkey: KEYS.btc_pubkey_hex,
  seller_vorl_address: 'b2'.repeat(8),
  seller_btc_pubkey: '03' + '11'.repeat(32),
  vorl_amount_flames: 2_000_000_000,
  btc_amount_sats: 100_000,
  htlc_secret: 'ab'.repeat(32),
  htlc_hash: 'cd'.repeat(32),
};

/** What an open wallet's readings answer unless a test says otherwise. */
export const DEFAULTS: Record<string, unknown> = {
  vault_exists: true,
  get_version: '2.1.7',
  unlock_vault: KEYS,
  phrase_restores_keys: true,
  get_network_info: { blocks: 120, last_price_sats: 2500 },
  get_vorl_balance: 42.5,
  get_history: [],
  get_total_supply: 1_000_000_000,
  get_current_jackpot: 150_000_000_000,
  get_btc_balance: 0.0125,
  get_lightning_balance: 250_000,
  get_dark_pool: [],
  get_active_swaps: [],
  get_swap_status: [],
};

function memoryStorage(): Storage {
  const m = new Map<string, string>();
  return {
    get length() {
      return m.size;
    },
    clear: () => m.clear(),
    getItem: (k) => m.get(k) ?? null,
    key: (i) => [...m.keys()][i] ?? null,
    removeItem: (k) => void m.delete(k),
    setItem: (k, v) => void m.set(k, String(v)),
  };
}

/**
 * Lets every answer already given, and the flow code that follows it, run (the answers are
 * promises already settled: only microtasks are left, however many steps a flow has).
 */
export async function settle(): Promise<void> {
  for (let i = 0; i < 500; i++) await Promise.resolve();
}

export function installBackend(): FakeBackend {
  const table = new Map<string, Answer>(Object.entries(DEFAULTS).map(([k, v]) => [k, { ok: v }]));
  const held = new Map<string, (() => void)[]>();
  const calls: Call[] = [];
  const ipc = {
    async postMessage(text: string): Promise<string> {
      const { cmd, args } = JSON.parse(text) as Call;
      calls.push({ cmd, args });
      const waiting = held.get(cmd);
      if (waiting) await new Promise<void>((go) => waiting.push(go));
      return JSON.stringify(table.get(cmd) ?? { error: `commande inconnue : ${cmd}` });
    },
  };
  const win = { webkit: { messageHandlers: { ipc } } } as unknown as Window;
  vi.stubGlobal('window', win);
  vi.stubGlobal('localStorage', memoryStorage());
  return {
    calls,
    names: () => calls.map((c) => c.cmd),
    ok: (cmd, value) => void table.set(cmd, { ok: value }),
    fail: (cmd, text) => void table.set(cmd, { error: text }),
    hold: (cmd) => void held.set(cmd, []),
    async release(cmd) {
      const waiting = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const go of waiting) go();
      await settle();
    },
    emit: (event, payload) => win.__vorlEmit?.(event, payload),
  };
}

/**
 * What every test of the calling file runs in: fake timers (the flows' polls and the notices'
 * lifetimes run only when a test says), with `fetch` the stand-in for the price request, with
 * `quietErrors` no console.error output (for flows that log a failure they survive). Undone
 * after each test, with the backend loadPage() stubbed in.
 */
export function fakeBackend(setup: { fetch?: () => Promise<unknown>; quietErrors?: boolean } = {}): void {
  beforeEach(() => {
    vi.useFakeTimers();
    if (setup.fetch) vi.stubGlobal('fetch', setup.fetch);
    if (setup.quietErrors) vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.clearAllTimers();
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
}

/** The page's modules, loaded afresh over a new fake backend. */
export async function loadPage() {
  vi.resetModules();
  const backend = installBackend();
  const store = await import('../../src/store');
  const session = await import('../../src/flows/session');
  const sync = await import('../../src/flows/sync');
  const wallet = await import('../../src/flows/wallet');
  const orders = await import('../../src/flows/orders');
  const swaps = await import('../../src/flows/swaps');
  const lottery = await import('../../src/flows/lottery');
  const confirm = await import('../../src/confirm');
  const notices = () => store.ui.get().notices.map((n) => ({ kind: n.kind, text: n.text }));
  /** Unlocks with the default answers and waits for the dashboard. */
  const unlocked = async () => {
    await session.unlock('pw');
    await settle();
    backend.calls.length = 0;
  };
  return { backend, store, session, sync, wallet, orders, swaps, lottery, confirm, notices, unlocked };
}

/** The page unlocked with the default answers, its calls and notices so far cleared. */
export async function openedPage() {
  const p = await loadPage();
  await p.unlocked();
  p.store.ui.patch({ notices: [] });
  return p;
}
