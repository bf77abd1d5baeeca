// The shapes of what the backend answers, as the registry's result types name them
// (app/command_results.h); calls.gen.ts maps each command to its arguments and one of these.

export interface WalletKeys {
  mnemonic: string;
  btc_address: string;
  btc_pubkey_hex: string;
  vorl_address: string;
  master_seed_hex: string;
  kyber_secret_hex: string;
  dilithium_public_hex: string;
  dilithium_secret_hex: string;
}

export interface Order {
  id: string;
  order_type: string;
  amount_flames: number;
  price_sats: number;
  btc_address: string;
  btc_pubkey: string;
  vorl_address: string;
  expires_at: number;
}

export interface SwapContract {
  buyer_btc_address: string;
  buyer_btc_pubkey: string;
  seller_vorl_address: string;
  seller_btc_pubkey: string;
  vorl_amount_flames: number;
  btc_amount_sats: number;
  htlc_secret: string;
  htlc_hash: string;
}

/** What both chains show of one swap, and the next step (get_swap_status). */
export interface SwapStatus {
  htlc_hash: string;
  role: 'buyer' | 'seller' | 'observer';
  btc: {
    address: string | null;
    error: string | null;
    funded_sats: number;
    confirmations: number | null;
    unspent_sats: number;
    claimed: boolean;
    refunded: boolean;
    refund_in_blocks: number | null;
  };
  vorl: {
    locked: boolean;
    lock_height: number | null;
    claimed: boolean;
    refunded: boolean;
    refund_in_blocks: number | null;
  };
  next: string;
  next_action: string;
}

export interface HistoryItem {
  id: string;
  tx_type: string;
  amount: number;
  coin: string;
  date: string;
  status: string;
  status_kind: HistoryStatusKind;
}

/** What a history item's `status` says, for the page to decide by (never the text itself). */
export type HistoryStatusKind = 'reward' | 'reward_spent' | 'jackpot' | 'jackpot_spent' | 'transfer' | 'transfer_spent';

/** What the backend's "tor-status" event and get_tor_status carry. */
export interface TorStatus {
  state: 'idle' | 'connecting' | 'connected' | 'failed';
  progress: number;
  phase: string;
  reason: string;
}

/** The settings as get_network_settings and set_network_settings carry them. */
export interface NetworkSettings {
  node_host: string;
  esplora_primary: string;
  esplora_fallback: string;
  tor_mode: 'own' | 'existing';
  tor_socks: string;
  bridges: string[];
}

/** The network panel's answer: the settings, the built-in values, what was refused, the bridge programs. */
export interface NetworkSettingsAnswer {
  settings: NetworkSettings;
  defaults: { node_host: string; esplora_primary: string; esplora_fallback: string; tor_socks: string };
  errors: string[];
  bridge_programs: { obfs4: boolean; snowflake: boolean };
}

/**
 * The "scan-progress" event: how far a reading of the ledger list has come (at most every
 * 250 ms, and once with `done` at its end).
 */
export interface ScanProgress {
  entries: number;
  bytes: number;
  total_bytes: number | null;
  seconds_left: number | null;
  done: boolean;
}
