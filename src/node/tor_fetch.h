// The node exchange: one HTTP/1.1 request to the node's onion service over a fresh Tor stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::node {

// Sends `method` `path` (both verbatim in the request line; `path` begins with "/", else the
// result is an internal error and nothing is sent) to the
// node at config::node_host() port 8100 and returns the answer's body: de-chunked when the
// answer says "transfer-encoding: chunked", converted to UTF-8 with invalid bytes replaced,
// trimmed of surrounding white space. `body`, when present, is sent as JSON with its
// Content-Length. The caller parses the returned text itself.
//
// Exchanges are strictly sequential across the process (the TOR_LOCK queue, at most 60 s of
// waiting). On failure returns the French error text, unchanged from the layer that failed:
// "❌ [TOR] Timeout file d'attente", "Impossible de démarrer Tor après 3 tentatives",
// "❌ [TOR] Abandon de la mission.", "Erreur écriture: …", "Erreur flush: …",
// "Erreur lecture: …", "Réponse corrompue", or "Erreur HTTP: " followed by the header block.
// An answer longer than kMaxNodeResponseBytes is not read further: "Erreur lecture: réponse
// de plus de 1024 Mio".
//
// Reading ends at the end of the stream, or at a silence: 5 s when the answer gave no length
// (what came is the answer), 30 s while an answer that declared its Content-Length (and is not
// chunked) has not reached it. Such an answer that ends short, by silence or by the stream's
// end, is "Erreur lecture: réponse coupée (N octets reçus sur M)" (M the header block and
// declared body; " sur M" left out for a length beyond any size), never a short body. An
// answer slower than 16 KiB/s on average once its first 60 s are past (counted from their
// end) is "Erreur lecture: réponse trop lente". The declared length reserves room for the body
// only up to twice what has arrived.
// A tor that is found dead after a failed attempt to open the stream is replaced at once
// (get_tor_client) and the next attempt goes through the new one, within this call.
// Every argument is taken by value: the coroutine owns them.
[[nodiscard]] asio::awaitable<Result<std::string>> tor_fetch(std::string method, std::string path,
                                                             std::optional<std::string> body = std::nullopt);

// Where a streamed answer's body goes: its text piece by piece as it arrives (de-chunked, UTF-8
// repaired, each piece made of whole characters, not trimmed). An error ends the exchange with it.
using BodyConsumer = std::function<Status(std::string_view text)>;

// tor_fetch for an answer too large to hold: a GET whose body is handed to `consume` while it
// arrives, never kept. No answer bound (the reading rules end a hostile answer); the status is
// judged as soon as the header block is whole ("Erreur HTTP: " and the block, without reading
// the body); no header block: "Réponse corrompue". The consumer's error is the result.
// `progress`, when given, is told the body bytes received so far and the body's declared length.
// `refused`, when given, is called when the node did answer, but not with a 200 answer (a status
// line of another status, or no header block before the stream ended): a caller that asked for
// something the node may not know can then tell that from an exchange that failed.
[[nodiscard]] asio::awaitable<Status> tor_fetch_stream(
    std::string method, std::string path, BodyConsumer consume,
    std::function<void(std::size_t, std::optional<std::size_t>)> progress = nullptr,
    std::function<void()> refused = nullptr);

// The longest answer tor_fetch reads from the node. The ledger list, far the largest, is never
// read whole (tor_fetch_stream); every other answer is small. A gibibyte leaves room to grow,
// while an endless answer from a broken or hostile node ends with an error instead of growing
// memory until the process dies.
inline constexpr std::size_t kMaxNodeResponseBytes = 1024u * 1024 * 1024;

namespace testing {
// Test seam: how long tor_fetch waits for TOR_LOCK (60 s in the product). Tests only.
void set_tor_lock_wait(std::chrono::milliseconds wait);
// Test seam: the answer bound (kMaxNodeResponseBytes in the product), and the text's "256".
void set_node_response_limit(std::size_t bytes);
// Test seam: the two silences (5 s and 30 s in the product).
void set_read_silences(std::chrono::milliseconds undeclared, std::chrono::milliseconds declared);
// Test seam: the slow-answer rule's grace and rate (60 s, 16 KiB/s in the product).
void set_slow_answer_rule(std::chrono::milliseconds grace, std::uint64_t bytes_per_second);
// Test seam: the pause after a failed attempt to open the stream (2 s in the product).
void set_connect_pause(std::chrono::milliseconds pause);
// Every read rule back to the product's.
void reset_read_rules();
}  // namespace testing

}  // namespace vorl::node
