// Whether the node can be reached, and when not, why: told to the page with the event
// "node-status" (beside "network-update" and "tor-status"), and kept for a page that asks
// (get_node_status), since events are not replayed.
//
// Every node exchange reports here: when its stream opens (reachable), and each time an attempt
// to open it fails or the node's answer cannot be used (unreachable, with the kind of failure).
// The kind is decided from what the failure is, never from its text: Tor not connected (no
// client, the SOCKS port not there, the SOCKS reply "network unreachable"), the onion service
// not answering (Tor's other refusals, ExtendedErrors' onion codes F0-F5 and F7, an attempt
// that ran out of time), the onion address refused by Tor (F6), or the node answering with
// something unusable.
//
// Payload: {"state":"unknown"|"reachable"|"trying"|"unreachable","reason":REASON,"text":TEXT}
//   REASON: "" | "tor" | "onion" | "address" | "node"; TEXT its French text ("" when reachable).
//   "trying": a stream is being opened and nothing has failed since the last success; REASON
//   is then what it waits for (Tor while Tor is not connected, otherwise the onion service).
// The event is emitted each time an unreachable outcome is reported (each failed attempt, so a
// page told to try again hears of the next failure) and when the node becomes reachable again
// after being unreachable or unknown; "trying" is never emitted, only answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/events.h"
#include "base/result.h"
#include "net/socks5_client.h"

namespace vorl::node {

inline constexpr std::string_view kNodeStatusEvent = "node-status";

enum class NodeUnreachable : std::uint8_t {
  TorNotConnected,
  OnionNotAnswering,
  OnionAddressRefused,
  NodeAnswerUnusable
};

// The French text of a kind, shown as it is by the page:
//   TorNotConnected      "Tor n'est pas connecté : le nœud ne peut pas être joint."
//   OnionNotAnswering    "Le service onion du nœud ne répond pas."
//   OnionAddressRefused  "Tor refuse l'adresse onion du nœud : vérifiez-la dans les paramètres réseau."
//   NodeAnswerUnusable   "Le nœud répond, mais sa réponse est inutilisable."
[[nodiscard]] std::string_view node_unreachable_text(NodeUnreachable kind);
// "tor", "onion", "address", "node".
[[nodiscard]] std::string_view node_unreachable_name(NodeUnreachable kind);

// The kind of a stream that could not be opened, from what the SOCKS exchange said (`outcome`,
// None when the client gave no outcome) and whether Tor reports itself connected. A timed-out
// attempt has outcome None.
[[nodiscard]] NodeUnreachable classify_stream_failure(const net::Socks5Outcome& outcome, bool tor_connected);

enum class NodeState : std::uint8_t { Unknown, Reachable, Trying, Unreachable };

struct NodeStatus {
  NodeState state = NodeState::Unknown;
  std::optional<NodeUnreachable> reason;  // set for Trying and Unreachable
};
[[nodiscard]] Json to_json(const NodeStatus& status);

// What an exchange reports, for as long as it opens its stream: made when it begins to (the
// status may then read Trying), told each failed attempt and the stream opened (Reachable);
// an attempt ended without a stream (given up, cancelled) no longer counts once destroyed.
// Thread-safe; an emit that throws is ignored.
class NodeAttempt {
 public:
  NodeAttempt();
  ~NodeAttempt();
  NodeAttempt(const NodeAttempt&) = delete;
  NodeAttempt& operator=(const NodeAttempt&) = delete;

  void failed(NodeUnreachable kind);
  void opened();

 private:
  bool opening_ = true;
};

// The status now: the last failure while it stands (until a stream opens), else Trying while
// a stream is being opened, else the last outcome.
[[nodiscard]] NodeStatus current_node_status();

// Where "node-status" goes (the window's page; none until set). May be called from any thread.
void set_node_status_sink(EventSink sink);

namespace testing {
// Back to Unknown, with nothing being opened. Tests only.
void reset_node_status();
}  // namespace testing

}  // namespace vorl::node
