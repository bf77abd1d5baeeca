// The errors of the miner launcher, and the French text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_LAUNCHER_ERRORS(X)            \
  /* {}: the system's text */              \
  X(WriteFailed, "Erreur d'écriture : {}") \
  /* the VORL address is not hex */        \
  X(BadAddress, "Adresse invalide : une adresse VORL ne contient que des chiffres hexadécimaux")

VORL_ERROR_KINDS(vorl::launcher, LauncherError, launcher, VORL_LAUNCHER_ERRORS);
