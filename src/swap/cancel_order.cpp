#include "swap/cancel_order.h"

#include "node/tor_fetch.h"

namespace vorl::swap {

std::string percent_encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // "." is encoded too: a segment "." or ".." would otherwise be read as this folder or the
  // one above it (RFC 3986 dot segments), and the DELETE would reach another path.
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

asio::awaitable<Result<std::string>> cancel_order(std::string order_id) {
  const auto sent = co_await node::tor_fetch("DELETE", "/order/" + percent_encode_segment(order_id));
  if (!sent) co_return fail(sent.error());
  co_return std::string("Ordre annulé avec succès");
}

}  // namespace vorl::swap
