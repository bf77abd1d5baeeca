#include "tor/socks_bridge.h"

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/log.h"
#include "base/mutex.h"
#include "base/runtime.h"
#include "base/utf8.h"
#include "crypto/ct.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "net/net_error.h"
#include "net/tcp.h"
#include "net/with_timeout.h"

namespace vorl::tor {
namespace {

using asio::ip::tcp;
// Returns the error code as a value beside the result instead of throwing, so the loops below can
// tell an end of stream or an abort from other errors.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// SOCKS version 5, then method 0: no authentication.
constexpr std::array<std::uint8_t, 2> kMethodReply{0x05, 0x00};
constexpr std::array<std::uint8_t, 10> kSuccessReply{0x05, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
// Laid out like the success reply; the second byte, 1, reports a general failure, and the address
// and port stay zero in both.
constexpr std::array<std::uint8_t, 10> kFailureReply{0x05, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};

struct Target {
  // A dotted IPv4 address or a host name as the client sent it; names are not resolved here but
  // handed to the Tor client.
  std::string host;
  std::uint16_t port = 0;
};

constexpr std::array<std::uint8_t, 2> kAuthMethodReply{0x05, 0x02};
constexpr std::array<std::uint8_t, 2> kNoAcceptableMethod{0x05, 0xFF};
constexpr std::array<std::uint8_t, 2> kAuthSuccess{0x01, 0x00};
constexpr std::array<std::uint8_t, 2> kAuthFailure{0x01, 0x01};

bool same_secret(std::span<const std::uint8_t> given, const std::string& expected) {
  const auto* e = reinterpret_cast<const std::uint8_t*>(expected.data());
  return given.size() == expected.size() && crypto::ct_equal(given, std::span<const std::uint8_t>(e, expected.size()));
}

// RFC 1929 after method 02 was chosen: true when the client gave exactly `credentials`.
asio::awaitable<bool> authenticate(tcp::socket& s, const BridgeCredentials& credentials) {
  std::array<std::uint8_t, 256> user{}, password{};
  std::array<std::uint8_t, 2> head{};
  if (co_await net::read_exact(s, asio::buffer(head))) co_return false;
  if (head[0] != 0x01) co_return false;
  const std::size_t ulen = head[1];
  if (ulen > 0 && co_await net::read_exact(s, asio::buffer(user.data(), ulen))) co_return false;
  std::array<std::uint8_t, 1> plen{};
  if (co_await net::read_exact(s, asio::buffer(plen))) co_return false;
  if (plen[0] > 0 && co_await net::read_exact(s, asio::buffer(password.data(), plen[0]))) co_return false;
  // Both compared whatever the first gives, in time independent of where they differ.
  const bool user_ok = same_secret(std::span(user.data(), ulen), credentials.user);
  const bool password_ok = same_secret(std::span(password.data(), plen[0]), credentials.password);
  if (!(user_ok && password_ok)) {
    log_line("❌ [PROXY] Client refusé : identifiants faux");
    (void)co_await net::write_all(s, asio::buffer(kAuthFailure));
    co_return false;
  }
  co_return !co_await net::write_all(s, asio::buffer(kAuthSuccess));
}

// Greeting and request. nullopt ends the connection without a reply (the error lines, if
// any, are logged here). With credentials, only a client that gives them gets further.
asio::awaitable<std::optional<Target>> read_request(tcp::socket& s,
                                                    const std::optional<BridgeCredentials>& credentials) {
  std::array<std::uint8_t, 256> buf{};
  if (co_await net::read_exact(s, asio::buffer(buf.data(), 2))) co_return std::nullopt;
  if (buf[0] != 0x05) {
    log_line("❌ [PROXY] Erreur: Ce n'est pas du SOCKS5");
    co_return std::nullopt;
  }
  const std::size_t methods = buf[1];
  if (methods > 0 && co_await net::read_exact(s, asio::buffer(buf.data(), methods))) co_return std::nullopt;
  if (credentials) {
    bool offered = false;
    for (std::size_t i = 0; i < methods; ++i) offered = offered || buf[i] == 0x02;
    if (!offered) {
      log_line("❌ [PROXY] Client refusé : pas d'identifiants");
      (void)co_await net::write_all(s, asio::buffer(kNoAcceptableMethod));
      co_return std::nullopt;
    }
    if (co_await net::write_all(s, asio::buffer(kAuthMethodReply))) co_return std::nullopt;
    if (!co_await authenticate(s, *credentials)) co_return std::nullopt;
  } else if (co_await net::write_all(s, asio::buffer(kMethodReply))) {
    co_return std::nullopt;
  }

  if (co_await net::read_exact(s, asio::buffer(buf.data(), 4))) co_return std::nullopt;
  if (buf[0] != 0x05 || buf[1] != 0x01) {
    log_line("❌ [PROXY] Erreur: Commande non supportée");
    co_return std::nullopt;
  }
  Target t;
  if (buf[3] == 0x01) {
    if (co_await net::read_exact(s, asio::buffer(buf.data(), 4))) co_return std::nullopt;
    t.host = std::to_string(buf[0]) + "." + std::to_string(buf[1]) + "." + std::to_string(buf[2]) + "." +
             std::to_string(buf[3]);
  } else if (buf[3] == 0x03) {
    if (co_await net::read_exact(s, asio::buffer(buf.data(), 1))) co_return std::nullopt;
    std::size_t len = buf[0];
    if (len > 0 && co_await net::read_exact(s, asio::buffer(buf.data(), len))) co_return std::nullopt;
    t.host = utf8_lossy(std::string_view(reinterpret_cast<const char*>(buf.data()), len));
  } else {
    log_line("❌ [PROXY] Erreur: Type d'adresse IPv6 non supporté");
    co_return std::nullopt;
  }
  if (co_await net::read_exact(s, asio::buffer(buf.data(), 2))) co_return std::nullopt;
  t.port = static_cast<std::uint16_t>((buf[0] << 8) | buf[1]);
  co_return t;
}

// Copies `from` to `to` until end of stream, then shuts down `to`'s sending side. Throws on
// an error, which stops the other direction too.
asio::awaitable<void> pump(tcp::socket& from, tcp::socket& to) {
  std::array<char, 8192> buf;
  for (;;) {
    auto [ec, n] = co_await from.async_read_some(asio::buffer(buf), use_tuple);
    // Bytes are forwarded before `ec` is examined, so data delivered together with an error or end
    // of stream is not lost.
    if (n > 0) co_await asio::async_write(to, asio::buffer(buf.data(), n), asio::use_awaitable);
    if (ec == asio::error::eof) {
      std::error_code ignored;
      // Closing only the sending side passes the end of stream on while the opposite direction can
      // still deliver its remaining data.
      to.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    if (ec) throw std::system_error(ec);
  }
}

// Runs both directions and returns when both have ended normally, or when one throws, which
// cancels the other. The sockets are held by reference, so the caller must keep them alive until
// this returns; serve_connection does so by awaiting it.
asio::awaitable<void> relay(tcp::socket& client, tcp::socket& stream) {
  auto ex = co_await asio::this_coro::executor;
  auto [order, e1, e2] = co_await asio::experimental::make_parallel_group(
                             asio::co_spawn(ex, pump(client, stream), asio::experimental::deferred),
                             asio::co_spawn(ex, pump(stream, client), asio::experimental::deferred))
                             .async_wait(asio::experimental::wait_for_one_error(), asio::use_awaitable);
  (void)order;
  (void)e1;
  (void)e2;
}

// Looks up the shared client for each stream rather than storing one, so connections made after a
// Tor restart use the new client. A stream requested during startup waits in get_tor_client.
class WaitingTorClient final : public TorClient {
 public:
  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream(std::string host, std::uint16_t port) override {
    auto client = co_await get_tor_client();
    if (!client) co_return fail(client.error());
    co_return co_await (*client)->open_stream(std::move(host), port);
  }
};

// The client that carries this connection's stream, held for as long as it relays: when the
// settings replace the shared client, a relayed stream finishes on the old one.
asio::awaitable<Result<TorHandle>> carrier_of(const TorHandle& tor) {
  if (dynamic_cast<WaitingTorClient*>(tor.get()) == nullptr) co_return tor;
  co_return co_await get_tor_client();
}

template <class OnHandshake>
asio::awaitable<void> serve_connection(tcp::socket& client, TorHandle tor, std::chrono::steady_clock::duration limit,
                                       const std::optional<BridgeCredentials>& credentials, OnHandshake on_handshake) {
  auto target = co_await net::with_timeout(read_request(client, credentials), limit);
  if (!target || !*target) co_return;  // timed out, refused or closed: no reply
  on_handshake();
  const Target t = std::move(**target);
  // The host is the client's bytes: escaped, so that it cannot end the line and forge another.
  const std::string shown = escape_for_log(t.host);
  log_line("🥷 [PROXY] Requête de la librairie Bitcoin vers " + shown + ":" + std::to_string(t.port));
  auto carrier = co_await carrier_of(tor);
  Result<tcp::socket> stream = fail(carrier ? std::string() : carrier.error());
  if (carrier) stream = co_await (*carrier)->open_stream(t.host, t.port);
  if (!stream) {
    log_line("❌ [PROXY] Le client Tor n'a pas pu joindre " + shown + " : " + escape_for_log(stream.error().text()));
    (void)co_await net::write_all(client, asio::buffer(kFailureReply));
    co_return;
  }
  log_line("✅ [PROXY] Tunnel Tor établi avec succès pour " + shown + " !");
  if (co_await net::write_all(client, asio::buffer(kSuccessReply))) co_return;
  co_await relay(client, *stream);
}

// The connections being served. Those still in their handshake are kept oldest first: when
// every slot is taken, the oldest of them is dropped for the newcomer, so that connections
// opened and left idle (by any local program) cannot hold the wallet's own clients off.
struct Slots {
  Mutex mu;
  std::size_t open VORL_GUARDED_BY(mu) = 0;
  std::uint64_t next_id VORL_GUARDED_BY(mu) = 0;
  std::list<std::pair<std::uint64_t, std::weak_ptr<tcp::socket>>> handshaking VORL_GUARDED_BY(mu);
  // Dropped connections whose slot a newcomer already took: their task ends a moment later,
  // and must not free the slot a second time. Counting them until then made every newcomer
  // in that moment drop one more idle handshake, until none was left to drop and a client
  // that would have fitted was refused.
  std::unordered_set<std::uint64_t> handed_over VORL_GUARDED_BY(mu);

  void handshake_done(std::uint64_t id) {
    MutexLock lock(mu);
    handshaking.remove_if([id](const auto& e) { return e.first == id; });
  }
};

// Counts a connection as served for as long as it lives.
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<Slots> slots, std::uint64_t id) : slots_(std::move(slots)), id_(id) {}
  ConnectionSlot(ConnectionSlot&& other) noexcept : slots_(std::move(other.slots_)), id_(other.id_) {}
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot() {
    if (!slots_) return;
    MutexLock lock(slots_->mu);
    if (slots_->handed_over.erase(id_) == 0) --slots_->open;
    slots_->handshaking.remove_if([this](const auto& e) { return e.first == id_; });
  }
  [[nodiscard]] std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<Slots> slots_;
  std::uint64_t id_;
};

struct BridgeSetup {
  TorHandle tor;
  std::chrono::steady_clock::duration limit;
  std::optional<BridgeCredentials> credentials;
};

// `slot` lives in the coroutine's frame: the connection counts until the frame is gone.
asio::awaitable<void> serve_counted(std::shared_ptr<tcp::socket> client, std::shared_ptr<const BridgeSetup> setup,
                                    std::shared_ptr<Slots> slots, ConnectionSlot slot) {
  co_await serve_connection(*client, setup->tor, setup->limit, setup->credentials,
                            [&] { slots->handshake_done(slot.id()); });
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<const BridgeSetup> setup,
                                  std::size_t max_connections) {
  auto slots = std::make_shared<Slots>();
  asio::steady_timer backoff(acceptor.get_executor());
  for (;;) {
    // Each connection gets its own strand: its two relay directions never run at once.
    auto [ec, accepted] = co_await acceptor.async_accept(asio::make_strand(runtime()), use_tuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      backoff.expires_after(kBridgeAcceptBackoff);
      co_await backoff.async_wait(use_tuple);
      continue;
    }
    auto socket = std::make_shared<tcp::socket>(std::move(accepted));
    std::shared_ptr<tcp::socket> dropped;
    std::uint64_t id = 0;
    {
      MutexLock lock(slots->mu);
      bool admitted = slots->open < max_connections;
      if (admitted) {
        ++slots->open;
      } else {
        while (!slots->handshaking.empty() && !dropped) {
          const std::uint64_t dropped_id = slots->handshaking.front().first;
          dropped = slots->handshaking.front().second.lock();
          slots->handshaking.pop_front();
          if (dropped) slots->handed_over.insert(dropped_id);  // the newcomer takes its slot
        }
        admitted = dropped != nullptr;
      }
      if (admitted) {
        id = slots->next_id++;
        slots->handshaking.emplace_back(id, socket);
      } else {
        socket.reset();  // every slot relays: the newcomer is closed at once
      }
    }
    if (dropped) {
      // Closed on its own strand, where its handshake reads run; its task then ends.
      asio::post(dropped->get_executor(), [dropped] {
        std::error_code ignored;
        dropped->close(ignored);
      });
    }
    if (!socket) continue;
    auto ex = socket->get_executor();
    asio::co_spawn(ex, serve_counted(socket, setup, slots, ConnectionSlot(slots, id)), asio::detached);
  }
}

}  // namespace

Result<std::uint16_t> start_socks_bridge(const std::string& address, std::uint16_t port, TorHandle client,
                                         std::chrono::steady_clock::duration handshake_limit,
                                         std::size_t max_connections, std::optional<BridgeCredentials> credentials) {
  std::error_code ec;
  tcp::resolver resolver(runtime());
  auto endpoints = resolver.resolve(address, std::to_string(port), tcp::resolver::numeric_service, ec);
  if (ec) return fail(net::stream_error(ec));
  Error last_error = net::NetError::NameNotFound;
  for (const auto& entry : endpoints) {
    tcp::acceptor acceptor(runtime());
    std::error_code bec;
    acceptor.open(entry.endpoint().protocol(), bec);
    if (!bec) acceptor.set_option(tcp::acceptor::reuse_address(true), bec);
    if (!bec) acceptor.bind(entry.endpoint(), bec);
    if (!bec) acceptor.listen(asio::socket_base::max_listen_connections, bec);
    if (bec) {
      last_error = net::stream_error(bec);
      continue;
    }
    std::uint16_t bound = acceptor.local_endpoint().port();
    auto setup =
        std::make_shared<const BridgeSetup>(BridgeSetup{std::move(client), handshake_limit, std::move(credentials)});
    asio::co_spawn(runtime(), accept_loop(std::move(acceptor), std::move(setup), max_connections), asio::detached);
    return bound;
  }
  return fail(last_error);
}

namespace {

Mutex bridge_mu;
std::optional<std::uint16_t> bridge_port VORL_GUARDED_BY(bridge_mu);  // set once

}  // namespace

TorHandle make_waiting_tor_client() { return std::make_shared<WaitingTorClient>(); }

const BridgeCredentials& wallet_bridge_credentials() {
  static const BridgeCredentials made = [] {
    auto random_hex = [] {
      std::array<std::uint8_t, 16> bytes{};
      crypto::random_bytes(bytes);
      return crypto::hex_encode(bytes);
    };
    return BridgeCredentials{random_hex(), random_hex()};
  }();
  return made;
}

Result<std::uint16_t> open_bridge_preferring(std::uint16_t preferred, TorHandle client) {
  auto bound = start_socks_bridge("127.0.0.1", preferred, client, kBridgeHandshakeLimit, kBridgeMaxConnections,
                                  wallet_bridge_credentials());
  if (bound) {
    log_line("🥷 [PROXY] Micro-serveur SOCKS5 ouvert sur le port " + std::to_string(*bound) + " !");
    return bound;
  }
  // Another program holds the port. Whatever it is, it must not receive our traffic: a port of
  // our own, which our clients learn from wallet_bridge_port.
  bound = start_socks_bridge("127.0.0.1", 0, std::move(client), kBridgeHandshakeLimit, kBridgeMaxConnections,
                             wallet_bridge_credentials());
  if (!bound) {
    log_line("⚠️ [TOR] Impossible d'ouvrir le port " + std::to_string(preferred));
    return bound;
  }
  log_line("⚠️ [PROXY] Port " + std::to_string(preferred) + " occupé : micro-serveur SOCKS5 ouvert sur le port " +
           std::to_string(*bound));
  return bound;
}

Result<std::uint16_t> open_wallet_bridge() {
  MutexLock lock(bridge_mu);
  if (bridge_port) return *bridge_port;
  auto bound = open_bridge_preferring(kBridgePreferredPort, make_waiting_tor_client());
  if (bound) bridge_port = *bound;
  return bound;
}

std::uint16_t wallet_bridge_port() {
  MutexLock lock(bridge_mu);
  return bridge_port.value_or(kBridgePreferredPort);
}

std::string wallet_bridge_proxy_url() {
  const auto& c = wallet_bridge_credentials();
  return "socks5h://" + c.user + ":" + c.password + "@127.0.0.1:" + std::to_string(wallet_bridge_port());
}

}  // namespace vorl::tor
