// A scriptable stand-in for the Vorlcoin node, listening on 127.0.0.1 (an ephemeral port).
// It serves every endpoint the wallet calls with a plausible default answer; tests replace
// answers per endpoint and read back what the node received. Reach it through FakeSocks
// (fake_socks.h), which maps the node's onion host:8100 to port().
//
// Thread-safety: every public member may be called from any thread while the node runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::fake {

// Bytes of a reply, shared rather than copied: a large answer (the development network's
// ledger list) is served to every request without a copy of its own.
class ReplyPart {
 public:
  ReplyPart(std::string bytes) : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  ReplyPart(const char* bytes) : ReplyPart(std::string(bytes)) {}
  ReplyPart(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  // Only the shared bytes from `from` on (at most their size).
  ReplyPart(std::shared_ptr<const std::string> bytes, std::size_t from)
      : bytes_(std::move(bytes)), from_(std::min(from, bytes_->size())) {}
  [[nodiscard]] std::string_view bytes() const { return std::string_view(*bytes_).substr(from_); }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::size_t from_ = 0;
};

// What the node writes back on one connection.
struct HttpReply {
  std::vector<ReplyPart> parts;                    // written in order, as they are
  std::chrono::milliseconds delay{0};              // pause before the first part
  std::chrono::milliseconds gap{0};                // pause between parts
  bool close_after = true;                         // false: stay open and silent afterwards
  std::chrono::milliseconds hold{0};               // with close_after false: close after this long (0: at stop)

  // "HTTP/1.1 200 OK", a JSON content type, Content-Length, then `body`; closes.
  [[nodiscard]] static HttpReply ok(std::string body);
  // The same with a body that is shared, not copied.
  [[nodiscard]] static HttpReply ok(std::shared_ptr<const std::string> body);
  // "200 OK" whose body is `before` then the shared `text` from byte `from` on, not copied.
  [[nodiscard]] static HttpReply ok_tail(std::string before, std::shared_ptr<const std::string> text, std::size_t from);
  // "HTTP/1.1 <code> <reason>" with Content-Length and `body`; closes.
  [[nodiscard]] static HttpReply status(int code, std::string reason, std::string body = "");
  // "HTTP/1.1 200 OK" and `marker` (default "Transfer-Encoding: chunked") as a header, then
  // `chunks` each as "<hex size>\r\n<bytes>\r\n", then "0\r\n\r\n". Each chunk is its own part.
  [[nodiscard]] static HttpReply chunked(std::vector<std::string> chunks,
                                         std::string marker = "Transfer-Encoding: chunked");
  // Exactly `bytes`, nothing added.
  [[nodiscard]] static HttpReply raw(std::string bytes);
  // This reply, but the connection stays open and silent after the last byte.
  [[nodiscard]] HttpReply then_silent(std::chrono::milliseconds hold_for = std::chrono::milliseconds(0)) &&;
  // This reply, sent after `d`.
  [[nodiscard]] HttpReply after(std::chrono::milliseconds d) &&;
};

// One request as the node read it.
struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string headers;  // the header block after the request line, as received (CR LF separated)
  std::string body;     // Content-Length bytes after the header block
  std::string raw;      // every byte received, header block and body
  std::chrono::steady_clock::time_point received_at;  // when the request was complete
  std::chrono::steady_clock::time_point answered_at;  // when the connection was closed by the node
};

using Handler = std::function<HttpReply(const ReceivedRequest&)>;

class FakeNode {
 public:
  // Starts listening at once. Defaults: GET "/info" {"blocks":1,"last_price_sats":1000,...},
  // "/supply" and "/jackpot" bare integers, "/all_transactions", "/pool", "/swaps" "[]",
  // "/get_decoys/10" ten hex keys, POST "/send_tx" and "/order" and DELETE "/order/<id>"
  // answered 200 with an empty body; anything else 404.
  FakeNode();
  ~FakeNode();
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;

  [[nodiscard]] std::uint16_t port() const;

  // Answers `method` `path` with `reply` from now on. A `path` ending in "*" matches every
  // path with that prefix ("/order/*").
  void set(std::string method, std::string path, HttpReply reply);
  // Answers `method` `path` by calling `handler` for each request.
  void set_handler(std::string method, std::string path, Handler handler);

  // Every request received so far, in arrival order (complete ones only).
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
  // The requests for one path, in arrival order.
  [[nodiscard]] std::vector<ReceivedRequest> requests_for(const std::string& path) const;
  void clear_requests();
  // The paths of the requests received so far that start with `prefix`, in arrival order; then
  // forgets every request (clear_requests), so that the next call tells what came after.
  [[nodiscard]] std::vector<std::string> take_paths(std::string_view prefix);
  // Whether requests are kept for requests() (on at the start). A long-running node (the
  // development network) turns it off so that memory does not grow with every request.
  void set_recording(bool on);

  // Stops accepting and closes every open connection. Also done by the destructor.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorl::fake
