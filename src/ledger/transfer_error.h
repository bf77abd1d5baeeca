// The errors of VORL transfers (sealing, signing, gathering coins, sending), and the French
// text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_TRANSFER_ERRORS(X)                                                                         \
  /* the recipient key is not hex */                                                                    \
  X(BadAddress, "Adresse invalide")                                                                     \
  /* the recipient key is not a Kyber768 public key; the sender's secret key, for send */               \
  X(CorruptKyberKey, "Clé Kyber corrompue")                                                             \
  /* AES-256-GCM failed while sealing */                                                                \
  X(CipherFailed, "Erreur AES")                                                                         \
  /* the wallet's own Kyber768 public key, for the change output */                                     \
  X(BadOwnPublicKey, "❌ Clé publique Kyber du portefeuille invalide")                                  \
  /* the wallet's Dilithium3 secret key */                                                              \
  X(BadDilithiumKey, "❌ Clé Dilithium invalide")                                                       \
  /* a coin whose t_vector is empty */                                                                  \
  X(CoinWithoutCommitment, "❌ Pièce sans engagement valide")                                           \
  /* {}: the exchange's text */                                                                         \
  X(DecoysUnavailable, "❌ Clés leurres indisponibles : rien n'a été envoyé ({})")                      \
  /* the node's decoy list is not a list of keys */                                                     \
  X(DecoysUnreadable,                                                                                   \
    "❌ Clés leurres illisibles : la réponse du nœud n'est pas une liste de clés, rien n'a été envoyé") \
  /* {}: needed, {}: free, both in VORL (shortest_decimal) */                                           \
  X(InsufficientFunds,                                                                                  \
    "❌ Fonds insuffisants ! Vous essayez d'envoyer {} VORL (frais inclus) mais vous n'avez que {} VORL libres.")

VORL_ERROR_KINDS(vorl::ledger, TransferError, transfer, VORL_TRANSFER_ERRORS);
