/*
 * Supplies the French text shown for each Bitcoin error kind, as a constant table handed out by
 * error_table.
 */
#include "bitcoin/bitcoin_error.h"

namespace vorl::bitcoin {

namespace {
// Holds the same kinds and texts, in the same order, as VORL_BITCOIN_ERRORS in the header; keep
// the two in step.
constexpr ErrorText<BitcoinError> kTexts[] = {
    {BitcoinError::UncompressedKey, "Clé non compressée"},
    {BitcoinError::BadAddress, "Adresse invalide"},
    {BitcoinError::BadSeed, "Seed invalide"},
    {BitcoinError::BadDerivation, "Dérivation invalide"},
    {BitcoinError::BadPublicKey, "Clé publique invalide"},
    {BitcoinError::BadPath, "Chemin invalide"},
    {BitcoinError::BadExtendedKey, "Clé étendue invalide"},
    {BitcoinError::BadEntropy, "Entropie invalide"},
    {BitcoinError::BadPhrase, "Phrase invalide"},
    {BitcoinError::Pbkdf2Failed, "Erreur PBKDF2"},
    {BitcoinError::BadSecretKey, "Clé privée invalide"},
    {BitcoinError::BadInputIndex, "Index d'entrée invalide"},
    {BitcoinError::BadTransaction, "Transaction invalide"},
    {BitcoinError::BadTxid, "Identifiant de transaction invalide"},
};
}  // namespace

// The unnamed argument serves only to pick the overload by its type; its value is not read.
ErrorTable<BitcoinError> error_table(BitcoinError) { return {"bitcoin", kTexts}; }

}  // namespace vorl::bitcoin
