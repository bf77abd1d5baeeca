#include "node/tor_fetch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/check.h"
#include "base/config.h"
#include "base/large_text.h"
#include "base/log.h"
#include "base/utf8.h"
#include "net/async_mutex.h"
#include "net/tcp.h"
#include "net/with_timeout.h"
#include "node/body_stream.h"
#include "node/node_reach.h"
#include "node/node_response.h"
#include "tor/tor_client.h"
#include "tor/tor_status.h"

namespace vorl::node {
namespace {

using asio::ip::tcp;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr std::uint16_t kNodePort = 8100;
constexpr int kConnectAttempts = 3;
// One bound for the whole opening of the stream (circuit to the onion service included).
constexpr std::chrono::seconds kConnectAttemptLimit{30};
constexpr std::chrono::seconds kPauseAfterConnectFailure{2};
std::atomic<std::chrono::milliseconds::rep> connect_pause_ms{
    std::chrono::milliseconds(kPauseAfterConnectFailure).count()};
// A silence this long ends an answer that did not say how long it is: what came is the answer.
constexpr std::chrono::seconds kReadSilenceLimit{5};
// An answer that declared its length and has not reached it is waited for longer: over Tor a
// pause of several seconds happens inside a long answer, and a cut answer must never be read as
// a whole one (a cut "/supply" would read as 0).
constexpr std::chrono::seconds kDeclaredSilenceLimit{30};
// What ends a node that keeps an answer alive by trickling it: after the grace, the answer must
// have come at this average rate at least (counted from the end of the grace).
constexpr std::chrono::seconds kSlowAnswerGrace{60};
constexpr std::uint64_t kMinAnswerBytesPerSecond = 16 * 1024;
// Each read takes what the stream holds, up to this: a ledger list of hundreds of megabytes
// read 8 KiB at a time costs a system call and a timer reset per 8 KiB, several times the
// reading itself. A read still waits only for the first byte; small answers are unchanged.
constexpr std::size_t kReadBufferSize = 256 * 1024;
// Read without waiting, an answer lets other tasks of its runtime thread go first this often.
constexpr std::size_t kYieldEveryBytes = 16 * 1024 * 1024;
// Where the answer's header block may end: a Content-Length seen there sizes the buffer.
constexpr std::size_t kHeaderSearchLimit = 64 * 1024;
// A streamed answer whose header block has not ended within this many bytes is unusable.
constexpr std::size_t kStreamHeaderLimit = 1024 * 1024;

std::atomic<std::chrono::milliseconds::rep> lock_wait_ms{60'000};
std::atomic<std::size_t> response_limit{kMaxNodeResponseBytes};
std::atomic<std::chrono::milliseconds::rep> silence_ms{std::chrono::milliseconds(kReadSilenceLimit).count()};
std::atomic<std::chrono::milliseconds::rep> declared_silence_ms{
    std::chrono::milliseconds(kDeclaredSilenceLimit).count()};
std::atomic<std::chrono::milliseconds::rep> slow_grace_ms{std::chrono::milliseconds(kSlowAnswerGrace).count()};
std::atomic<std::uint64_t> min_bytes_per_second{kMinAnswerBytesPerSecond};

// The request line's contract (tor_fetch.h), checked before anything is sent.
Status check_request_line(std::string_view path) {
  VORL_CHECK_NONFATAL(path.starts_with('/'));
  return {};
}

std::string too_long_text(std::size_t limit) {
  const std::size_t mib = limit / (1024 * 1024);
  return "Erreur lecture: réponse de plus de " +
         (mib > 0 ? std::to_string(mib) + " Mio" : std::to_string(limit) + " octets");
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

asio::awaitable<std::optional<tcp::socket>> connect_with_retries(tor::TorHandle& tor, const std::string& host,
                                                                 NodeAttempt& reach) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    log_line("⏳ [TOR] Percée du tunnel (Tentative " + std::to_string(attempt) + "/3)...");
    net::Socks5Outcome outcome;
    auto stream = co_await net::with_timeout(tor->open_stream_telling(host, kNodePort, &outcome), kConnectAttemptLimit);
    if (stream && *stream) {
      log_line("✅ [TOR] Tunnel établi !");
      reach.opened();
      // A Tor that was found missing (below) is back.
      if (tor::last_tor_status().state != tor::TorState::Connected)
        tor::report_tor_status({tor::TorState::Connected, 100, tor::tor_phase_text("done"), ""});
      co_return std::move(**stream);
    }
    if (stream) {
      log_line("⚠️ [TOR] Le client Tor a échoué : " + escape_for_log(stream->error().text()));
    } else {
      log_line("⚠️ [TOR] Timeout 30s !");
      outcome = {};  // what the abandoned exchange had got to says nothing
    }
    // Told at each attempt, not after the last: the page hears within seconds why it waits.
    reach.failed(classify_stream_failure(outcome, tor::last_tor_status().state == tor::TorState::Connected));
    // A Tor reached by its SOCKS port (one already running, or a stand-in) counts as connected
    // as soon as it is chosen; the port not answering says otherwise, and the page's Tor
    // indicator must not go on saying "connecté".
    if (outcome.failure == net::Socks5Failure::ProxyUnreachable || outcome.failure == net::Socks5Failure::ProxyProtocol)
      tor::report_tor_status(
          {tor::TorState::Failed, 0, tor::tor_phase_text("starting"), std::string(tor::kTorSocksSilentText)});
    // A tor that died since the call began would fail every later attempt too: the next
    // attempt goes through a new one (get_tor_client notices the death and starts it).
    if (attempt < kConnectAttempts && !tor->alive()) {
      auto renewed = co_await tor::get_tor_client();
      if (!renewed) {
        reach.failed(NodeUnreachable::TorNotConnected);
        co_return std::nullopt;
      }
      tor = *renewed;
      continue;
    }
    pause.expires_after(std::chrono::milliseconds(connect_pause_ms.load()));
    co_await pause.async_wait(asio::use_awaitable);
  }
  co_return std::nullopt;
}

// The answer's whole length (header block and body) when its header block, complete in `head`,
// gives a Content-Length and no chunked transfer; SIZE_MAX for a length beyond any size (no
// body can reach it). A body longer than declared is kept whole: what the stream carries is the
// body; one that ends short is a cut answer.
std::optional<std::size_t> declared_length(std::string_view head) {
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
      const auto digit = static_cast<std::size_t>(head[i] - '0');
      value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
    }
    if (is_chunked_header_block(head.substr(0, end))) return std::nullopt;
    return value > SIZE_MAX - (end + 4) ? SIZE_MAX : end + 4 + value;
  }
  return std::nullopt;
}

