/*
 * Opens TCP connections and moves bytes over them, in coroutines that report failures as values.
 * tcp_connect resolves the host, tries its addresses in turn and hands over the socket; read_exact
 * and write_all then work on such a socket by reference and give back the bare error code. A
 * caller that needs words passes the code to stream_error, which joins it with the French text
 * chosen by error_text.
 */
#include "net/tcp.h"
#include "net/net_error.h"

#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace vorl::net {

using asio::ip::tcp;
// With this token an awaited operation yields its error code as the first tuple element instead of
// throwing it, hence the explicit test or return of the code after each operation below.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

std::string error_text(const std::error_code& ec) {
  // The texts end up inside French messages shown to the user: the system's own (English,
  // or in whatever language the system is set to) never appear there.
  if (ec == asio::error::eof) return "fin de flux inattendue";
  if (ec == asio::error::operation_aborted) return "opération annulée";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) return "nom introuvable";
  struct Known {
    std::errc code;
    const char* text;
  };
  static constexpr Known kKnown[] = {
      {std::errc::connection_refused, "connexion refusée"},
      {std::errc::connection_reset, "connexion réinitialisée par l'autre côté"},
      {std::errc::connection_aborted, "connexion interrompue"},
      {std::errc::broken_pipe, "connexion rompue"},
      {std::errc::not_connected, "pas de connexion"},
      {std::errc::timed_out, "délai dépassé"},
      {std::errc::host_unreachable, "hôte injoignable"},
      {std::errc::network_unreachable, "réseau injoignable"},
      {std::errc::network_down, "réseau indisponible"},
      {std::errc::address_in_use, "adresse déjà utilisée"},
      {std::errc::address_not_available, "adresse indisponible"},
      {std::errc::permission_denied, "accès refusé"},
      {std::errc::no_such_file_or_directory, "service absent (socket introuvable)"},
      {std::errc::too_many_files_open, "trop de fichiers ouverts"},
      {std::errc::too_many_files_open_in_system, "trop de fichiers ouverts"},
      {std::errc::not_enough_memory, "mémoire insuffisante"},
      {std::errc::no_buffer_space, "mémoire insuffisante"},
      {std::errc::invalid_argument, "argument invalide"},
      {std::errc::bad_file_descriptor, "connexion fermée"},
  };
  // Asio's system errors have a category of their own that maps to no std::errc: compared by
  // number, as all three categories carry errno values.
  const bool errno_valued = ec.category() == asio::system_category() || ec.category() == std::system_category() ||
                            ec.category() == std::generic_category();
  // The first match wins. Comparing with k.code goes through the standard library's error
  // conditions; the comparison by number is limited to errno-valued categories, because the same
  // number in another category means a different error.
  for (const Known& k : kKnown)
    if (ec == k.code || (errno_valued && ec.value() == static_cast<int>(k.code))) return k.text;
  return "erreur système n° " + std::to_string(ec.value());
}

Error stream_error(const std::error_code& ec) { return Error(ec, error_text(ec)); }

// `host` is taken by value so that the coroutine frame owns it while the resolver is awaited.
asio::awaitable<Result<tcp::socket>> tcp_connect(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), use_tuple);
  if (rec) co_return fail(stream_error(rec));
  if (endpoints.empty()) co_return fail(NetError::NameNotFound);
  tcp::socket socket(ex);
  auto [cec, ep] = co_await asio::async_connect(socket, endpoints, use_tuple);
  (void)ep;
  if (cec) co_return fail(stream_error(cec));
  std::error_code ignored;
  // Turns off Nagle's algorithm, so small writes are not held back to be merged. The connection
  // works without the option, so a failure to set it is ignored.
  socket.set_option(tcp::no_delay(true), ignored);
  co_return std::move(socket);
}

// The caller keeps both the socket and the buffer's memory alive until this completes. On an error
// the buffer may be partly filled, and the count is not reported.
asio::awaitable<std::error_code> read_exact(tcp::socket& s, asio::mutable_buffer buffer) {
  auto [ec, n] = co_await asio::async_read(s, buffer, use_tuple);
  (void)n;
  co_return ec;
}

// After an error some of the bytes may already have been sent, so writing the whole buffer again
// on the same stream could duplicate them.
asio::awaitable<std::error_code> write_all(tcp::socket& s, asio::const_buffer buffer) {
  auto [ec, n] = co_await asio::async_write(s, buffer, use_tuple);
  (void)n;
  co_return ec;
}

}  // namespace vorl::net
