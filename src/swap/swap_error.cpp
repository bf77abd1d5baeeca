/*
 * Gives the kinds of SwapError their user-facing texts and publishes them as one table under the
 * name "swap".
 */
#include "swap/swap_error.h"

namespace vorl::swap {

namespace {
// Kinds, order and wording repeat VORL_SWAP_ERRORS in the header, so a change to either list has
// to be made in both. The last two texts keep a `{}` for the member's name.
constexpr ErrorText<SwapError> kTexts[] = {
    {SwapError::BadBuyerKey, "Clé Alice invalide"},
    {SwapError::BadSellerKey, "Clé Bob invalide"},
    {SwapError::BadSecret, "Secret invalide"},
    {SwapError::BadEsploraAnswer, "Réponse Esplora invalide"},
    {SwapError::AmountTooSmallForFees, "Montant trop faible pour payer les frais !"},
    {SwapError::SignFailure, "Échec signature"},
    {SwapError::NotTheBuyer, "Ce portefeuille n'est pas l'acheteur de ce swap."},
    {SwapError::FakeSecret, "❌ Le secret révélé par le DEX est un faux !"},
    {SwapError::NoLock, "Impossible de trouver les fonds verrouillés !"},
    {SwapError::SellerNotLocked, "⏳ Le vendeur n'a pas encore verrouillé ses VORL !"},
    {SwapError::LockTooSmall, "Montant trop faible pour payer les frais."},
    {SwapError::ClaimTooSmall, "❌ Montant bloqué trop faible pour payer les frais réseau."},
    {SwapError::DuplicateField, "duplicate field `{}`"},
    {SwapError::MissingField, "missing field `{}`"},
};
}  // namespace

// The argument's value is ignored: its type alone selects this overload.
ErrorTable<SwapError> error_table(SwapError) { return {"swap", kTexts}; }

}  // namespace vorl::swap
