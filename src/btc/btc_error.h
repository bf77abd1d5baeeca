// The errors of the Bitcoin wallet and its contract spends, and the French text of each.
#pragma once

#include "base/error.h"

namespace vorl::btc {

enum class BtcError {
  BadSeed = 1,             // the master seed is not hex
  ServicesUnreachable,     // neither Esplora base synchronised (the balance's words)
  PaymentServicesUnreachable,  // the same, in the payment's words
  SyncTooLarge,            // the server announces more than a wallet has
  SyncTooLong,             // the synchronisation's deadline passed
  SyncCancelled,
  JobTimedOut,             // a wallet job's time limit passed (the queries' words)
  PaymentTimedOut,         // the same, in the payment's words; also a broadcast too late to begin
  JobCrashed,              // {}: the exception's text
  BadEsploraAnswer,
  EsploraStatus,           // {}: the status, {}: the start of the body
  CoinsShort,              // {}: sat available, {}: sat needed
  DustAmount,              // {}: the amount in sat
  SignFailure,             // the wallet's key did not sign an input
  BadAddress,
  BadHtlcAddress,
  BuilderFailed,           // {}: the builder's text
  HtlcBuilderFailed,       // {}: the builder's text
  HtlcSignFailure,
  InsufficientFunds,
  BroadcastRefused,        // {}: the server's refusal
  BroadcastLost,           // {}: lost_broadcast_text
  HtlcUnreachable,
  ProbeProxyError,         // the contract probe's client: the proxy was refused
  ProbeClientError,        // the contract probe's client: any other failure
  BadSellerKey,
  NoBitcoinInContract,
  NothingToRefund,
  ContractUnreachable,     // neither base answered with JSON about the contract
  RefundNotYet,            // {}: refund_wait_text
  ScriptMismatch,          // the rebuilt contract is not at the request's address
  ProxyBindFailed,         // a contract spend's client: the proxy was refused
  HttpFailed,              // a contract spend's client: any other failure
  RejectedByBitcoin,       // {}: the server's answer
  BroadcastNetworkError,   // no answer to a contract spend, and the transaction is unknown
};

[[nodiscard]] ErrorTable<BtcError> error_table(BtcError);
inline std::error_code make_error_code(BtcError e) { return error_code_of(e); }

}  // namespace vorl::btc

VORL_ERROR_ENUM(vorl::btc::BtcError);
