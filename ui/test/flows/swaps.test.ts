// The steps of an atomic swap against the fake backend: who may take each, what each calls in
// which order, and what the swap view shows after it.
import { describe, expect, it } from 'vitest';
import { BUYING_SWAP, KEYS, SENDER, fakeBackend, openedPage, settle } from './fake_backend';

fakeBackend();

// The open wallet is the buyer of BUYING_SWAP and the seller of SELLING.
const SELLING = {
  ...BUYING_SWAP,
  buyer_btc_address: 'tb1qother',
  buyer_btc_pubkey: '02' + '22'.repeat(32),
  seller_vorl_address: KEYS.vorl_address,
  seller_btc_pubkey: KEYS.btc_pubkey_hex,
  htlc_hash: 'ef'.repeat(32),
};
const CONTRACT = {
  buyerPubkeyHex: BUYING_SWAP.buyer_btc_pubkey,
  sellerPubkeyHex: BUYING_SWAP.seller_btc_pubkey,
  secretHex: BUYING_SWAP.htlc_secret,
  locktime: 144,
};

async function opened() {
  const p = await openedPage();
  p.store.swaps.patch({ activeSwaps: [BUYING_SWAP, SELLING] });
  p.backend.ok('create_btc_htlc', 'tb1qhtlc');
  return p;
}

describe('buyer', () => {
  it('locks the BTC once confirmed: the contract address, the payment, then the state read again', async () => {
    const p = await opened();
    p.backend.ok('send_btc_to_htlc', 'txid');
    const done = p.swaps.buyerLockBtc(BUYING_SWAP);
    await settle();
    expect(p.confirm.asking()?.text).toContain('0.001');
    await p.confirm.accept();
    await done;
    await settle();
    expect(p.backend.calls).toEqual([
      { cmd: 'create_btc_htlc', args: CONTRACT },
      { cmd: 'send_btc_to_htlc', args: { masterSeedHex: KEYS.master_seed_hex, htlcAddress: 'tb1qhtlc', amountBtc: 0.001 } },
      { cmd: 'get_swap_status', args: expect.objectContaining({ swaps: [BUYING_SWAP, SELLING] }) as unknown },
    ]);
    expect(p.store.swaps.get().actedSwaps.has(BUYING_SWAP.htlc_hash)).toBe(true);
    expect(p.store.swaps.get().stepsSent.has(`${BUYING_SWAP.htlc_hash}:lock_btc`)).toBe(true);
    expect(p.notices()).toEqual([{ kind: 'success', text: 'BTC envoyés au contrat !' }]);
  });

  it('declined, nothing is sent and the page says the exchange was cancelled', async () => {
    const p = await opened();
    const done = p.swaps.buyerLockBtc(BUYING_SWAP);
    await settle();
    p.confirm.cancel();
    await done;
    expect(p.backend.calls).toEqual([]);
    expect(p.notices()).toEqual([{ kind: 'error', text: 'Échange annulé.' }]);
  });

  it('refuses to fund a contract that does not carry both the address and the key', async () => {
    const p = await opened();
    await p.swaps.buyerLockBtc(SELLING);
    expect(p.confirm.asking()).toBeNull();
    expect(p.backend.calls).toEqual([]);
    expect(p.notices()[0].text).toContain('financement refusé');
  });

  it('claims the VORL, and a failed claim is not marked done', async () => {
    const p = await opened();
    p.backend.fail('claim_vorlcoin_swap', '❌ Secret refusé');
    await p.swaps.buyerClaimVorl(BUYING_SWAP);
    expect(p.backend.calls).toEqual([
      {
        cmd: 'claim_vorlcoin_swap',
        args: { secret: BUYING_SWAP.htlc_secret, hash: BUYING_SWAP.htlc_hash, vorlAddress: KEYS.vorl_address, amount: 2 },
      },
    ]);
    expect(p.store.swaps.get().actedSwaps.size).toBe(0);
    expect(p.notices()).toEqual([{ kind: 'error', text: '❌ Secret refusé' }]);
    p.backend.ok('claim_vorlcoin_swap', '✅ VORL réclamés');
    await p.swaps.buyerClaimVorl(BUYING_SWAP);
    expect(p.store.swaps.get().stepsSent.has(`${BUYING_SWAP.htlc_hash}:claim_vorl`)).toBe(true);
  });

  it('refunds the BTC through the contract; the step stays offered', async () => {
    const p = await opened();
    p.backend.ok('refund_btc_swap', '✅ BTC remboursés');
    await p.swaps.buyerRefundBtc(BUYING_SWAP);
    expect(p.backend.calls.slice(0, 2)).toEqual([
      { cmd: 'create_btc_htlc', args: CONTRACT },
      {
        cmd: 'refund_btc_swap',
        args: {
          masterSeedHex: KEYS.master_seed_hex,
          htlcAddress: 'tb1qhtlc',
          secretHex: BUYING_SWAP.htlc_secret,
          buyerPubkeyHex: BUYING_SWAP.buyer_btc_pubkey,
          sellerPubkeyHex: BUYING_SWAP.seller_btc_pubkey,
        },
      },
    ]);
    expect(p.store.swaps.get().actedSwaps.has(BUYING_SWAP.htlc_hash)).toBe(true);
    expect(p.store.swaps.get().stepsSent.size).toBe(0);
  });
});

