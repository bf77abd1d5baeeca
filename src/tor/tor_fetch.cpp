#include "tor/tor_fetch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/config.h"
#include "base/large_text.h"
#include "base/log.h"
#include "net/async_mutex.h"
#include "net/tcp.h"
#include "net/with_timeout.h"
#include "tor/node_response.h"
#include "tor/tor_client.h"

namespace vorl {
namespace {

using asio::ip::tcp;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr std::uint16_t kNodePort = 8100;
constexpr int kConnectAttempts = 3;
// One bound for the whole opening of the stream (circuit to the onion service included).
constexpr std::chrono::seconds kConnectAttemptLimit{30};
constexpr std::chrono::seconds kPauseAfterConnectFailure{2};
constexpr std::chrono::seconds kReadSilenceLimit{5};
// Each read takes what the stream holds, up to this: a ledger list of hundreds of megabytes
// read 8 KiB at a time costs a system call and a timer reset per 8 KiB, several times the
// reading itself. A read still waits only for the first byte; small answers are unchanged.
constexpr std::size_t kReadBufferSize = 256 * 1024;
// Where the answer's header block may end: a Content-Length seen there sizes the buffer.
constexpr std::size_t kHeaderSearchLimit = 64 * 1024;

std::atomic<std::chrono::milliseconds::rep> lock_wait_ms{60'000};
std::atomic<std::size_t> response_limit{kMaxNodeResponseBytes};

std::string too_long_text(std::size_t limit) {
  const std::size_t mib = limit / (1024 * 1024);
  return "Erreur lecture: réponse de plus de " + (mib > 0 ? std::to_string(mib) + " Mio" : std::to_string(limit) + " octets");
}

// TOR_LOCK: one node exchange at a time in the whole process.
net::AsyncMutex& tor_lock() {
  static auto* m = new net::AsyncMutex();  // lives until exit: tasks may still queue on it then
  return *m;
}

std::string build_request(const std::string& method, const std::string& path, const std::string& address,
                          const std::optional<std::string>& body) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: " + address +
                  "\r\nUser-Agent: VorlcoinWallet/1.0\r\nAccept: application/json\r\nConnection: close\r\n";
  if (body) {
    r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body->size()) + "\r\n\r\n" + *body;
  } else {
    r += "\r\n";
  }
  return r;
}

asio::awaitable<std::optional<tcp::socket>> connect_with_retries(TorHandle& tor, const std::string& host) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    log_line("⏳ [TOR] Percée du tunnel (Tentative " + std::to_string(attempt) + "/3)...");
    auto stream = co_await net::with_timeout(tor->open_stream(host, kNodePort), kConnectAttemptLimit);
    if (stream && *stream) {
      log_line("✅ [TOR] Tunnel établi !");
      co_return std::move(**stream);
    }
    if (stream) {
      log_line("⚠️ [TOR] Le client Tor a échoué : " + escape_for_log(stream->error()));
    } else {
      log_line("⚠️ [TOR] Timeout 30s !");
    }
    pause.expires_after(kPauseAfterConnectFailure);
    co_await pause.async_wait(asio::use_awaitable);
  }
  co_return std::nullopt;
}

// The answer's Content-Length, when its header block (complete in `head`) gives one. Only a
// hint for the buffer's size: the body is what the stream carries, whatever the header says.
std::optional<std::size_t> content_length(std::string_view head) {
  const std::size_t end = head.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  static constexpr std::string_view kName = "\r\ncontent-length:";
  for (std::size_t at = head.find("\r\n"); at < end; at = head.find("\r\n", at + 2)) {
    if (head.size() - at < kName.size()) break;
    bool same = true;
    for (std::size_t k = 0; k < kName.size() && same; ++k) {
      char c = head[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kName[k];
    }
    if (!same) continue;
    std::size_t i = at + kName.size(), value = 0;
    while (i < end && (head[i] == ' ' || head[i] == '\t')) ++i;
    if (i == end || head[i] < '0' || head[i] > '9') return std::nullopt;
    for (; i < end && head[i] >= '0' && head[i] <= '9'; ++i) {
      if (value > (SIZE_MAX - 9) / 10) return std::nullopt;
      value = value * 10 + static_cast<std::size_t>(head[i] - '0');
    }
    return end + 4 + value;
  }
  return std::nullopt;
}

// One read of up to kReadBufferSize bytes: bytes, end of stream (empty), or nullopt on silence.
struct ReadOutcome {
  std::error_code ec;
  std::size_t n = 0;
};
asio::awaitable<ReadOutcome> read_some(tcp::socket& s, std::array<char, kReadBufferSize>& buf) {
  auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), use_tuple);
  co_return ReadOutcome{ec, n};
}

}  // namespace

asio::awaitable<Result<std::string>> tor_fetch(std::string method, std::string path, std::optional<std::string> body) {
  auto guard = co_await tor_lock().lock_for(std::chrono::milliseconds(lock_wait_ms.load()));
  if (!guard) co_return fail("❌ [TOR] Timeout file d'attente");

  auto tor = co_await get_tor_client();
  if (!tor) co_return fail(tor.error());

  const std::string host = config::node_host();
  const std::string address = host + ":" + std::to_string(kNodePort);
  log_line("\n" + std::string(46, '='));
  log_line("🕵️ [TOR] Début de la mission vers " + path);

  auto stream = co_await connect_with_retries(*tor, host);
  if (!stream) co_return fail("❌ [TOR] Abandon de la mission.");

  log_line("📤 [TOR] Envoi de la requête HTTP...");
  const std::string request = build_request(method, path, address, body);
  auto [wec, written] = co_await asio::async_write(*stream, asio::buffer(request), use_tuple);
  if (wec) co_return fail("Erreur écriture: " + net::error_text(wec));
  if (written == 0) co_return fail("Erreur écriture: " + net::error_text(asio::error::broken_pipe));
  // A TCP socket has no user-space buffer: what async_write accepted is with the kernel, so
  // there is nothing left to flush.

  log_line("📥 [TOR] Attente de la réponse...");
  std::string response;
  auto buf = std::make_unique<std::array<char, kReadBufferSize>>();
  const std::size_t limit = response_limit.load();
  bool sized = false;
  for (;;) {
    auto outcome = co_await net::with_timeout(read_some(*stream, *buf), kReadSilenceLimit);
    if (!outcome) {
      log_line("⚠️ [TOR] Timeout 5s ! Le serveur refuse de couper la ligne, on garde les " +
               std::to_string(response.size()) + " octets reçus.");
      break;
    }
    if (outcome->n > limit - response.size()) co_return fail(too_long_text(limit));
    const bool header_open = !sized && response.size() < kHeaderSearchLimit;
    reserve_for_append(response, outcome->n);
    response.append(buf->data(), outcome->n);
    if (header_open) {
      if (auto total = content_length(response); total) {
        sized = true;
        if (*total > response.size()) reserve_for_append(response, std::min(*total, limit) - response.size());
      }
    }
    if (outcome->ec == asio::error::eof) {
      log_line("✅ [TOR] Le Serveur Relais a terminé l'envoi.");
      break;
    }
    if (outcome->ec) co_return fail("Erreur lecture: " + net::error_text(outcome->ec));
  }
  co_return read_node_response(std::move(response));
}

namespace testing {
void set_tor_lock_wait(std::chrono::milliseconds wait) { lock_wait_ms.store(wait.count()); }
void set_node_response_limit(std::size_t bytes) { response_limit.store(bytes); }
}  // namespace testing

}  // namespace vorl
