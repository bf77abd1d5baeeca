/*
 * Runs HTTP requests through one SOCKS proxy on curl's multi interface, using the caller's thread.
 * A request moves from queued to running to finished, and its tag identifies it throughout.
 * Submitting only queues: transfers start and progress inside next(), which perform() also calls.
 * A request that cannot be set up goes straight to finished, so its failure comes back like any
 * other outcome. The client must be created through create(), which checks the proxy and makes the
 * multi handle the rest relies on.
 */
#include "net/http_client.h"

#include <array>
#include <map>
#include <mutex>

#include <cctype>

#include <curl/curl.h>

#include "base/config.h"
#include "net/net_error.h"

namespace vorl::net {
namespace {

// curl_global_init must run before any handle is made; the once flag makes that hold when clients
// are created on several threads.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool valid_proxy(const std::string& proxy) {
  constexpr std::string_view kScheme = "socks5h://";
  if (proxy.rfind(kScheme, 0) != 0) return false;
  std::string rest = proxy.substr(kScheme.size());
  // An optional "USER:PASS@" (the wallet's bridge asks for one), in characters a URL takes as
  // they are.
  if (const auto at = rest.rfind('@'); at != std::string::npos) {
    const std::string userinfo = rest.substr(0, at);
    // A user name is required and so is the colon; an empty password, as in "u:", is accepted.
    const auto colon = userinfo.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    // The search above took the last '@', so an earlier one lands in userinfo and is rejected
    // here.
    for (char c : userinfo)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_' || c == '.' || c == '~'))
        return false;
    rest = rest.substr(at + 1);
  }
  return config::parse_host_port(rest).has_value();
}

// One request with its curl handle. Curl keeps raw pointers to this object, its error buffer and
// its request body, so it lives behind a unique_ptr and must not change address while the handle
// is in use.
struct Transfer {
  std::size_t tag = 0;
  HttpRequest request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::size_t max_body = 0;
  bool too_long = false;
  std::array<char, CURL_ERROR_SIZE> error{};

  ~Transfer() {
    if (headers != nullptr) curl_slist_free_all(headers);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

// Curl calls this for each piece of the body. A body of exactly max_body bytes still fits; the
// piece that would exceed it is dropped whole, and too_long lets collect() tell this case from
// other write errors.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > t->max_body) {
    t->too_long = true;
    return 0;  // makes curl end the transfer with a write error
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

// The state behind HttpClient. The queued, running and finished containers hold the successive
// stages of a request; running is keyed by easy handle because that is what curl's completion
// messages carry.
struct HttpClient::Impl {
  HttpOptions options;
  CURLM* multi = nullptr;
  std::size_t next_tag = 0;
  std::size_t started = 0;
  std::deque<std::unique_ptr<Transfer>> queued;
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  std::deque<std::pair<std::size_t, Result<HttpResponse>>> finished;

  // Order matters: handles leave the multi handle first, then clearing the map frees them, and the
  // multi handle goes last.
  ~Impl() {
    for (auto& [easy, t] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // Sets up one easy handle. An error here is reported as that request's outcome.
  Status prepare(Transfer& t) {
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return fail(NetError::ClientUnavailable);
    CURL* e = t.easy;
    bool ok = true;
    // Remembers the first failure while letting the remaining options be set, so one test of ok at
    // the end covers them all.
    auto set = [&ok](CURLcode c) { ok = ok && c == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_PROXY, options.proxy.c_str()));
    set(curl_easy_setopt(e, CURLOPT_NOPROXY, ""));  // the proxy even for hosts a variable exempts
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_data));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error.data()));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    // Curl copies neither the header list nor the POST body, so both stay owned by the Transfer
    // until it is destroyed.
    if (t.request.method == "POST") {
      t.headers = curl_slist_append(nullptr, "Content-Type: text/plain");
      set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.request.body.size())));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.c_str()));
    } else if (t.request.method != "GET") {
      return fail(NetError::UnsupportedMethod);
    }
    if (!ok) return fail(NetError::ClientUnavailable);
    return {};
  }

  // Fills the free slots in submission order. A request that fails to set up takes no slot and is
  // not counted as started; the loop goes on to the next one.
  void start_queued() {
    while (running.size() < options.max_in_flight && !queued.empty()) {
      auto t = std::move(queued.front());
      queued.pop_front();
      t->max_body = options.max_body;
      auto ready = prepare(*t);
      if (ready && curl_multi_add_handle(multi, t->easy) != CURLM_OK) ready = fail(NetError::ClientUnavailable);
      if (!ready) {
        finished.emplace_back(t->tag, fail(std::move(ready.error())));
        continue;
      }
      ++started;
      CURL* easy = t->easy;
      running.emplace(easy, std::move(t));
    }
  }

  // Turns each completion message from curl into an entry in finished and frees its slot in
  // running. An HTTP error status such as 404 is still a response here, not a failure.
  void collect() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = running.find(m->easy_handle);
      if (it == running.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      running.erase(it);
      curl_multi_remove_handle(multi, t->easy);
      const CURLcode code = m->data.result;
      // Tested before the curl code, which for an oversized body would only report a generic write
      // error.
      if (t->too_long) {
        finished.emplace_back(t->tag, fail(NetError::ResponseTooLong));
      } else if (code != CURLE_OK) {
        // The error buffer holds the more detailed message but may be empty; curl's fixed text for
        // the code then stands in.
        std::string text = t->error[0] != '\0' ? std::string(t->error.data()) : curl_easy_strerror(code);
        finished.emplace_back(t->tag, fail(NetError::TransferFailed, text));
      } else {
        HttpResponse r;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        // This string belongs to the easy handle, so it is copied before the Transfer goes away.
        char* type = nullptr;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
          r.content_type = type;
        r.body = std::move(t->body);
        finished.emplace_back(t->tag, std::move(r));
      }
    }
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(HttpOptions options) {
  if (!valid_proxy(options.proxy)) return fail(NetError::BadProxy);
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // With zero slots nothing would ever start, and next() would report nullopt while requests were
  // still queued.
  if (impl->options.max_in_flight == 0) impl->options.max_in_flight = 1;
  impl->multi = curl_multi_init();
  if (impl->multi == nullptr) return fail(NetError::ClientUnavailable);
  return HttpClient(std::move(impl));
}

