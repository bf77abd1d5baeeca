// The errors of the Bitcoin wallet and its contract spends, and the French text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_BTC_ERRORS(X)                                                                                            \
  /* the master seed is not hex */                                                                                    \
  X(BadSeed, "Erreur Seed")                                                                                           \
  /* neither Esplora base synchronised (the balance's words) */                                                       \
  X(ServicesUnreachable, "❌ Services cachés Bitcoin injoignables.")                                                  \
  /* the same, in the payment's words */                                                                              \
  X(PaymentServicesUnreachable, "❌ Services cachés BTC injoignables.")                                               \
  /* the server announces more than a wallet has */                                                                   \
  X(SyncTooLarge,                                                                                                     \
    "❌ Synchronisation Bitcoin interrompue : le serveur annonce plus d'adresses, de pages ou de transactions qu'un " \
    "portefeuille n'en a.")                                                                                           \
  /* the synchronisation's deadline passed */                                                                         \
  X(SyncTooLong, "❌ Synchronisation Bitcoin interrompue : délai dépassé.")                                           \
  X(SyncCancelled, "❌ Synchronisation Bitcoin annulée.")                                                             \
  /* a wallet job's time limit passed (the queries' words) */                                                         \
  X(JobTimedOut, "Timeout API Bitcoin via Tor")                                                                       \
  /* the same, in the payment's words; also a broadcast too late to begin */                                          \
  X(PaymentTimedOut, "Timeout Tor")                                                                                   \
  /* {}: the exception's text */                                                                                      \
  X(JobCrashed, "Thread crash: {}")                                                                                   \
  X(BadEsploraAnswer, "Réponse Esplora invalide")                                                                     \
  /* {}: the status, {}: the start of the body */                                                                     \
  X(EsploraStatus, "réponse HTTP {} : {}")                                                                            \
  /* {}: sat available, {}: sat needed */                                                                             \
  X(CoinsShort, "Fonds insuffisants : {} sat disponibles, {} sat nécessaires")                                        \
  /* {}: the amount in sat */                                                                                         \
  X(DustAmount, "Montant sous le seuil de poussière : {} sat")                                                        \
  /* the wallet's key did not sign an input */                                                                        \
  X(SignFailure, "Échec signature")                                                                                   \
  X(BadAddress, "Adresse invalide")                                                                                   \
  X(BadHtlcAddress, "Adresse HTLC invalide")                                                                          \
  /* {}: the builder's text */                                                                                        \
  X(BuilderFailed, "Erreur Builder: {}")                                                                              \
  /* {}: the builder's text */                                                                                        \
  X(HtlcBuilderFailed, "Erreur TX Builder: {}")                                                                       \
  X(HtlcSignFailure, "❌ La bibliothèque du portefeuille n'a pas pu signer la transaction.")                          \
  X(InsufficientFunds, "Fonds insuffisants !")                                                                        \
  /* {}: the server's refusal */                                                                                      \
  X(BroadcastRefused, "Erreur Broadcast: {}")                                                                         \
  /* {}: lost_broadcast_text */                                                                                       \
  X(BroadcastLost, "{}")                                                                                              \
  X(HtlcUnreachable,                                                                                                  \
    "❌ Impossible d'atteindre l'adresse HTLC sur le réseau Bitcoin. Vérifiez la connexion ou réessayez.")            \
  /* the contract probe's client: the proxy was refused */                                                            \
  X(ProbeProxyError, "Proxy error")                                                                                   \
  /* the contract probe's client: any other failure */                                                                \
  X(ProbeClientError, "HTTP client error")                                                                            \
  X(BadSellerKey, "Clé Bob invalide")                                                                                 \
  X(NoBitcoinInContract, "❌ Aucun Bitcoin trouvé dans le contrat !")                                                 \
  X(NothingToRefund, "Aucun BTC à rembourser sur ce contrat.")                                                        \
  /* neither base answered with JSON about the contract */                                                            \
  X(ContractUnreachable,                                                                                              \
    "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !")         \
  /* {}: refund_wait_text */                                                                                          \
  X(RefundNotYet, "{}")                                                                                               \
  /* the rebuilt contract is not at the request's address */                                                          \
  X(ScriptMismatch, "Erreur critique: Script reconstruit invalide.")                                                  \
  /* a contract spend's client: the proxy was refused */                                                              \
  X(ProxyBindFailed, "Impossible de lier le proxy")                                                                   \
  /* a contract spend's client: any other failure */                                                                  \
  X(HttpFailed, "Erreur HTTP")                                                                                        \
  /* {}: the server's answer */                                                                                       \
  X(RejectedByBitcoin, "Rejeté par Bitcoin : {}")                                                                     \
  /* no answer to a contract spend, and the transaction is unknown */                                                 \
  X(BroadcastNetworkError, "Erreur réseau (Broadcast via Tor)")

VORL_ERROR_KINDS(vorl::btc, BtcError, btc, VORL_BTC_ERRORS);
