#include "devnet/validate.h"

#include <string>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include "crypto/blake3.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "ledger/canonical_text.h"
#include "ledger/commitment.h"
#include "ledger/lattice_ring.h"
#include "ledger/owned_output.h"

namespace vorl::devnet {

namespace {

// Bounds on the work one submission can ask for (the wallet's own use far below each).
constexpr std::size_t kMaxInputs = 256;
constexpr std::size_t kMaxOutputs = 16;
constexpr std::size_t kMaxRing = 128;

// True for an empty string too, so callers test the length of 64 as well. Uppercase digits are
// refused because key images and hashes are compared as text, where "AB" and "ab" would differ.
bool is_lower_hex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool well_formed_commitment(const ledger::LWECommitment& c) {
  if (c.t_vector.size() != 4) return false;
  for (auto v : c.t_vector) {
    if (v >= ledger::kQ) return false;
  }
  return true;
}

Status check_outputs(const LedgerState& state, const ledger::Transaction& tx, bool ticket) {
  if (tx.outputs.empty()) return fail("la transaction ne crée aucune sortie");
  if (tx.outputs.size() > kMaxOutputs) return fail("trop de sorties");
  std::unordered_set<std::string> keys;
  for (std::size_t i = 0; i < tx.outputs.size(); ++i) {
    const auto& out = tx.outputs[i];
    const std::string n = std::to_string(i);
    if (!well_formed_commitment(out.lattice_commitment))
      return fail("l'engagement de la sortie " + n + " n'a pas 4 valeurs inférieures à q");
    const std::string key = commitment_key(out.lattice_commitment);
    if (state.output(key) != nullptr || !keys.insert(key).second)
      return fail("l'engagement de la sortie " + n + " existe déjà sur la chaîne");
    if (ticket && i == 0) {
      if (out.stealth_address != kReserveAddress) return fail("un ticket doit payer \"LOTTERY_RESERVE\"");
      if (ledger::parse_flames(out.aes_vault) != kTicketPrice) return fail("un ticket coûte exactement 10 VORL");
    } else if (!out.stealth_address.starts_with("pq_vorl_")) {
      return fail("la sortie " + n + " n'est pas une sortie scellée (\"pq_vorl_\")");
    }
  }
  return {};
}

// The inputs' coins exist, may be spent by this kind of transaction and are spent only here.
Status check_coins(const LedgerState& state, const ledger::Transaction& tx, bool lock_spend) {
  if (tx.inputs.empty()) return fail("la transaction ne dépense aucune pièce");
  if (tx.inputs.size() > kMaxInputs) return fail("trop d'entrées");
  std::unordered_set<std::string> keys, images;
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    const auto& in = tx.inputs[i];
    const std::string n = std::to_string(i);
    const std::string& image = in.pq_ring_signature.key_image;
    if (image.empty()) return fail("l'entrée " + n + " n'a pas d'image de clé");
    if (state.key_image_used(image) || !images.insert(image).second)
      return fail("l'image de clé de l'entrée " + n + " a déjà été utilisée (double dépense)");
    const std::string key = commitment_key(in.commitment);
    const OutputInfo* coin = state.output(key);
    if (coin == nullptr) return fail("l'entrée " + n + " ne dépense aucune sortie de la chaîne");
    if (state.spent(key) || !keys.insert(key).second)
      return fail("la sortie dépensée par l'entrée " + n + " est déjà dépensée");
    if (coin->height == kUnmined)
      return fail("la sortie dépensée par l'entrée " + n + " n'est pas encore dans un bloc");
    if (lock_spend) {
      if (coin->kind != OutputKind::Lock) return fail("l'entrée ne dépense pas un verrou HTLC");
      continue;
    }
    if (coin->kind == OutputKind::Lock)
      return fail("un verrou HTLC ne se dépense que par un retrait ou un remboursement");
    if (coin->kind == OutputKind::Reserve) return fail("la réserve de la loterie ne se dépense pas");
    if (in.source_height != coin->height)
      return fail("l'entrée " + n + " annonce la hauteur " + std::to_string(in.source_height) +
                  " mais sa pièce est au bloc " + std::to_string(coin->height));
    if (coin->kind == OutputKind::Coinbase && state.height() - coin->height < kCoinbaseMaturity)
      return fail("la récompense de minage dépensée par l'entrée " + n + " n'est pas encore mûre (3 blocs)");
  }
  return {};
}

// The sender's Dilithium3 signed message carries exactly `message` and verifies under a key of
// one of the rings.
Status check_signature(const ledger::Transaction& tx, const std::string& message) {
  auto signed_message = crypto::hex_decode(tx.dilithium_signature);
  if (!signed_message) return fail("la signature Dilithium n'est pas de l'hexadécimal");
  if (signed_message->size() != dilithium3::kSignatureBytes + message.size() ||
      std::string_view(reinterpret_cast<const char*>(signed_message->data()) + dilithium3::kSignatureBytes,
                       message.size()) != message)
    return fail("la signature Dilithium ne porte pas le texte des sorties suivi des frais");
  std::unordered_set<std::string> tried;
  for (const auto& in : tx.inputs) {
    for (const auto& member : in.pq_ring_inputs) {
      if (!tried.insert(member).second) continue;
      auto key = crypto::hex_decode(member);
      if (!key || key->size() != dilithium3::kPublicKeyBytes) continue;
      if (dilithium3::open(*key, *signed_message)) return {};
    }
  }
  return fail("la signature Dilithium ne se vérifie sous aucune clé des anneaux");
}

Status check_rings(const ledger::Transaction& tx, const std::string& message, bool ticket) {
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    const auto& in = tx.inputs[i];
    const std::string n = std::to_string(i);
    if (in.pq_ring_inputs.empty() || in.pq_ring_inputs.size() > kMaxRing)
      return fail("l'anneau de l'entrée " + n + " est vide ou trop grand");
    const std::string& image = in.pq_ring_signature.key_image;
    if (ticket ? !image.starts_with("ticket_") : (image.size() != 64 || !is_lower_hex(image)))
      return fail("l'image de clé de l'entrée " + n + " est mal formée");
    if (!ledger::ring_verify(message, in.pq_ring_inputs, in.pq_ring_signature))
      return fail("la signature d'anneau de l'entrée " + n + " ne revient pas à c0");
  }
  return {};
}

