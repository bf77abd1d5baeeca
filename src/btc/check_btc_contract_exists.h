// `check_btc_contract_exists`: the Esplora address probe. Despite its argument's name, the value
// is an address: true when an Esplora base answers GET /address/VALUE with a 2xx status.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::btc {

// Gets the shared Tor client (its error unchanged), then asks the primary base, then the
// fallback, one request at a time through the proxy: true at the first 2xx status; a transport
// failure or another status moves on; false after both. The value is percent-encoded as one
// path segment, so it cannot reach another endpoint (a real address is unchanged). Fails with
// "Proxy error" when the proxy URL is refused, "HTTP client error" when no client can be made.
// The requests run on the blocking pool, each within the wallet's 120-second request limit and
// all under the wallet commands' limit ("Timeout API Bitcoin via Tor" past it; requests are cut
// to end before it, and the fallback is not asked once it is near).
[[nodiscard]] asio::awaitable<Result<bool>> check_btc_contract_exists(std::string htlc_hash);

}  // namespace vorl::btc
