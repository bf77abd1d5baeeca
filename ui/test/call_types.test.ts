// The typed call table as TypeScript checks it (tsc --noEmit compiles this file): a wrong
// command, a missing or unknown argument or a wrong type fails the build, and the answer has the
// command's result type.
import { describe, expect, it } from 'vitest';
import type { call as Call } from '../src/bridge';
import type { Order, WalletKeys } from '../src/wire';

declare const call: typeof Call;
declare const keys: WalletKeys;

// Never run: only compiled.
export function typed(): void {
  const balance: Promise<number> = call('get_vorl_balance', { keys });
  const pool: Promise<Order[]> = call('get_dark_pool');
  const restored: Promise<WalletKeys> = call('generate_pro_wallet', { phraseOption: null });
  void call('generate_pro_wallet');
  void [balance, pool, restored];
  // @ts-expect-error a command the registry does not have
  void call('get_balance', { keys });
  // @ts-expect-error a required argument left out
  void call('get_vorl_balance');
  // @ts-expect-error an argument the command does not declare
  void call('get_vorl_balance', { keys, extra: 1 });
  // @ts-expect-error a text where the command wants a number
  void call('cancel_order', { orderId: 7 });
  // @ts-expect-error the answer is a number, not a text
  const text: Promise<string> = call('get_total_supply');
  void text;
}

describe('typed calls', () => {
  it('compile as the registry declares them', () => {
    expect(typeof typed).toBe('function');
  });
});
