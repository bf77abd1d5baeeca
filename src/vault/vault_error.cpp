/*
 * Supplies the text shown for each vault error kind, through a table that generic error code
 * obtains by passing a value of the enumeration.
 */
#include "vault/vault_error.h"

namespace vorl::vault {

namespace {
// A "{}" takes the detail given to fail(): MissingField with "mnemonic" reads "missing field
// `mnemonic`".
constexpr ErrorText<VaultError> kTexts[] = {
    {VaultError::SealFailed, "🔒 Erreur Cryptographique : Échec du chiffrement AES-256-GCM"},
    {VaultError::FileError, "💾 Erreur Disque/Fichier : {}"},
    {VaultError::Corrupt, "🏦 Erreur Coffre-Fort : Fichier corrompu ou incomplet."},
    {VaultError::WrongPassword, "🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré."},
    {VaultError::NotUtf8, "🔒 Erreur Cryptographique : Erreur de décodage UTF-8 post-déchiffrement."},
    {VaultError::BadRecord, "🧩 Erreur Données : {}"},
    {VaultError::CannotDelete, "⚠️ Impossible de supprimer le coffre."},
    {VaultError::NoDataFolder, "Impossible de trouver le dossier AppData/Local"},
    {VaultError::CannotCreateFolder, "Impossible de créer le dossier du wallet"},
    {VaultError::BadPhrase, "Phrase invalide"},
    {VaultError::BadSeed, "Graine BIP-39 invalide"},
    {VaultError::MissingField, "missing field `{}`"},
};
}  // namespace

// The argument has no name because only its type counts, to select this overload.
ErrorTable<VaultError> error_table(VaultError) { return {"vault", kTexts}; }

}  // namespace vorl::vault
