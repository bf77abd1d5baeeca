// The errors of both chains' sides of a swap and of the order book's records, and the French
// text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_SWAP_ERRORS(X)                                                      \
  X(BadBuyerKey, "Clé Alice invalide")                                           \
  X(BadSellerKey, "Clé Bob invalide")                                            \
  /* the secret is not hex */                                                    \
  X(BadSecret, "Secret invalide")                                                \
  /* the contract's outputs add up past 2^64 */                                  \
  X(BadEsploraAnswer, "Réponse Esplora invalide")                                \
  /* the contract's outputs cannot pay the fee above dust */                     \
  X(AmountTooSmallForFees, "Montant trop faible pour payer les frais !")         \
  X(SignFailure, "Échec signature")                                              \
  /* a refund asked by a wallet that is not the contract's buyer */              \
  X(NotTheBuyer, "Ce portefeuille n'est pas l'acheteur de ce swap.")             \
  /* the secret does not open the hash */                                        \
  X(FakeSecret, "❌ Le secret révélé par le DEX est un faux !")                  \
  /* no lock of the hash to spend (the refund's words) */                        \
  X(NoLock, "Impossible de trouver les fonds verrouillés !")                     \
  /* the same, in the claim's words */                                           \
  X(SellerNotLocked, "⏳ Le vendeur n'a pas encore verrouillé ses VORL !")       \
  /* the lock holds 1000 flames or less (the refund's words) */                  \
  X(LockTooSmall, "Montant trop faible pour payer les frais.")                   \
  /* the same, in the claim's words */                                           \
  X(ClaimTooSmall, "❌ Montant bloqué trop faible pour payer les frais réseau.") \
  /* {}: the member's name */                                                    \
  X(DuplicateField, "duplicate field `{}`")                                      \
  /* {}: the member's name */                                                    \
  X(MissingField, "missing field `{}`")

VORL_ERROR_KINDS(vorl::swap, SwapError, swap, VORL_SWAP_ERRORS);
