// The Tor client backend that is an existing SOCKS5 proxy (a running Tor's SocksPort, or a
// stand-in in tests and the offline development build). Bootstrapping it is immediate.
#pragma once

#include <cstdint>
#include <string>

#include "tor/tor_client.h"

namespace vorl::tor {

// Returns a client that opens every stream as a SOCKS5 CONNECT through `host`:`port`. Never
// fails and does not contact the proxy until a stream is opened.
[[nodiscard]] TorHandle make_socks_tor_client(std::string host, std::uint16_t port);

}  // namespace vorl::tor