std::size_t HttpClient::submit(HttpRequest request) {
  auto t = std::make_unique<Transfer>();
  t->tag = impl_->next_tag++;
  t->request = std::move(request);
  const std::size_t tag = t->tag;
  impl_->queued.push_back(std::move(t));
  return tag;
}

// Each round refills the slots, returns a finished outcome if there is one, and otherwise drives
// curl. Stored outcomes are therefore handed out without touching the network.
std::optional<std::pair<std::size_t, Result<HttpResponse>>> HttpClient::next() {
  Impl& m = *impl_;
  for (;;) {
    m.start_queued();
    if (!m.finished.empty()) {
      auto done = std::move(m.finished.front());
      m.finished.pop_front();
      return done;
    }
    if (m.running.empty()) return std::nullopt;
    int still = 0;
    if (curl_multi_perform(m.multi, &still) != CURLM_OK) {
      // The multi handle itself failed: every running transfer ends with that failure.
      for (auto& [easy, t] : m.running) {
        curl_multi_remove_handle(m.multi, easy);
        m.finished.emplace_back(t->tag, fail(NetError::ClientUnavailable));
      }
      m.running.clear();
      continue;
    }
    m.collect();
    // Sleeps until a socket is ready or one second passes, but only when there is no outcome to
    // return yet.
    if (m.finished.empty() && !m.running.empty()) (void)curl_multi_poll(m.multi, nullptr, 0, 1000, nullptr);
  }
}

// Outcomes of other requests are held in a local list: put back into finished at once, next()
// would return them again and again.
Result<HttpResponse> HttpClient::perform(HttpRequest request) {
  const std::size_t tag = submit(std::move(request));
  std::deque<std::pair<std::size_t, Result<HttpResponse>>> others;
  for (;;) {
    auto done = next();
    if (!done) return fail(NetError::ClientUnavailable);  // unreachable: the request was queued
    if (done->first == tag) {
      // Walking backwards while pushing to the front restores the order: for others a, b, first b
      // then a is pushed, leaving a, b.
      for (auto it = others.rbegin(); it != others.rend(); ++it) impl_->finished.push_front(std::move(*it));
      return std::move(done->second);
    }
    others.push_back(std::move(*done));
  }
}

std::size_t HttpClient::requests_started() const { return impl_->started; }

// '.' is encoded as well: a segment of "." or ".." would otherwise be folded away by curl's
// dot-segment removal and climb out of the address path.
std::string percent_encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps the shift below within the table for bytes over 127: 0xE9 gives 14 and
  // 9, hence "%E9".
  for (unsigned char c : text) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace vorl::net
