/*
 * Puts the prefix of the error's kind before its detail to form the text shown to the user.
 */
#include "vault/vorl_error.h"

namespace vorl {

std::string VorlError::text() const {
  switch (kind_) {
    case Kind::Crypto: return "🔒 Erreur Cryptographique : " + detail_;
    case Kind::Network: return "🧅 Erreur Réseau Tor : " + detail_;
    case Kind::Io: return "💾 Erreur Disque/Fichier : " + detail_;
    case Kind::Vault: return "🏦 Erreur Coffre-Fort : " + detail_;
    case Kind::Data: return "🧩 Erreur Données : " + detail_;
  }
  // Reached only when kind_ matches no enumerator.
  return detail_;
}

}  // namespace vorl