Status check_balance(const ledger::Transaction& tx) {
  std::uint64_t spent = 0, made = ledger::enc(tx.fee);
  for (const auto& in : tx.inputs) {
    if (in.commitment.t_vector.empty()) return fail("une entrée a un engagement vide");
    spent = (spent + in.commitment.t_vector[0] % ledger::kQ) % ledger::kQ;
  }
  for (const auto& out : tx.outputs) made = (made + out.lattice_commitment.t_vector[0]) % ledger::kQ;
  if (spent != made) return fail("les engagements ne s'équilibrent pas avec les frais");
  return {};
}

Status check_transfer(const LedgerState& state, const ledger::Transaction& tx, bool ticket) {
  // The coins first: a transaction sent twice is told as a double spend.
  if (auto s = check_coins(state, tx, false); !s) return s;
  if (auto s = check_outputs(state, tx, ticket); !s) return s;
  const std::string message = ledger::canonical_outputs_text(tx.outputs) + std::to_string(tx.fee);
  if (auto s = check_signature(tx, message); !s) return s;
  if (auto s = check_rings(tx, message, ticket); !s) return s;
  if (!ticket || tx.outputs.size() > 1) return check_balance(tx);
  return {};
}

// The lock that the only input of a claim or refund spends.
Result<const SwapLock*> spent_lock(const LedgerState& state, const ledger::Transaction& tx) {
  if (tx.inputs.size() != 1) return fail("un retrait ou un remboursement dépense exactement un verrou");
  if (tx.outputs.size() != 1) return fail("un retrait ou un remboursement crée exactement une sortie");
  if (auto s = check_coins(state, tx, true); !s) return std::unexpected(s.error());
  if (auto s = check_outputs(state, tx, false); !s) return std::unexpected(s.error());
  const std::string key = commitment_key(tx.inputs[0].commitment);
  for (const auto& lock : state.locks()) {
    if (lock.output_key == key) return &lock;
  }
  return fail("l'entrée ne dépense pas un verrou HTLC");
}

}  // namespace

Status check_submission(const LedgerState& state, const ledger::Transaction& tx) {
  if (tx.fee != kFee) return fail("les frais doivent être de 1000 flammes");
  return std::visit(
      [&](const auto& type) -> Status {
        using T = std::decay_t<decltype(type)>;
        if constexpr (std::is_same_v<T, ledger::tx_type::Standard>) {
          return check_transfer(state, tx, false);
        } else if constexpr (std::is_same_v<T, ledger::tx_type::HTLCLock>) {
          if (type.hash.size() != 64 || !is_lower_hex(type.hash))
            return fail("le verrou doit nommer une empreinte de 64 chiffres hexadécimaux");
          if (type.timeout_block == 0) return fail("le délai du verrou doit être d'au moins un bloc");
          return check_transfer(state, tx, false);
        } else if constexpr (std::is_same_v<T, ledger::tx_type::HTLCLottery>) {
          if (type.target_block % kDrawSpacing != 0 || type.target_block <= state.height())
            return fail("le tirage visé (" + std::to_string(type.target_block) +
                        ") n'est pas un multiple de 10 au-delà de la hauteur " + std::to_string(state.height()));
          return check_transfer(state, tx, true);
        } else if constexpr (std::is_same_v<T, ledger::tx_type::HTLCClaim>) {
          auto lock = spent_lock(state, tx);
          if (!lock) return std::unexpected(lock.error());
          auto secret = crypto::hex_decode(type.secret);
          if (!secret) return fail("le secret n'est pas de l'hexadécimal");
          if (crypto::hex_encode(crypto::blake3(*secret)) != (*lock)->hash)
            return fail("le secret ne correspond pas à l'empreinte du verrou");
          return {};
        } else if constexpr (std::is_same_v<T, ledger::tx_type::HTLCRefund>) {
          auto lock = spent_lock(state, tx);
          if (!lock) return std::unexpected(lock.error());
          if (type.hash != (*lock)->hash) return fail("le remboursement ne nomme pas l'empreinte du verrou");
          const std::uint64_t height = (*lock)->height;
          const std::uint64_t timeout = (*lock)->timeout_block;
          const std::uint64_t due = timeout > kUnmined - height ? kUnmined : height + timeout;
          if (state.height() < due)
            return fail("remboursement trop tôt : le verrou du bloc " + std::to_string((*lock)->height) +
                        " ne se rembourse qu'à partir du bloc " + std::to_string(due) + " (hauteur actuelle " +
                        std::to_string(state.height()) + ")");
          return {};
        } else {
          return fail("ce type de transaction est réservé au nœud");
        }
      },
      tx.tx_type);
}

}  // namespace vorl::devnet
