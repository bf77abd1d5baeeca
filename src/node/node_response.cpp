#include "node/node_response.h"

#include "base/log.h"
#include "base/unicode_space.h"
#include "base/utf8.h"
#include "node/dechunk.h"

namespace vorl::node {

bool is_ok_status_line(std::string_view headers) {
  const std::string_view line = headers.substr(0, headers.find("\r\n"));
  // "HTTP/x.y", one space, the code, one space, the reason phrase "OK".
  const std::size_t sp = line.find(' ');
  if (!line.starts_with("HTTP/") || sp == std::string_view::npos) return false;
  return line.substr(sp + 1).starts_with("200 OK");
}

bool is_chunked_header_block(std::string_view headers) {
  static constexpr std::string_view kMarker = "transfer-encoding: chunked";
  if (headers.size() < kMarker.size()) return false;
  for (std::size_t at = 0; at + kMarker.size() <= headers.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < kMarker.size() && same; ++k) {
      char c = headers[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kMarker[k];
    }
    if (same) return true;
  }
  return false;
}

Result<std::string> read_node_response(std::string raw) {
  // "\r\n\r\n" is plain ASCII, which the lossy conversion never alters, so splitting the bytes
  // here splits the text at the same place; keeping the body as bytes lets de-chunking join
  // a character that a chunk boundary cut in two.
  const std::size_t split = raw.find("\r\n\r\n");
  if (split == std::string::npos) {
    log_line("❌ [TOR] Réponse inexploitable (" + std::to_string(raw.size()) + " octets)");
    return fail("Réponse corrompue");
  }
  const std::string headers = utf8_lossy(std::string_view(raw).substr(0, split));

  // The body is worked on in the response's own buffer wherever it can be: the ledger list is
  // the largest text the wallet reads, and each copy of it would cost its whole size again.
  std::string body;
  if (is_chunked_header_block(headers)) {
    log_line("🧩 [TOR] Découpage Chunked détecté. Reconstruction en cours...");
    body = dechunk(std::string_view(raw).substr(split + 4));
    std::string().swap(raw);
  } else {
    raw.erase(0, split + 4);
    body = std::move(raw);
  }
  if (!is_valid_utf8(body)) body = utf8_lossy(body);
  const std::string_view trimmed = trim_unicode_space(body);
  const std::size_t lead = static_cast<std::size_t>(trimmed.data() - body.data());
  const std::size_t kept = trimmed.size();
  body.erase(lead + kept);
  body.erase(0, lead);

  if (!is_ok_status_line(headers)) return fail("Erreur HTTP: " + headers);
  log_line("🎯 [TOR] Extraction réussie (" + std::to_string(body.size()) + " octets)");
  return body;
}

}  // namespace vorl::node
