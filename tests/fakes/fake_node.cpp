/*
 * Answers one HTTP request per connection: a coroutine reads the request, records it, finds a
 * handler by method and path, and writes the parts of the reply it returns, with optional pauses,
 * before closing. The HttpReply builders settle the exact bytes beforehand, so a reply need not be
 * valid HTTP. Routes and recorded requests are shared by the server's thread and the calling
 * threads under one mutex, which is not held while a handler runs or the coroutine is suspended.
 */
#include "fakes/fake_node.h"
#include "base/mutex.h"

#include <charconv>
#include <map>

#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "fakes/loopback_server.h"

namespace vorl::fake {
namespace {

using asio::ip::tcp;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
// Far above any request the wallet sends (a transaction with a ring of decoys is some tens of
// kilobytes); bounds what a test's malformed request can make the stand-in allocate.
constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;

// An empty reason leaves out its space too: code 200 alone gives "HTTP/1.1 200" and CR LF.
std::string http_head(int code, const std::string& reason) {
  return "HTTP/1.1 " + std::to_string(code) + (reason.empty() ? "" : " " + reason) + "\r\n";
}

// The status line and headers of a JSON answer of `size` bytes after which the node closes.
std::string json_head(int code, const std::string& reason, std::size_t size) {
  return http_head(code, reason) + "Content-Type: application/json\r\nContent-Length: " + std::to_string(size) +
         "\r\nConnection: close\r\n\r\n";
}

// Chunk sizes go out in hexadecimal without a prefix: 26 gives "1a".
std::string hex(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

}  // namespace

HttpReply HttpReply::ok(std::string body) { return status(200, "OK", std::move(body)); }

// Head and body are separate parts, so a gap falls between them. The size has to be read before
// body is moved from.
HttpReply HttpReply::ok(std::shared_ptr<const std::string> body) {
  HttpReply r;
  r.parts.push_back(json_head(200, "OK", body->size()));
  r.parts.push_back(std::move(body));
  return r;
}

// The length is taken from the tail part, which has already limited from to the size of the text:
// with "[" before and 100 bytes of text from byte 40 on, Content-Length is 1 + 60 = 61.
HttpReply HttpReply::ok_tail(std::string before, std::shared_ptr<const std::string> text, std::size_t from) {
  HttpReply r;
  ReplyPart tail(std::move(text), from);
  r.parts.push_back(json_head(200, "OK", before.size() + tail.bytes().size()) + before);
  r.parts.push_back(std::move(tail));
  return r;
}

HttpReply HttpReply::status(int code, std::string reason, std::string body) {
  HttpReply r;
  r.parts.push_back(json_head(code, reason, body.size()) + body);
  return r;
}

// The marker changes only the header; the body is framed as chunks whatever it says. An empty
// string among the chunks yields the same bytes as the terminator, so a reader stops there.
HttpReply HttpReply::chunked(std::vector<std::string> chunks, std::string marker) {
  HttpReply r;
  r.parts.push_back(http_head(200, "OK") + "Content-Type: application/json\r\n" + marker + "\r\n\r\n");
  for (auto& c : chunks) r.parts.push_back(hex(c.size()) + "\r\n" + c + "\r\n");
  r.parts.push_back("0\r\n\r\n");
  return r;
}

HttpReply HttpReply::raw(std::string bytes) {
  HttpReply r;
  r.parts.push_back(std::move(bytes));
  return r;
}

// Changes the temporary it is called on and moves it out, so that calls chain, as in
// ok(body).after(d).then_silent().
HttpReply HttpReply::then_silent(std::chrono::milliseconds hold_for) && {
  close_after = false;
  hold = hold_for;
  return std::move(*this);
}

HttpReply HttpReply::after(std::chrono::milliseconds d) && {
  delay = d;
  return std::move(*this);
}

struct FakeNode::Impl {
  mutable Mutex mu;
  std::map<std::string, Handler> routes VORL_GUARDED_BY(mu);  // "METHOD PATH", PATH possibly ending in "*"
  std::vector<ReceivedRequest> received VORL_GUARDED_BY(mu);
  bool recording VORL_GUARDED_BY(mu) = true;
  // Last: it serves with the members above, so it starts after them and stops before them.
  LoopbackServer server{[this](std::shared_ptr<tcp::socket> s) { return serve(std::move(s)); }};

