/*
 * Pairs each network error kind with its French text. TransferFailed and SocksRefused are a bare
 * {}, so their whole message comes from the caller: curl's explanation for one, socks5_reply_text
 * for the other.
 */
#include "net/net_error.h"

namespace vorl::net {

namespace {
constexpr ErrorText<NetError> kTexts[] = {
    {NetError::ClientUnavailable, "Client HTTP indisponible"},
    {NetError::UnsupportedMethod, "Méthode HTTP non prise en charge"},
    {NetError::ResponseTooLong, "Réponse trop longue"},
    {NetError::BadProxy, "Proxy invalide"},
    {NetError::TransferFailed, "{}"},
    {NetError::BadSocksHost, "nom d'hôte invalide pour SOCKS5"},
    {NetError::SocksIsolationRefused, "le proxy SOCKS5 refuse l'authentification d'isolement"},
    {NetError::SocksNoAuthRefused, "le proxy SOCKS5 refuse la connexion sans authentification"},
    {NetError::BadSocksReply, "réponse SOCKS5 invalide"},
    {NetError::SocksRefused, "{}"},
    {NetError::NameNotFound, "nom introuvable"},
};
}  // namespace

// The argument's value is ignored; its type alone selects this overload.
ErrorTable<NetError> error_table(NetError) { return {"net", kTexts}; }

}  // namespace vorl::net