describe('seller', () => {
  it('locks the VORL under the hash once confirmed; the balance drops at once', async () => {
    const p = await opened();
    p.backend.ok('send_vorlcoin', '🔒 VORL verrouillés');
    const done = p.swaps.sellerLockVorl(SELLING);
    await settle();
    await p.confirm.accept();
    await done;
    expect(p.backend.calls[0]).toEqual({
      cmd: 'send_vorlcoin',
      args: { recipientKyberHex: KEYS.vorl_address, amount: 2, ...SENDER, htlcHashHex: SELLING.htlc_hash, htlcTimeout: 144 },
    });
    expect(p.store.wallet.get().vorlBalance).toBe(40.5);
    expect(p.store.swaps.get().stepsSent.has(`${SELLING.htlc_hash}:lock_vorl`)).toBe(true);
  });

  it('claims the BTC with the same arguments as the refund, by claim_btc_swap', async () => {
    const p = await opened();
    p.backend.ok('claim_btc_swap', '✅ BTC réclamés');
    await p.swaps.sellerClaimBtc(SELLING);
    expect(p.backend.names().slice(0, 2)).toEqual(['create_btc_htlc', 'claim_btc_swap']);
    expect(p.store.swaps.get().stepsSent.has(`${SELLING.htlc_hash}:claim_btc`)).toBe(true);
    expect(p.notices()).toEqual([{ kind: 'success', text: '✅ BTC réclamés' }]);
  });

  it('refunds the VORL with the key that finds its own lock, and reminds to mine a block', async () => {
    const p = await opened();
    p.backend.ok('refund_vorlcoin_swap', '✅ Remboursé');
    await p.swaps.sellerRefund(SELLING);
    expect(p.backend.calls[0]).toEqual({
      cmd: 'refund_vorlcoin_swap',
      args: { hash: SELLING.htlc_hash, vorlAddress: KEYS.vorl_address, amount: 2, kyberSecretHex: KEYS.kyber_secret_hex },
    });
    expect(p.notices().map((n) => n.text)).toEqual(['✅ Remboursé', "N'oubliez pas de miner un bloc pour récupérer vos VORL."]);
  });

  it('takes no step while another operation runs', async () => {
    const p = await opened();
    p.store.ui.patch({ busy: true });
    await p.swaps.sellerClaimBtc(SELLING);
    await p.swaps.sellerRefund(SELLING);
    await p.swaps.buyerClaimVorl(BUYING_SWAP);
    expect(p.backend.calls).toEqual([]);
  });
});

describe('hiding a swap', () => {
  it('is refused before any step on it, then kept hidden across refreshes', async () => {
    const p = await opened();
    p.swaps.hideSwap(BUYING_SWAP);
    expect(p.store.swaps.get().activeSwaps).toHaveLength(2);
    expect(p.notices()[0].kind).toBe('error');
    p.backend.ok('refund_btc_swap', 'ok');
    await p.swaps.buyerRefundBtc(BUYING_SWAP);
    p.swaps.hideSwap(BUYING_SWAP);
    expect(p.store.swaps.get().activeSwaps).toEqual([SELLING]);
    expect(JSON.parse(localStorage.getItem('hidden_swaps')!)).toEqual([BUYING_SWAP.htlc_hash]);
    expect(p.notices().at(-1)).toEqual({ kind: 'success', text: "Swap nettoyé de l'interface !" });
  });
});
