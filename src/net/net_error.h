// The errors of the network clients (HTTP through libcurl, SOCKS5, TCP), and the French text
// of each. A stream's own failure carries its std::error_code as kind, with error_text's words.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_NET_ERRORS(X)                                                           \
  /* libcurl could not make its handles */                                           \
  X(ClientUnavailable, "Client HTTP indisponible")                                   \
  X(UnsupportedMethod, "Méthode HTTP non prise en charge")                           \
  /* longer than HttpOptions::max_body */                                            \
  X(ResponseTooLong, "Réponse trop longue")                                          \
  /* not a socks5h://[USER:PASS@]HOST:PORT URL */                                    \
  X(BadProxy, "Proxy invalide")                                                      \
  /* {}: libcurl's own explanation */                                                \
  X(TransferFailed, "{}")                                                            \
  /* empty or longer than 255 bytes */                                               \
  X(BadSocksHost, "nom d'hôte invalide pour SOCKS5")                                 \
  X(SocksIsolationRefused, "le proxy SOCKS5 refuse l'authentification d'isolement")  \
  X(SocksNoAuthRefused, "le proxy SOCKS5 refuse la connexion sans authentification") \
  X(BadSocksReply, "réponse SOCKS5 invalide")                                        \
  /* {}: socks5_reply_text of the proxy's code */                                    \
  X(SocksRefused, "{}")                                                              \
  /* the name resolved to no address */                                              \
  X(NameNotFound, "nom introuvable")

VORL_ERROR_KINDS(vorl::net, NetError, net, VORL_NET_ERRORS);
