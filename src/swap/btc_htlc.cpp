#include "swap/btc_htlc.h"

#include "bitcoin/address.h"
#include "bitcoin/script.h"
#include "bitcoin/sighash.h"
#include "bitcoin/wallet_key.h"
#include "crypto/hex.h"

namespace vorl::swap {

using namespace vorl::bitcoin;

std::vector<std::uint8_t> htlc_script(const PublicKey& buyer, const PublicKey& seller, const Hash256& secret_hash,
                                      std::uint32_t locktime) {
  ScriptBuilder b;
  b.op(OP_IF).op(OP_SHA256).push(secret_hash).op(OP_EQUALVERIFY).push(seller.serialize());
  b.op(OP_ELSE).number(locktime).op(OP_CHECKSEQUENCEVERIFY).op(OP_DROP).push(buyer.serialize());
  b.op(OP_ENDIF).op(OP_CHECKSIG);
  return b.take();
}

Result<HtlcContract> htlc_contract_from_hex(std::string_view buyer_pubkey_hex, std::string_view seller_pubkey_hex,
                                            std::string_view secret_hex, std::uint32_t locktime) {
  auto buyer = parse_public_key_hex(buyer_pubkey_hex);
  if (!buyer) return fail("Clé Alice invalide");
  auto seller = parse_public_key_hex(seller_pubkey_hex);
  if (!seller) return fail("Clé Bob invalide");
  auto secret = hex_decode(secret_hex);
  if (!secret) return fail("Secret invalide");
  SecureBytes preimage(std::move(*secret));
  const Hash256 hash = sha256(std::span<const std::uint8_t>(preimage.data(), preimage.size()));
  auto script = htlc_script(*buyer, *seller, hash, locktime);
  auto address = p2wsh_address(script);
  return HtlcContract{std::move(script), std::move(address), *seller, std::move(preimage)};
}

Result<std::string> create_btc_htlc(std::string_view buyer_pubkey_hex, std::string_view seller_pubkey_hex,
                                    std::string_view secret_hex, std::uint32_t locktime) {
  auto contract = htlc_contract_from_hex(buyer_pubkey_hex, seller_pubkey_hex, secret_hex, locktime);
  if (!contract) return fail(std::move(contract.error()));
  return std::move(contract->address);
}

Result<Transaction> build_htlc_claim(std::span<const std::uint8_t> master_seed, const HtlcContract& contract,
                                     const OutPoint& funding, std::uint64_t value) {
  if (value <= kHtlcClaimFeeSats) return fail("Montant trop faible pour payer les frais !");
  auto payout = p2wpkh_address(contract.seller);
  if (!payout) return fail("Clé Bob invalide");
  auto payout_script = script_pubkey_of(*payout);
  if (!payout_script) return fail("Clé Bob invalide");
  auto key = wallet_key_from_seed(master_seed);
  if (!key) return fail(std::move(key.error()));

  Transaction tx;
  tx.version = 2;
  tx.lock_time = 0;
  tx.inputs.push_back(TxIn{funding, {}, kSequenceFinal, {}});
  tx.outputs.push_back(TxOut{value - kHtlcClaimFeeSats, std::move(*payout_script)});

  auto digest = bip143_sighash(tx, 0, contract.script, value, SIGHASH_ALL);
  if (!digest) return fail(std::move(digest.error()));
  auto signature = sign_der(std::span(key->secret.data(), key->secret.size()), *digest);
  if (!signature) return fail(std::move(signature.error()));
  signature->push_back(static_cast<std::uint8_t>(SIGHASH_ALL));

  auto& witness = tx.inputs[0].witness;
  witness.push_back(std::move(*signature));
  witness.emplace_back(contract.secret.begin(), contract.secret.end());
  witness.push_back({0x01});  // selects the seller's branch (OP_IF)
  witness.push_back(contract.script);
  return tx;
}

}  // namespace vorl::swap
