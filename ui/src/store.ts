// The page's state, one slice per concern: each flow writes the slices it owns, and a view
// reads them all through useStore. Form inputs are not here: they live in their components
// until the user submits them.
import { createSlice, type Slice } from './slice';
import type { HistoryItem, Order, SwapContract, SwapStatus, WalletKeys } from './format';
import type { ScanProgress } from './wire';

export type View = 'loading' | 'onboarding' | 'unlock' | 'syncing' | 'dashboard' | 'dex' | 'swaps' | 'casino' | 'history' | 'settings';

export const LIVE_VIEWS: ReadonlySet<View> = new Set(['dashboard', 'dex', 'swaps', 'casino', 'history']);

export type Dialog = 'none' | 'send-vorl' | 'send-btc' | 'lightning';

export type NoticeKind = 'success' | 'error' | 'progress';

export interface Notice {
  id: number;
  kind: NoticeKind;
  text: string;
}

/** The open wallet and the screen shown (session flows). */
export interface SessionState {
  view: View;
  keys: WalletKeys | null;
  // entry screens: a create or unlock call is in flight
  entering: boolean;
  syncMessage: string;
  version: string;
}

/** What the chains and the price feed say of the wallet (synchronisation and refresh). */
export interface WalletState {
  vorlBalance: number;
  btcBalance: number;
  lightningBalance: number;
  btcPrice: number;
  vorlPriceSats: number;
  totalSupply: number;
  jackpot: number;
  history: HistoryItem[];
}

/** The dark pool's orders. */
export interface MarketState {
  orderBook: Order[];
}

/** The swaps shown and what was done to them this session. */
export interface SwapsState {
  activeSwaps: SwapContract[];
  // what get_swap_status last said, by htlc_hash
  swapStatus: Readonly<Record<string, SwapStatus>>;
  actedSwaps: ReadonlySet<string>;
  // "HASH:STEP" of each swap step that succeeded this session: not offered again, even before
  // the chains show it
  stepsSent: ReadonlySet<string>;
}

/** A long reading of the ledger list under way (the "scan-progress" event), or none. */
export interface ScanState {
  scan: ScanProgress | null;
}

/** What the screens show beside the data: an operation under way, dialogs, notices. */
export interface UiState {
  busy: boolean;
  copied: string | null;
  notices: Notice[];
  dialog: Dialog;
  // the invoice create_lightning_invoice made, shown until the wallet is locked
  lnCreated: string;
  phraseRevealed: boolean;
}

export type State = SessionState & WalletState & MarketState & SwapsState & ScanState & UiState;

export const initialSession = (): SessionState => ({
  view: 'loading',
  keys: null,
  entering: false,
  syncMessage: 'Établissement du tunnel Tor...',
  version: '',
});

export const initialWallet = (): WalletState => ({
  vorlBalance: 0,
  btcBalance: 0,
  lightningBalance: 0,
  btcPrice: 0,
  vorlPriceSats: 0,
  totalSupply: 0,
  jackpot: 0,
  history: [],
});

export const initialMarket = (): MarketState => ({ orderBook: [] });

export const initialSwaps = (): SwapsState => ({
  activeSwaps: [],
  swapStatus: {},
  actedSwaps: new Set(),
  stepsSent: new Set(),
});

export const initialScan = (): ScanState => ({ scan: null });

export const initialUi = (): UiState => ({
  busy: false,
  copied: null,
  notices: [],
  dialog: 'none',
  lnCreated: '',
  phraseRevealed: false,
});

/** A slice that takes partial updates. */
export interface Store<T> {
  get: () => T;
  patch: (p: Partial<T> | ((s: T) => Partial<T>)) => void;
  reset: () => void;
  use: () => T;
}

function store<T>(initial: () => T): Store<T> {
  const slice: Slice<T> = createSlice<T>(initial());
  return {
    get: slice.get,
    patch(p) {
      const s = slice.get();
      slice.set({ ...s, ...(typeof p === 'function' ? p(s) : p) });
    },
    reset: () => slice.set(initial()),
    use: slice.use,
  };
}

export const session = store(initialSession);
export const wallet = store(initialWallet);
export const market = store(initialMarket);
export const swaps = store(initialSwaps);
export const scanning = store(initialScan);
export const ui = store(initialUi);

/** Every slice as one value, for the views. */
export function useStore(): State {
  return { ...session.use(), ...wallet.use(), ...market.use(), ...swaps.use(), ...scanning.use(), ...ui.use() };
}

/** Every slice as one value, outside a component. */
export function snapshot(): State {
  return { ...session.get(), ...wallet.get(), ...market.get(), ...swaps.get(), ...scanning.get(), ...ui.get() };
}

/** Every slice back to its first value (a fresh page). */
export function resetStores(): void {
  for (const s of [session, wallet, market, swaps, scanning, ui] as Store<unknown>[]) s.reset();
}
