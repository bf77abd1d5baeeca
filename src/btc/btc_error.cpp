/*
 * Pairs each BtcError kind with its user text and returns these pairs, under the name "btc", as
 * the table for that error type.
 */
#include "btc/btc_error.h"

namespace vorl::btc {

namespace {
// The rows repeat VORL_BTC_ERRORS in btc_error.h, in the same order and with the same words, so a
// kind added, removed or reworded there needs the same change here. Each {} stands for one
// argument, in order: EsploraStatus with 404 and "Not found" reads "réponse HTTP 404 : Not found".
// Changing the number or order of the {} in a row therefore affects the code that supplies its
// arguments. A row that is only {} shows a text composed elsewhere, such as the one from
// lost_broadcast_text.
constexpr ErrorText<BtcError> kTexts[] = {
    {BtcError::BadSeed, "Erreur Seed"},
    {BtcError::ServicesUnreachable, "❌ Services cachés Bitcoin injoignables."},
    {BtcError::PaymentServicesUnreachable, "❌ Services cachés BTC injoignables."},
    {BtcError::SyncTooLarge,
     "❌ Synchronisation Bitcoin interrompue : le serveur annonce plus d'adresses, de pages ou de transactions qu'un "
     "portefeuille n'en a."},
    {BtcError::SyncTooLong, "❌ Synchronisation Bitcoin interrompue : délai dépassé."},
    {BtcError::SyncCancelled, "❌ Synchronisation Bitcoin annulée."},
    {BtcError::JobTimedOut, "Timeout API Bitcoin via Tor"},
    {BtcError::PaymentTimedOut, "Timeout Tor"},
    {BtcError::JobCrashed, "Thread crash: {}"},
    {BtcError::BadEsploraAnswer, "Réponse Esplora invalide"},
    {BtcError::EsploraStatus, "réponse HTTP {} : {}"},
    {BtcError::CoinsShort, "Fonds insuffisants : {} sat disponibles, {} sat nécessaires"},
    {BtcError::DustAmount, "Montant sous le seuil de poussière : {} sat"},
    {BtcError::SignFailure, "Échec signature"},
    {BtcError::BadAddress, "Adresse invalide"},
    {BtcError::BadHtlcAddress, "Adresse HTLC invalide"},
    {BtcError::BuilderFailed, "Erreur Builder: {}"},
    {BtcError::HtlcBuilderFailed, "Erreur TX Builder: {}"},
    {BtcError::HtlcSignFailure, "❌ La bibliothèque du portefeuille n'a pas pu signer la transaction."},
    {BtcError::InsufficientFunds, "Fonds insuffisants !"},
    {BtcError::BroadcastRefused, "Erreur Broadcast: {}"},
    {BtcError::BroadcastLost, "{}"},
    {BtcError::HtlcUnreachable,
     "❌ Impossible d'atteindre l'adresse HTLC sur le réseau Bitcoin. Vérifiez la connexion ou réessayez."},
    {BtcError::ProbeProxyError, "Proxy error"},
    {BtcError::ProbeClientError, "HTTP client error"},
    {BtcError::BadSellerKey, "Clé Bob invalide"},
    {BtcError::NoBitcoinInContract, "❌ Aucun Bitcoin trouvé dans le contrat !"},
    {BtcError::NothingToRefund, "Aucun BTC à rembourser sur ce contrat."},
    {BtcError::ContractUnreachable,
     "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !"},
    {BtcError::RefundNotYet, "{}"},
    {BtcError::ScriptMismatch, "Erreur critique: Script reconstruit invalide."},
    {BtcError::ProxyBindFailed, "Impossible de lier le proxy"},
    {BtcError::HttpFailed, "Erreur HTTP"},
    {BtcError::RejectedByBitcoin, "Rejeté par Bitcoin : {}"},
    {BtcError::BroadcastNetworkError, "Erreur réseau (Broadcast via Tor)"},
};
}  // namespace

// The argument's value is not used; its type selects this overload, so any kind gets the whole
// table. kTexts has static storage and outlives the call.
ErrorTable<BtcError> error_table(BtcError) { return {"btc", kTexts}; }

}  // namespace vorl::btc