  // Tries the exact key, then the "*" keys, then the exact key without the query. Among "*" keys
  // the first in the map's sorted order wins, not the longest: with "GET /a*" and "GET /a/b*", a
  // GET of /a/b/c gets the former, because '*' sorts before '/'. The handler is returned as a
  // copy, so replacing the route meanwhile does not disturb a call in progress.
  Handler find(const std::string& method, const std::string& path) {
    MutexLock l(mu);
    if (auto it = routes.find(method + " " + path); it != routes.end()) return it->second;
    for (auto& [key, h] : routes) {
      if (key.size() >= 2 && key.back() == '*') {
        std::string prefix = key.substr(0, key.size() - 1);
        if ((method + " " + path).rfind(prefix, 0) == 0) return h;
      }
    }
    // A query no route names is ignored, as a node that does not know it ignores it.
    if (const auto q = path.find('?'); q != std::string::npos) {
      if (auto it = routes.find(method + " " + path.substr(0, q)); it != routes.end()) return it->second;
    }
    return nullptr;
  }

  // An early co_return gives up the socket, which closes the connection with no answer and no
  // record of the request.
  asio::awaitable<void> serve(std::shared_ptr<tcp::socket> s) {
    std::string data;
    auto [ec, n] =
        co_await asio::async_read_until(*s, asio::dynamic_buffer(data, kMaxRequestBody), "\r\n\r\n", use_tuple);
    if (ec) co_return;
    ReceivedRequest req;
    // n counts the blank line's four bytes; data may already hold part of the body after them.
    std::string head = data.substr(0, n - 4);
    std::string line = head.substr(0, head.find("\r\n"));
    req.headers = head.size() > line.size() ? head.substr(line.size() + 2) : "";
    auto sp1 = line.find(' ');
    auto sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    if (sp1 != std::string::npos) {
      req.method = line.substr(0, sp1);
      // For "GET /info HTTP/1.1" the spaces are at 3 and 9, so the path is the 5 characters from 4
      // on. Without a second space it runs to the end of the line.
      req.path = line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
    }
    std::size_t length = 0;
    std::string lower = req.headers;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto at = lower.find("content-length:"); at != std::string::npos) {
      // A garbled or huge length closes the connection: an exception here would end the
      // server's thread, and a test may send anything.
      std::size_t from = lower.find_first_not_of(' ', at + 15);
      if (from == std::string::npos) co_return;
      auto [end, err] = std::from_chars(lower.data() + from, lower.data() + lower.size(), length);
      if (err != std::errc() || end == lower.data() + from || length > kMaxRequestBody) co_return;
    }
    // Reads only what the first read did not bring: with n 100, length 50 and 120 bytes in data,
    // 30 are missing.
    if (data.size() < n + length) {
      std::size_t missing = n + length - data.size();
      std::string more(missing, '\0');
      auto [rec, rn] = co_await asio::async_read(*s, asio::buffer(more), use_tuple);
      if (rec) co_return;
      data += more.substr(0, rn);
    }
    req.body = data.substr(n, length);
    req.raw = data.substr(0, n + length);
    req.received_at = std::chrono::steady_clock::now();
    // The largest value stands for "not recorded" and fails the bounds check at the end.
    std::size_t index = static_cast<std::size_t>(-1);
    {
      MutexLock l(mu);
      if (recording) {
        received.push_back(req);
        index = received.size() - 1;
      }
    }

