/*
 * Supplies the launcher's error texts under the name "launcher". error_table's argument selects
 * the overload by its type; its value is ignored.
 */
#include "launcher/launcher_error.h"

namespace vorl::launcher {

namespace {
constexpr ErrorText<LauncherError> kTexts[] = {
    {LauncherError::WriteFailed, "Erreur d'écriture : {}"},
    {LauncherError::BadAddress, "Adresse invalide : une adresse VORL ne contient que des chiffres hexadécimaux"},
};
}  // namespace

ErrorTable<LauncherError> error_table(LauncherError) { return {"launcher", kTexts}; }

}  // namespace vorl::launcher
