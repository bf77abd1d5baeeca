/*
 * Pairs each PqError value with its French text and hands the table to the shared error code
 * through error_table.
 */
#include "ledger/pq_error.h"

namespace vorl::ledger {

namespace {
// Placeholders are filled in the order pq_error.h gives: for InsufficientFunds the needed amount
// comes first, the free one second, so rewording must keep that order.
constexpr ErrorText<PqError> kTexts[] = {
    {PqError::BadAddress, "Adresse invalide"},
    {PqError::CorruptKyberKey, "Clé Kyber corrompue"},
    {PqError::CipherFailed, "Erreur AES"},
    {PqError::BadOwnPublicKey, "❌ Clé publique Kyber du portefeuille invalide"},
    {PqError::BadDilithiumKey, "❌ Clé Dilithium invalide"},
    {PqError::CoinWithoutCommitment, "❌ Pièce sans engagement valide"},
    {PqError::DecoysUnavailable, "❌ Clés leurres indisponibles : rien n'a été envoyé ({})"},
    {PqError::DecoysUnreadable,
     "❌ Clés leurres illisibles : la réponse du nœud n'est pas une liste de clés, rien n'a été envoyé"},
    {PqError::InsufficientFunds,
     "❌ Fonds insuffisants ! Vous essayez d'envoyer {} VORL (frais inclus) mais vous n'avez que {} VORL libres."},
};
}  // namespace

ErrorTable<PqError> error_table(PqError) { return {"pq", kTexts}; }

}  // namespace vorl::ledger
