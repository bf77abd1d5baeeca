// The texts of system errors as they appear inside French messages: French, never the
// system's own.
#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <asio/ip/tcp.hpp>

#include "net/tcp.h"
#include "support/error_text.h"
#include "support/run_task.h"

namespace vorl::net {
namespace {

TEST(ErrorText, FrenchTextsForWhatStreamsMeet) {
  EXPECT_EQ(error_text(asio::error::eof), "fin de flux inattendue");
  EXPECT_EQ(error_text(asio::error::connection_refused), "connexion refusée");
  EXPECT_EQ(error_text(asio::error::connection_reset), "connexion réinitialisée par l'autre côté");
  EXPECT_EQ(error_text(asio::error::broken_pipe), "connexion rompue");
  EXPECT_EQ(error_text(asio::error::timed_out), "délai dépassé");
  EXPECT_EQ(error_text(asio::error::operation_aborted), "opération annulée");
  // Connecting to a Unix socket whose path does not exist gives this code, hence a text about an
  // absent service rather than a missing file.
  EXPECT_EQ(error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
            "service absent (socket introuvable)");
  // EDOM has no text of its own, so the fallback shows its number and keeps the system's wording
  // out of the message.
  EXPECT_EQ(error_text(std::error_code(EDOM, std::generic_category())), "erreur système n° " + std::to_string(EDOM));
}

TEST(ErrorText, AClosedPortIsTold) {
  asio::io_context io;
  // Port 0 lets the system pick a free port. It has to be read before close(), since a closed
  // acceptor has no local endpoint to ask for.
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t port = a.local_endpoint().port();
  a.close();  // nothing listens there now
  // The coroutine reads port from the lambda's closure, which lives until this full statement
  // ends; run_task finishes the coroutine within it.
  const auto text = test::run_task([port]() -> asio::awaitable<std::string> {
    auto s = co_await tcp_connect("127.0.0.1", port);
    co_return s ? std::string("connecté") : s.error().text();
  }());
  EXPECT_EQ(text, "connexion refusée");
}

}  // namespace
}  // namespace vorl::net