std::string cut_answer_text(std::size_t received, std::size_t declared) {
  std::string text = "Erreur lecture: réponse coupée (";
  text += std::to_string(received);
  text += " octets reçus";
  if (declared != SIZE_MAX) {
    text += " sur ";
    text += std::to_string(declared);
  }
  text += ")";
  return text;
}

// One read of up to kReadBufferSize bytes.
struct ReadOutcome {
  std::error_code ec;
  std::size_t n = 0;
};

// Waits until the stream has bytes (or its end, or an error) to read.
asio::awaitable<std::error_code> readable(tcp::socket& s) {
  auto [ec] = co_await s.async_wait(tcp::socket::wait_read, use_tuple);
  co_return ec;
}

// What the stream holds now, without waiting: would_block when it holds nothing yet. A long
// answer arrives faster than it is read, and taking what is there at once spares each read an
// asynchronous round (a timer armed and cancelled, the read's completion handed from the thread
// that saw it to the one that goes on), which cost more system time than the copies.
ReadOutcome read_now(tcp::socket& s, std::array<char, kReadBufferSize>& buf) {
  ReadOutcome r;
  r.n = s.read_some(asio::buffer(buf), r.ec);
  return r;
}

}  // namespace

namespace {

// Where the bytes of an answer go while they arrive.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  // The raw bytes of the answer, header block included, piece by piece; an error ends the
  // exchange with it.
  [[nodiscard]] virtual Status bytes(std::string_view piece) = 0;
  // The header block is complete and declares `total` bytes in all (header block included).
  virtual void declared(std::size_t total, std::size_t received) {
    (void)total;
    (void)received;
  }
};

