// The errors of starting and driving the wallet's own tor (its folder, its process, its control
// port), and the French text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_TOR_ERRORS(X)                                                                                     \
  /* every bootstrap attempt failed (get_tor_client) */                                                        \
  X(StartFailed, "Impossible de démarrer Tor après 3 tentatives")                                              \
  /* the same, as the failed status's reason; {}: the last attempt's reason */                                 \
  X(StartFailedBecause, "Impossible de démarrer Tor après 3 tentatives : {}")                                  \
  /* neither XDG_CACHE_HOME nor HOME names a folder */                                                         \
  X(NoHomeFolder, "dossier personnel introuvable (HOME)")                                                      \
  /* {}: the folder, {}: the system's text */                                                                  \
  X(CannotCreateFolder, "impossible de créer {} : {}")                                                         \
  /* {}: the torrc's path */                                                                                   \
  X(CannotWriteTorrc, "impossible d'écrire {}")                                                                \
  /* {}: the system's text */                                                                                  \
  X(ForkFailed, "fork : {}")                                                                                   \
  /* {}: how it ended ("code 1", "signal 9", …) */                                                             \
  X(TorExited, "tor s'est arrêté ({})")                                                                        \
  /* {}: the stall limit in seconds; tor never wrote its control port */                                       \
  X(StalledWithoutControlPort, "aucune progression du démarrage de Tor depuis {} s (port de contrôle absent)") \
  /* {}: the stall limit in seconds, {}: the last progress in % */                                             \
  X(Stalled, "aucune progression du démarrage de Tor depuis {} s ({} %)")                                      \
  /* the control port's cookie file is not 32 bytes */                                                         \
  X(CookieUnreadable, "cookie du port de contrôle illisible")                                                  \
  /* {}: tor's refusal */                                                                                      \
  X(AuthenticationRefused, "authentification refusée par tor : {}")                                            \
  /* a reply line shorter than its status code */                                                              \
  X(UnreadableControlReply, "réponse illisible du port de contrôle")                                           \
  /* {}: tor's status code, {}: the first line of its reply */                                                 \
  X(ControlCommandRefused, "{} {}")                                                                            \
  /* {}: the key asked */                                                                                      \
  X(UnexpectedGetinfoReply, "GETINFO {} : réponse inattendue")                                                 \
  /* {}: tor's answer */                                                                                       \
  X(UnreadableBootstrapPhase, "phase de démarrage illisible : {}")                                             \
  /* {}: the control port's error */                                                                           \
  X(ControlPortFailed, "port de contrôle : {}")                                                                \
  /* {}: the progress in %, {}: tor's warning (or summary) */                                                  \
  X(BootstrapFailed, "Tor signale une erreur de démarrage à {} % : {}")                                        \
  /* the same, {}: tor's reason */                                                                             \
  X(BootstrapFailedBecause, "Tor signale une erreur de démarrage à {} % : {} ({})")                            \
  /* {}: the control port's error */                                                                           \
  X(SocksPortFailed, "port SOCKS de tor : {}")                                                                 \
  /* {}: tor's answer */                                                                                       \
  X(UnreadableSocksPort, "port SOCKS de tor illisible : {}")

VORL_ERROR_KINDS(vorl::tor, TorError, tor, VORL_TOR_ERRORS);
