// The errors of the network clients (HTTP through libcurl, SOCKS5, TCP), and the French text
// of each. A stream's own failure carries its std::error_code as kind, with error_text's words.
#pragma once

#include "base/error.h"

namespace vorl::net {

enum class NetError {
  ClientUnavailable = 1,   // libcurl could not make its handles
  UnsupportedMethod,
  ResponseTooLong,         // longer than HttpOptions::max_body
  BadProxy,                // not a socks5h://[USER:PASS@]HOST:PORT URL
  TransferFailed,          // {}: libcurl's own explanation
  BadSocksHost,            // empty or longer than 255 bytes
  SocksIsolationRefused,
  SocksNoAuthRefused,
  BadSocksReply,
  SocksRefused,            // {}: socks5_reply_text of the proxy's code
  NameNotFound,            // the name resolved to no address
};

[[nodiscard]] ErrorTable<NetError> error_table(NetError);
inline std::error_code make_error_code(NetError e) { return error_code_of(e); }

}  // namespace vorl::net

VORL_ERROR_ENUM(vorl::net::NetError);
