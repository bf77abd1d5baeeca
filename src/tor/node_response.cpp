#include "tor/node_response.h"

#include "base/log.h"
#include "base/utf8.h"
#include "tor/dechunk.h"
#include "tor/unicode_space.h"

namespace vorl {

Result<std::string> read_node_response(std::string_view raw) {
  // "\r\n\r\n" is plain ASCII, which the lossy conversion never alters, so splitting the bytes
  // here splits the text at the same place; keeping the body as bytes lets de-chunking join
  // a character that a chunk boundary cut in two.
  const std::size_t split = raw.find("\r\n\r\n");
  if (split == std::string_view::npos) {
    log_line("❌ [TOR] Réponse inexploitable (" + std::to_string(raw.size()) + " octets)");
    return fail("Réponse corrompue");
  }
  const std::string headers = utf8_lossy(raw.substr(0, split));
  std::string_view body_bytes = raw.substr(split + 4);

  std::string lowered = headers;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string body;
  if (lowered.find("transfer-encoding: chunked") != std::string::npos) {
    log_line("🧩 [TOR] Découpage Chunked détecté. Reconstruction en cours...");
    body = utf8_lossy(dechunk(body_bytes));
  } else {
    body = utf8_lossy(body_bytes);
  }
  body = std::string(trim_unicode_space(body));

  if (headers.find("200 OK") == std::string::npos) return fail("Erreur HTTP: " + headers);
  log_line("🎯 [TOR] Extraction réussie (" + std::to_string(body.size()) + " octets)");
  return body;
}

}  // namespace vorl
