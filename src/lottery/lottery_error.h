// The errors of the lottery commands, and the French text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_LOTTERY_ERRORS(X)                                    \
  /* the wallet's own Kyber768 secret key */                      \
  X(BadKyberKey, "Clé Kyber invalide")                            \
  /* {}: the price and fee in VORL, nine decimals */              \
  X(InsufficientFunds, "❌ Fonds insuffisants. Besoin : {} VORL") \
  /* the node's /info answer has no usable height */              \
  X(UnreadableInfo, "Erreur INFO")

VORL_ERROR_KINDS(vorl::lottery, LotteryError, lottery, VORL_LOTTERY_ERRORS);
