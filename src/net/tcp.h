// Small TCP helpers over the shared runtime.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "base/result.h"
#include "net/net_error.h"

namespace vorl::net {

// A French text for `ec`, what the error lines and error texts quote: "fin de flux inattendue",
// "connexion refusée", "délai dépassé", … for the errors a stream meets, "erreur système n° N"
// for any other. Never the system's own text, which would sit raw inside a French message.
[[nodiscard]] std::string error_text(const std::error_code& ec);

// `ec` as an error: its own kind, error_text's words.
[[nodiscard]] Error stream_error(const std::error_code& ec);

// Resolves `host` (a name or a numeric address) and connects to the first address of
// `port` that accepts. Returns the connected socket, or the last error (stream_error; or
// NetError::NameNotFound when the name resolves to nothing). No time bound: the
// caller bounds it.
[[nodiscard]] asio::awaitable<Result<asio::ip::tcp::socket>> tcp_connect(std::string host, std::uint16_t port);

// Reads exactly buffer.size() bytes. Returns an error (end of stream included) as the
// system's error code; never throws.
[[nodiscard]] asio::awaitable<std::error_code> read_exact(asio::ip::tcp::socket& s, asio::mutable_buffer buffer);

// Writes all of `buffer`. Returns the error, if any; never throws.
[[nodiscard]] asio::awaitable<std::error_code> write_all(asio::ip::tcp::socket& s, asio::const_buffer buffer);

}  // namespace vorl::net
