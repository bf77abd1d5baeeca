/*
 * Builds the Bitcoin contract of a swap and the transactions that spend it. Keys and secret arrive
 * as hex and become an HtlcContract, whose script and address are derived together. The claim and
 * refund builders take that contract and a list of coins, prepare the inputs, the payout script
 * and the witness items that select a branch, and pass them to sign_contract_spend, which sets the
 * output, signs and settles the fee. The functions keep no state between calls and only return
 * transactions; sending them is left to the caller.
 */
#include "swap/btc_htlc.h"

#include "bitcoin/address.h"
#include "bitcoin/policy.h"
#include "bitcoin/script.h"
#include "bitcoin/sighash.h"
#include "bitcoin/wallet_key.h"
#include "crypto/hex.h"
#include "swap/swap_error.h"

namespace vorl::swap {

using namespace vorl::bitcoin;

// The top witness item below the script picks the branch: true asks for the secret and the
// seller's key, false for the relative lock and the buyer's key. Each branch leaves only a public
// key on the stack, so one OP_CHECKSIG after OP_ENDIF serves both. Any change here changes the
// address, and coins sent to the old one need the old script.
std::vector<std::uint8_t> htlc_script(const PublicKey& buyer, const PublicKey& seller,
                                      const crypto::Hash256& secret_hash, std::uint32_t locktime) {
  ScriptBuilder b;
  b.op(OP_IF).op(OP_SHA256).push(secret_hash).op(OP_EQUALVERIFY).push(seller.serialize());
  // OP_CHECKSEQUENCEVERIFY leaves its operand on the stack, hence the OP_DROP before the key.
  b.op(OP_ELSE).number(locktime).op(OP_CHECKSEQUENCEVERIFY).op(OP_DROP).push(buyer.serialize());
  b.op(OP_ENDIF).op(OP_CHECKSIG);
  return b.take();
}

// Each input has its own error, so the caller can tell which was bad. The script commits to the
// SHA-256 of the decoded bytes, not of the hex text, and the bytes are kept in the contract
// because the claim has to reveal them.
Result<HtlcContract> htlc_contract_from_hex(std::string_view buyer_pubkey_hex, std::string_view seller_pubkey_hex,
                                            std::string_view secret_hex, std::uint32_t locktime) {
  auto buyer = parse_public_key_hex(buyer_pubkey_hex);
  if (!buyer) return fail(SwapError::BadBuyerKey);
  auto seller = parse_public_key_hex(seller_pubkey_hex);
  if (!seller) return fail(SwapError::BadSellerKey);
  auto secret = crypto::hex_decode(secret_hex);
  if (!secret) return fail(SwapError::BadSecret);
  crypto::SecureBytes preimage(std::move(*secret));
  const crypto::Hash256 hash = crypto::sha256(std::span<const std::uint8_t>(preimage.data(), preimage.size()));
  auto script = htlc_script(*buyer, *seller, hash, locktime);
  auto address = p2wsh_address(script);
  return HtlcContract{std::move(script), std::move(address), *seller, *buyer, std::move(preimage)};
}

Result<std::string> create_btc_htlc(std::string_view buyer_pubkey_hex, std::string_view seller_pubkey_hex,
                                    std::string_view secret_hex, std::uint32_t locktime) {
  auto contract = htlc_contract_from_hex(buyer_pubkey_hex, seller_pubkey_hex, secret_hex, locktime);
  if (!contract) return fail(std::move(contract.error()));
  return std::move(contract->address);
}

namespace {

// Signs every input of `tx` (one per coin) with `key`, witness [signature, `branch`..., script],
// its one output paying the coins' total less exactly `fee_rate` sat/vB of the signed size.
Result<Transaction> sign_contract_spend(Transaction tx, std::span<const std::uint8_t> secret,
                                        const HtlcContract& contract, const std::vector<HtlcCoin>& coins,
                                        const std::vector<std::vector<std::uint8_t>>& branch,
                                        const std::vector<std::uint8_t>& payout_script, std::uint64_t fee_rate) {
  std::uint64_t total = 0;
  for (const auto& c : coins) {
    // Tested before adding, so the sum cannot wrap around to a small total.
    if (c.value > UINT64_MAX - total) return fail(SwapError::BadEsploraAnswer);
    total += c.value;
  }
  const std::uint64_t dust = dust_threshold(payout_script);
  // Fixed-size signatures make the signed size independent of the output's value: the second
  // round's fee matches its size (ordinary ones, 71 or 72 bytes, could keep alternating).
  std::uint64_t fee = 0;
  for (int round = 0; round < 16; ++round) {
    // The first test guards the unsigned subtraction in the second. It also refuses an empty coin
    // list, where total and fee are both 0.
    if (total <= fee || total - fee < dust) return fail(SwapError::AmountTooSmallForFees);
    // The signatures cover this output, so each round that changes the fee has to sign every input
    // again.
    tx.outputs = {TxOut{total - fee, payout_script}};
    for (std::size_t i = 0; i < coins.size(); ++i) {
      auto digest = bip143_sighash(tx, i, contract.script, coins[i].value, SIGHASH_ALL);
      if (!digest) return fail(std::move(digest.error()));
      auto signature = sign_der_fixed_size(secret, *digest);
      if (!signature) return fail(std::move(signature.error()));
      signature->push_back(static_cast<std::uint8_t>(SIGHASH_ALL));
      auto& witness = tx.inputs[i].witness;
      // Drops the items of the previous round, which would otherwise pile up and inflate the size.
      witness.clear();
      witness.push_back(std::move(*signature));
      for (const auto& b : branch) witness.push_back(b);
      witness.push_back(contract.script);
    }
    // Measured with all witnesses in place. At 150 vB and 10 sat/vB the first round has fee 0 and
    // wants 1500; the second signs with 1500, wants 1500 again and returns.
    const std::uint64_t wanted = vsize(tx) * fee_rate;
    if (wanted == fee) return tx;
    fee = wanted;
  }
  // Reached only if size and fee never agreed within 16 rounds; no transaction is returned with a
  // fee that does not match.
  return fail(SwapError::SignFailure);
}

}  // namespace

Result<Transaction> build_htlc_claim_all(std::span<const std::uint8_t> master_seed, const HtlcContract& contract,
                                         const std::vector<HtlcCoin>& coins, std::uint64_t fee_rate) {
  // The payout goes to the plain P2WPKH address of the seller key named in the contract.
  auto payout = p2wpkh_address(contract.seller);
  if (!payout) return fail(SwapError::BadSellerKey);
  auto payout_script = script_pubkey_of(*payout);
  if (!payout_script) return fail(SwapError::BadSellerKey);
  auto key = wallet_key_from_seed(master_seed);
  if (!key) return fail(std::move(key.error()));
  Transaction tx;
  tx.version = 2;
  tx.lock_time = 0;
  // The seller's branch holds no relative lock, so the final sequence lets the claim confirm at
  // once.
  for (const auto& c : coins) tx.inputs.push_back(TxIn{c.outpoint, {}, kSequenceFinal, {}});
  // [secret, 0x01] selects the seller's branch (OP_IF); the secret is wiped with the witness
  // only as far as the transaction is: it goes public with the broadcast anyway.
  const std::vector<std::vector<std::uint8_t>> branch{
      std::vector<std::uint8_t>(contract.secret.begin(), contract.secret.end()), {0x01}};
  return sign_contract_spend(std::move(tx), std::span(key->secret.data(), key->secret.size()), contract, coins, branch,
                             *payout_script, fee_rate);
}

// Compares the compressed forms, so it does not matter how the buyer's key was written in the
// contract.
Status check_refund_key(const WalletKey& key, const HtlcContract& contract) {
  if (key.public_key.serialize_compressed() != contract.buyer.serialize_compressed()) {
    return fail(SwapError::NotTheBuyer);
  }
  return {};
}

Result<Transaction> build_htlc_refund(const WalletKey& key, const HtlcContract& contract,
                                      const std::vector<HtlcCoin>& coins, std::uint64_t fee_rate) {
  // Checked before anything is built, because a signature by another key would be refused by the
  // script's buyer branch.
  if (auto mine = check_refund_key(key, contract); !mine) return fail(std::move(mine.error()));
  auto payout = p2wpkh_address(key.public_key);
  if (!payout) return fail(std::move(payout.error()));
  auto payout_script = script_pubkey_of(*payout);
  if (!payout_script) return fail(std::move(payout_script.error()));
  Transaction tx;
  tx.version = 2;  // relative locks (BIP-68) apply from version 2 on
  tx.lock_time = 0;
  // The script compares this sequence with the locktime it was built with, so kSwapLockTime has to
  // satisfy that number. The network also holds the refund back until each coin has reached that
  // age.
  for (const auto& c : coins) tx.inputs.push_back(TxIn{c.outpoint, {}, kSwapLockTime, {}});
  // An empty element selects the buyer's branch (OP_ELSE).
  return sign_contract_spend(std::move(tx), std::span(key.secret.data(), key.secret.size()), contract, coins, {{}},
                             *payout_script, fee_rate);
}

}  // namespace vorl::swap