// One exchange up to the end of the answer's bytes: the lock, the stream, the request, then the
// reading rules (silences, the declared length, the slow-answer rule), every byte to `sink`.
asio::awaitable<Status> exchange(const std::string& method, const std::string& path,
                                 const std::optional<std::string>& body, AnswerSink& sink) {
  if (auto line = check_request_line(path); !line) co_return line;
  auto guard = co_await tor_lock().lock_for(std::chrono::milliseconds(lock_wait_ms.load()));
  if (!guard) co_return fail("❌ [TOR] Timeout file d'attente");

  NodeAttempt reach;
  auto tor = co_await tor::get_tor_client();
  if (!tor) {
    reach.failed(NodeUnreachable::TorNotConnected);
    co_return fail(tor.error());
  }

  const std::string host = config::node_host();
  const std::string address = host + ":" + std::to_string(kNodePort);
  log_line("\n" + std::string(46, '='));
  log_line("🕵️ [TOR] Début de la mission vers " + path);

  tor::TorHandle client = *tor;
  auto stream = co_await connect_with_retries(client, host, reach);
  if (!stream) co_return fail("❌ [TOR] Abandon de la mission.");

  log_line("📤 [TOR] Envoi de la requête HTTP...");
  const std::string request = build_request(method, path, address, body);
  auto [wec, written] = co_await asio::async_write(*stream, asio::buffer(request), use_tuple);
  if (wec) co_return fail("Erreur écriture: " + net::error_text(wec));
  if (written == 0) co_return fail("Erreur écriture: " + net::error_text(asio::error::broken_pipe));
  // A TCP socket has no user-space buffer: what async_write accepted is with the kernel, so
  // there is nothing left to flush.

  log_line("📥 [TOR] Attente de la réponse...");
  auto buf = std::make_unique<std::array<char, kReadBufferSize>>();
  const std::chrono::milliseconds silence(silence_ms.load()), declared_silence(declared_silence_ms.load());
  const std::chrono::milliseconds slow_grace(slow_grace_ms.load());
  const std::uint64_t min_rate = min_bytes_per_second.load();
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::size_t> declared;
  std::string head;  // the answer's first bytes, while its header block may still end there
  bool header_read = false;
  std::size_t received = 0, yielded_at = 0;
  if (std::error_code nb; stream->non_blocking(true, nb), nb) {
    reach.failed(NodeUnreachable::NodeAnswerUnusable);
    co_return fail("Erreur lecture: " + net::error_text(nb));
  }
  for (;;) {
    const bool short_of_declared = declared && received < *declared;
    const auto wait = short_of_declared ? declared_silence : silence;
    if (received - yielded_at >= kYieldEveryBytes) {
      // An answer that never runs dry would hold this runtime thread to its end: others go first.
      yielded_at = received;
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
    auto outcome = std::optional<ReadOutcome>(read_now(*stream, *buf));
    if (outcome->ec == asio::error::would_block || outcome->ec == asio::error::try_again) {
      // Nothing there yet: the silence rules bound the wait for the next bytes.
      auto ready = co_await net::with_timeout(readable(*stream), wait);
      if (!ready) {
        if (short_of_declared) {
          log_line("⚠️ [TOR] Réponse interrompue après " + std::to_string(received) + " octets.");
          co_return fail(cut_answer_text(received, *declared));
        }
        log_line("⚠️ [TOR] Timeout 5s ! Le serveur refuse de couper la ligne, on garde les " + std::to_string(received) +
                 " octets reçus.");
        break;
      }
      outcome = *ready ? ReadOutcome{*ready, 0} : read_now(*stream, *buf);
      if (outcome->ec == asio::error::would_block || outcome->ec == asio::error::try_again) continue;
    }
    const std::string_view piece(buf->data(), outcome->n);
    received += piece.size();
    bool header_now = false;
    if (!header_read && head.size() < kHeaderSearchLimit) {
      head.append(piece.substr(0, kHeaderSearchLimit - head.size()));
      if (head.find("\r\n\r\n") != std::string::npos) {
        header_read = header_now = true;
        declared = declared_length(head);
        std::string().swap(head);
      }
    }
    if (header_now && declared) sink.declared(*declared, received);
    if (auto taken = sink.bytes(piece); !taken) co_return taken;
    if (outcome->ec == asio::error::eof) {
      log_line("✅ [TOR] Le Serveur Relais a terminé l'envoi.");
      // A service that takes the stream and closes it unanswered is there but not serving.
      if (received == 0) reach.failed(NodeUnreachable::NodeAnswerUnusable);
      if (declared && received < *declared) co_return fail(cut_answer_text(received, *declared));
      break;
    }
    if (outcome->ec) {
      reach.failed(NodeUnreachable::NodeAnswerUnusable);
      co_return fail("Erreur lecture: " + net::error_text(outcome->ec));
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed > slow_grace) {
      const auto beyond = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed - slow_grace).count();
      if (static_cast<std::uint64_t>(received) < min_rate * static_cast<std::uint64_t>(beyond) / 1000) {
        log_line("⚠️ [TOR] Réponse trop lente (" + std::to_string(received) + " octets).");
        co_return fail("Erreur lecture: réponse trop lente");
      }
    }
  }
  co_return Status{};
}

}  // namespace

asio::awaitable<Result<std::string>> tor_fetch(std::string method, std::string path, std::optional<std::string> body) {
  // The whole answer in one buffer.
  class Whole final : public AnswerSink {
   public:
    explicit Whole(std::size_t limit) : limit_(limit) {}
    Status bytes(std::string_view piece) override {
      if (piece.size() > limit_ - response.size()) return fail(too_long_text(limit_));
      reserve_for_append(response, piece.size());
      response.append(piece);
      if (const std::size_t total = std::exchange(declared_, 0); total > response.size()) {
        // The declared length only sizes the buffer, and never beyond twice what has come: a
        // short answer announcing a gibibyte must not commit one.
        reserve_for_append(response, std::min({total, limit_, 2 * response.size()}) - response.size());
      }
      return Status{};
    }
    void declared(std::size_t total, std::size_t) override { declared_ = total; }
    std::string response;

   private:
    std::size_t limit_;
    std::size_t declared_ = 0;  // told with the piece that ends the header block
  } whole(response_limit.load());
  if (auto done = co_await exchange(method, path, body, whole); !done) co_return fail(std::move(done.error()));
  co_return read_node_response(std::move(whole.response));
}

