import { createSlice } from './slice';
import type { HistoryItem, Order, SwapContract, SwapStatus, WalletKeys, Side } from './format';

export type View =
  | 'loading'
  | 'onboarding'
  | 'unlock'
  | 'syncing'
  | 'dashboard'
  | 'dex'
  | 'swaps'
  | 'casino'
  | 'history'
  | 'settings';

export const LIVE_VIEWS: ReadonlySet<View> = new Set(['dashboard', 'dex', 'swaps', 'casino', 'history']);

export type Dialog = 'none' | 'send-vorl' | 'send-btc' | 'lightning';

export type NoticeKind = 'success' | 'error' | 'progress';

export interface Notice {
  id: number;
  kind: NoticeKind;
  text: string;
}

export interface State {
  view: View;
  keys: WalletKeys | null;
  password: string;
  restorePhrase: string;
  vorlBalance: number;
  btcBalance: number;
  lightningBalance: number;
  btcPrice: number;
  vorlPriceSats: number;
  totalSupply: number;
  jackpot: number;
  orderBook: Order[];
  activeSwaps: SwapContract[];
  // what get_swap_status last said, by htlc_hash
  swapStatus: Readonly<Record<string, SwapStatus>>;
  history: HistoryItem[];
  busy: boolean;
  actedSwaps: ReadonlySet<string>;
  // "HASH:STEP" of each swap step that succeeded this session: not offered again, even before
  // the chains show it
  stepsSent: ReadonlySet<string>;
  syncMessage: string;
  version: string;
  copied: string | null;
  notices: Notice[];
  // dialogs of the wallet screens
  dialog: Dialog;
  sendRecipient: string;
  sendAmount: string;
  lnTab: 'send' | 'receive';
  lnInvoice: string;
  lnAmount: string;
  lnCreated: string;
  phraseRevealed: boolean;
  // order form
  side: Side;
  orderAmount: string;
  orderTotal: string;
  // entry screens: a create or unlock call is in flight
  entering: boolean;
}

export function initialState(): State {
  return {
    view: 'loading',
    keys: null,
    password: '',
    restorePhrase: '',
    vorlBalance: 0,
    btcBalance: 0,
    lightningBalance: 0,
    btcPrice: 0,
    vorlPriceSats: 0,
    totalSupply: 0,
    jackpot: 0,
    orderBook: [],
    activeSwaps: [],
    swapStatus: {},
    history: [],
    busy: false,
    actedSwaps: new Set(),
    stepsSent: new Set(),
    syncMessage: 'Établissement du tunnel Tor...',
    version: '',
    copied: null,
    notices: [],
    dialog: 'none',
    sendRecipient: '',
    sendAmount: '',
    lnTab: 'send',
    lnInvoice: '',
    lnAmount: '',
    lnCreated: '',
    phraseRevealed: false,
    side: 'buy',
    orderAmount: '',
    orderTotal: '',
    entering: false,
  };
}

const slice = createSlice<State>(initialState());

export const getState = (): State => slice.get();

export function setState(patch: Partial<State> | ((s: State) => Partial<State>)): void {
  const s = slice.get();
  slice.set({ ...s, ...(typeof patch === 'function' ? patch(s) : patch) });
}

export const useStore = (): State => slice.use();
