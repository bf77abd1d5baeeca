// Spends built the way the wallet builds them, for the development node's tests: keys, the
// chain's outputs, a signed transfer of given coins, a lottery ticket.
#pragma once

#include <string>
#include <vector>

#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "devnet/chain.h"
#include "ledger/canonical_text.h"
#include "ledger/commitment.h"
#include "ledger/lattice_ring.h"
#include "ledger/ledger_list.h"
#include "ledger/spend.h"
#include "ledger/stealth.h"
#include "ledger/transfer_signature.h"

namespace vorl::test {

struct Keys {
  mlkem768::KeyPair kyber = mlkem768::keygen();
  dilithium3::KeyPair dilithium = dilithium3::keygen();
  std::string address = crypto::hex_encode(kyber.public_key);
  std::string dilithium_public = crypto::hex_encode(dilithium.public_key);
  std::span<const std::uint8_t> dilithium_secret() const {
    return {dilithium.secret_key.data(), dilithium.secret_key.size()};
  }
};

inline const Keys& alice() {
  static const Keys k;
  return k;
}
inline const Keys& bob() {
  static const Keys k;
  return k;
}

struct Coin {
  ledger::TransactionOutput output;
  std::uint64_t height = 0;
  std::uint64_t amount = 0;
};

// Every output of the chain with its block's height, in chain order.
inline std::vector<Coin> outputs_of(const devnet::Chain& chain) {
  std::vector<Coin> out;
  auto entries = ledger::parse_ledger(*chain.all_transactions());
  for (auto& e : *entries) {
    for (auto& o : e.transaction->outputs) out.push_back(Coin{o, e.height, 0});
  }
  return out;
}

// A signed spend of `coins` (owned by `from`) paying `amount` to `to`, the rest back as change.
// `type` and `fee` as given; the balancing follows the wallet's own rule.
inline ledger::Transaction spend(const Keys& from, const std::vector<Coin>& coins, std::uint64_t total,
                                 const std::string& to, std::uint64_t amount,
                                 ledger::TransactionType type = ledger::tx_type::Standard{}) {
  ledger::Transaction tx;
  tx.tx_type = type;
  tx.fee = ledger::kFee;
  tx.outputs.push_back(*ledger::make_stealth_output(to, amount, ledger::commit(amount, ledger::random_blinding())));
  std::uint64_t sum = 0;
  for (const auto& c : coins) sum += c.output.lattice_commitment.t_vector[0];
  const std::uint64_t change = total - amount - ledger::kFee;
  tx.outputs.push_back(
      *ledger::make_change_output(from.address, change, sum, tx.outputs[0].lattice_commitment.t_vector[0]));
  const std::string message = ledger::canonical_outputs_text(tx.outputs) + "1000";
  tx.dilithium_signature = *ledger::sign_transfer(message, from.dilithium_secret());
  for (const auto& c : coins) {
    auto rs = ledger::ring_sign(message, {}, from.dilithium_public, from.dilithium_secret(), c.output.kyber_capsule);
    tx.inputs.push_back(ledger::TransactionInput{rs.ring, rs.signature, c.output.lattice_commitment, c.height});
  }
  return tx;
}

// Re-signs `tx` (outputs changed by a test) as `from`, keeping its inputs' coins.
inline void resign(ledger::Transaction& tx, const Keys& from) {
  const std::string message = canonical_outputs_text(tx.outputs) + std::to_string(tx.fee);
  tx.dilithium_signature = *ledger::sign_transfer(message, from.dilithium_secret());
  for (auto& in : tx.inputs) {
    auto rs = ledger::ring_sign(message, {}, from.dilithium_public, from.dilithium_secret(), "capsule");
    in.pq_ring_inputs = rs.ring;
    rs.signature.key_image = in.pq_ring_signature.key_image;
    in.pq_ring_signature = rs.signature;
  }
}

// A lottery ticket for `target_block` paid with `coin` (worth `total`) by `from`, change back.
inline ledger::Transaction ticket(const Keys& from, const Coin& coin, std::uint64_t total, std::uint64_t target_block) {
  ledger::Transaction tx;
  tx.tx_type = ledger::tx_type::HTLCLottery{target_block, from.address};
  tx.fee = ledger::kFee;
  const std::uint64_t price = devnet::kTicketPrice;
  tx.outputs.push_back(ledger::TransactionOutput{devnet::kReserveAddress, crypto::hex_encode(crypto::random_vector(32)),
                                                 std::to_string(price),
                                                 ledger::commit(price, ledger::random_blinding())});
  tx.outputs.push_back(*ledger::make_change_output(from.address, total - price - ledger::kFee,
                                                   coin.output.lattice_commitment.t_vector[0],
                                                   tx.outputs[0].lattice_commitment.t_vector[0]));
  const std::string message = ledger::canonical_outputs_text(tx.outputs) + "1000";
  tx.dilithium_signature = *ledger::sign_transfer(message, from.dilithium_secret());
  auto rs = ledger::ring_sign(message, {}, from.dilithium_public, from.dilithium_secret(), coin.output.kyber_capsule,
                              ledger::KeyImageKind::Ticket);
  tx.inputs.push_back(ledger::TransactionInput{rs.ring, rs.signature, coin.output.lattice_commitment, coin.height});
  return tx;
}

}  // namespace vorl::test