    // Runs after mu is released, since find takes it again and a handler may call the node's own
    // members.
    Handler h = find(req.method, req.path);
    HttpReply reply = h ? h(req) : HttpReply::status(404, "Not Found", "not found");
    asio::steady_timer timer(server.io());
    if (reply.delay.count() > 0) {
      timer.expires_after(reply.delay);
      co_await timer.async_wait(use_tuple);
    }
    for (std::size_t i = 0; i < reply.parts.size(); ++i) {
      if (i > 0 && reply.gap.count() > 0) {
        timer.expires_after(reply.gap);
        co_await timer.async_wait(use_tuple);
      }
      // Written as the kernel takes it, not 64 KiB at a time (asio's own bound per write): a
      // ledger list of gigabytes served in small writes was slower than the wallet reads it.
      auto [wec, wn] = co_await asio::async_write(*s, asio::buffer(reply.parts[i].bytes()), large_writes, use_tuple);
      (void)wn;
      if (wec) break;
    }
    if (!reply.close_after) {
      if (reply.hold.count() > 0) {
        timer.expires_after(reply.hold);
        co_await timer.async_wait(use_tuple);
      } else {
        // Silent until the peer goes away or the node stops.
        char sink[256];
        // Input is discarded; the loop ends when the read fails, which stop() brings about by
        // closing the socket.
        for (;;) {
          auto [rec, rn] = co_await s->async_read_some(asio::buffer(sink), use_tuple);
          (void)rn;
          if (rec) break;
        }
      }
    }
    std::error_code ignored;
    s->shutdown(tcp::socket::shutdown_both, ignored);
    s->close(ignored);
    MutexLock l(mu);
    // The list may have been cleared and refilled while the reply was going out, so the index
    // alone could name another request; the arrival time confirms that it is the same one.
    if (index < received.size() && received[index].received_at == req.received_at)
      received[index].answered_at = std::chrono::steady_clock::now();
  }
};

FakeNode::FakeNode() : impl_(std::make_unique<Impl>()) {
  set("GET", "/info",
      HttpReply::ok(R"({"blocks":1,"difficulty":4,"last_price_sats":1000,"mempool":0,"version":"fake"})"));
  set("GET", "/supply", HttpReply::ok("50000000000"));
  set("GET", "/jackpot", HttpReply::ok("0"));
  set("GET", "/all_transactions", HttpReply::ok("[]"));
  set("GET", "/pool", HttpReply::ok("[]"));
  set("GET", "/swaps", HttpReply::ok("[]"));
  // Ten keys, each one digit repeated 64 times, with a comma before all but the first.
  std::string decoys = "[";
  for (int i = 0; i < 10; ++i) decoys += std::string(i ? "," : "") + "\"" + std::string(64, "0123456789"[i]) + "\"";
  set("GET", "/get_decoys/10", HttpReply::ok(decoys + "]"));
  set("POST", "/send_tx", HttpReply::ok(""));
  set("POST", "/order", HttpReply::ok(""));
  set("DELETE", "/order/*", HttpReply::ok(""));
}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
FakeNode::~FakeNode() = default;

std::uint16_t FakeNode::port() const { return impl_->server.port(); }

// Each request gets a copy of the reply, but the copies share the bytes of its parts.
void FakeNode::set(std::string method, std::string path, HttpReply reply) {
  set_handler(std::move(method), std::move(path), [reply](const ReceivedRequest&) { return reply; });
}

void FakeNode::set_handler(std::string method, std::string path, Handler handler) {
  MutexLock l(impl_->mu);
  impl_->routes[method + " " + path] = std::move(handler);
}

std::vector<ReceivedRequest> FakeNode::requests() const {
  MutexLock l(impl_->mu);
  return impl_->received;
}

// Filters a copy of the list, so mu is not held meanwhile. The path must match in full, including
// a query.
std::vector<ReceivedRequest> FakeNode::requests_for(const std::string& path) const {
  std::vector<ReceivedRequest> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void FakeNode::clear_requests() {
  MutexLock l(impl_->mu);
  impl_->received.clear();
}

// Collecting and clearing under one lock means that no request can arrive in between and be lost
// unseen.
std::vector<std::string> FakeNode::take_paths(std::string_view prefix) {
  MutexLock l(impl_->mu);
  std::vector<std::string> out;
  for (const auto& r : impl_->received)
    if (r.path.starts_with(prefix)) out.push_back(r.path);
  impl_->received.clear();
  return out;
}

// Turning it off keeps what is already recorded.
void FakeNode::set_recording(bool on) {
  MutexLock l(impl_->mu);
  impl_->recording = on;
}

void FakeNode::stop() { impl_->server.stop(); }

}  // namespace vorl::fake
