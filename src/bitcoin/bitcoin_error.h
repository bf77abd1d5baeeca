// The errors of the Bitcoin primitives (keys, addresses, BIP-32, BIP-39, transactions), and the
// French text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_BITCOIN_ERRORS(X)                \
  X(UncompressedKey, "Clé non compressée")    \
  X(BadAddress, "Adresse invalide")           \
  /* a BIP-32 master seed */                  \
  X(BadSeed, "Seed invalide")                 \
  X(BadDerivation, "Dérivation invalide")     \
  X(BadPublicKey, "Clé publique invalide")    \
  X(BadPath, "Chemin invalide")               \
  X(BadExtendedKey, "Clé étendue invalide")   \
  X(BadEntropy, "Entropie invalide")          \
  X(BadPhrase, "Phrase invalide")             \
  X(Pbkdf2Failed, "Erreur PBKDF2")            \
  X(BadSecretKey, "Clé privée invalide")      \
  X(BadInputIndex, "Index d'entrée invalide") \
  X(BadTransaction, "Transaction invalide")   \
  X(BadTxid, "Identifiant de transaction invalide")

VORL_ERROR_KINDS(vorl::bitcoin, BitcoinError, bitcoin, VORL_BITCOIN_ERRORS);