asio::awaitable<Status> tor_fetch_stream(std::string method, std::string path, BodyConsumer consume,
                                         std::function<void(std::size_t, std::optional<std::size_t>)> progress,
                                         std::function<void()> refused) {
  // The header block, then the body decoded as it comes, never the whole answer.
  class Streamed final : public AnswerSink {
   public:
    Streamed(BodyConsumer& consume, std::function<void(std::size_t, std::optional<std::size_t>)>& progress,
             std::function<void()>& refused)
        : consume_(consume), progress_(progress), refused_(refused) {}
    Status bytes(std::string_view piece) override {
      received_ += piece.size();
      if (in_body_) {
        if (progress_) progress_(received_ - header_bytes_, body_length_);
        return body(piece);
      }
      head_.append(piece);
      const std::size_t split = head_.find("\r\n\r\n");
      if (split == std::string::npos) {
        if (head_.size() > kStreamHeaderLimit) return unusable();
        return Status{};
      }
      const std::string headers = utf8_lossy(std::string_view(head_).substr(0, split));
      if (!is_ok_status_line(headers)) {
        if (refused_) refused_();
        return fail("Erreur HTTP: " + headers);
      }
      chunked_ = is_chunked_header_block(std::string_view(head_).substr(0, split));
      if (chunked_) log_line("🧩 [TOR] Découpage Chunked détecté. Reconstruction en cours...");
      in_body_ = true;
      header_bytes_ = split + 4;
      if (declared_total_) body_length_ = *declared_total_ - header_bytes_;
      if (progress_) progress_(received_ - header_bytes_, body_length_);
      const std::string rest = head_.substr(split + 4);
      std::string().swap(head_);
      return body(rest);
    }
    void declared(std::size_t total, std::size_t) override { declared_total_ = total; }
    Status finish() {
      if (!in_body_) {
        if (refused_) refused_();
        return unusable();
      }
      Status st;
      utf8_.finish([&](std::string_view text) {
        if (st) st = deliver(text);
      });
      if (!st) return st;
      log_line("🎯 [TOR] Extraction réussie (" + std::to_string(delivered_) + " octets)");
      return Status{};
    }

   private:
    Status unusable() {
      log_line("❌ [TOR] Réponse inexploitable (" + std::to_string(received_) + " octets)");
      return fail("Réponse corrompue");
    }
    Status body(std::string_view raw) {
      Status st;
      const auto to_text = [&](std::string_view bytes) {
        utf8_.feed(bytes, [&](std::string_view text) {
          if (st) st = deliver(text);
        });
      };
      if (chunked_) dechunk_.feed(raw, to_text);
      else to_text(raw);
      return st;
    }
    Status deliver(std::string_view text) {
      delivered_ += text.size();
      return consume_(text);
    }

    BodyConsumer& consume_;
    std::function<void(std::size_t, std::optional<std::size_t>)>& progress_;
    std::function<void()>& refused_;
    std::string head_;
    bool in_body_ = false;
    bool chunked_ = false;
    std::size_t received_ = 0, header_bytes_ = 0, delivered_ = 0;
    std::optional<std::size_t> body_length_, declared_total_;
    ChunkedDecoder dechunk_;
    Utf8Repair utf8_;
  } streamed(consume, progress, refused);
  if (auto done = co_await exchange(method, path, std::nullopt, streamed); !done) co_return done;
  co_return streamed.finish();
}

namespace testing {
void set_tor_lock_wait(std::chrono::milliseconds wait) { lock_wait_ms.store(wait.count()); }
void set_node_response_limit(std::size_t bytes) { response_limit.store(bytes); }
void set_read_silences(std::chrono::milliseconds undeclared, std::chrono::milliseconds declared) {
  silence_ms.store(undeclared.count());
  declared_silence_ms.store(declared.count());
}
void set_slow_answer_rule(std::chrono::milliseconds grace, std::uint64_t bytes_per_second) {
  slow_grace_ms.store(grace.count());
  min_bytes_per_second.store(bytes_per_second);
}
void set_connect_pause(std::chrono::milliseconds pause) { connect_pause_ms.store(pause.count()); }
void reset_read_rules() {
  set_node_response_limit(kMaxNodeResponseBytes);
  set_read_silences(kReadSilenceLimit, kDeclaredSilenceLimit);
  set_slow_answer_rule(kSlowAnswerGrace, kMinAnswerBytesPerSecond);
}
}  // namespace testing

}  // namespace vorl::node
