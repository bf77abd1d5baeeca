// The libcurl HTTP(S) client the Bitcoin wallet reaches Esplora with: every request through one
// proxy (socks5h:// so that host names are resolved by the proxy, that is inside Tor), TLS with
// verified certificates for https:// URLs, a time limit per request, and several requests in
// flight at once on one thread (curl's multi interface: no thread waits per request).
//
// Not synchronised: one client is used by one thread at a time (it may move between threads).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "net/net_error.h"

namespace vorl::net {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // http:// or https:// only
  std::string body;            // sent for POST, as text/plain
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string content_type;  // as received, empty when none
};

struct HttpOptions {
  std::string proxy = "socks5h://127.0.0.1:9150";
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};  // per request, connection included
  std::size_t max_in_flight = 4;
  std::size_t max_body = 8u << 20;  // a longer answer fails with "Réponse trop longue"
};

class HttpClient {
 public:
  // Fails with NetError::BadProxy when `options.proxy` is not a socks5h://[USER:PASS@]HOST:PORT
  // URL (user and password in letters, digits and "-._~"), and with
  // NetError::ClientUnavailable when libcurl cannot make its handles.
  [[nodiscard]] static Result<HttpClient> create(HttpOptions options);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Queues `request`; it starts as soon as fewer than max_in_flight requests are running.
  // Returns its tag (0, 1, 2... in submission order).
  [[nodiscard]] std::size_t submit(HttpRequest request);

  // Runs the transfers until one ends, and returns its tag and outcome: the response (whatever
  // its status), or the transport failure's text (curl's own wording, e.g. "Timeout was
  // reached"). nullopt when nothing is queued or running.
  [[nodiscard]] std::optional<std::pair<std::size_t, Result<HttpResponse>>> next();

  // `request` on its own: submit() and wait for it. Other queued requests progress meanwhile
  // and their outcomes are kept for next().
  [[nodiscard]] Result<HttpResponse> perform(HttpRequest request);

  // Requests started so far (each transfer counts once).
  [[nodiscard]] std::size_t requests_started() const;

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// `text` percent-encoded as one URL path segment: every byte other than A-Z a-z 0-9 - _ ~
// becomes %XX, so a caller's text can neither add path segments nor a query.
[[nodiscard]] std::string percent_encode_segment(std::string_view text);

}  // namespace vorl::net
