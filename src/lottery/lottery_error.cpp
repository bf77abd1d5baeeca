/*
 * Pairs each lottery error kind with its French text; the {} in the InsufficientFunds text takes
 * an amount in VORL.
 */
#include "lottery/lottery_error.h"

namespace vorl {

namespace {
constexpr ErrorText<LotteryError> kTexts[] = {
    {LotteryError::BadKyberKey, "Clé Kyber invalide"},
    {LotteryError::InsufficientFunds, "❌ Fonds insuffisants. Besoin : {} VORL"},
    {LotteryError::UnreadableInfo, "Erreur INFO"},
};
}  // namespace

ErrorTable<LotteryError> error_table(LotteryError) { return {"lottery", kTexts}; }

}  // namespace vorl
