#include "node/node_reach.h"

#include <utility>

#include "base/mutex.h"
#include "tor/tor_status.h"

namespace vorl::node {
namespace {

struct Shared {
  Mutex mu;
  NodeState last VORL_GUARDED_BY(mu) = NodeState::Unknown;  // Unknown, Reachable or Unreachable
  NodeUnreachable last_reason VORL_GUARDED_BY(mu) = NodeUnreachable::TorNotConnected;
  int opening VORL_GUARDED_BY(mu) = 0;  // streams being opened now
  EventSink sink VORL_GUARDED_BY(mu);
};
Shared& shared() {
  static auto* s = new Shared();  // reported from tasks until exit
  return *s;
}

const char* state_name(NodeState s) {
  switch (s) {
    case NodeState::Unknown: return "unknown";
    case NodeState::Reachable: return "reachable";
    case NodeState::Trying: return "trying";
    case NodeState::Unreachable: return "unreachable";
  }
  return "unknown";
}

void emit(const EventSink& sink, const NodeStatus& status) {
  if (!sink) return;
  try {
    sink(kNodeStatusEvent, to_json(status));
  } catch (...) {
    // The page not listening is no reason to stop an exchange.
  }
}

}  // namespace

std::string_view node_unreachable_text(NodeUnreachable kind) {
  switch (kind) {
    case NodeUnreachable::TorNotConnected: return "Tor n'est pas connecté : le nœud ne peut pas être joint.";
    case NodeUnreachable::OnionNotAnswering: return "Le service onion du nœud ne répond pas.";
    case NodeUnreachable::OnionAddressRefused:
      return "Tor refuse l'adresse onion du nœud : vérifiez-la dans les paramètres réseau.";
    case NodeUnreachable::NodeAnswerUnusable: return "Le nœud répond, mais sa réponse est inutilisable.";
  }
  return "Le service onion du nœud ne répond pas.";
}

std::string_view node_unreachable_name(NodeUnreachable kind) {
  switch (kind) {
    case NodeUnreachable::TorNotConnected: return "tor";
    case NodeUnreachable::OnionNotAnswering: return "onion";
    case NodeUnreachable::OnionAddressRefused: return "address";
    case NodeUnreachable::NodeAnswerUnusable: return "node";
  }
  return "onion";
}

NodeUnreachable classify_stream_failure(const net::Socks5Outcome& outcome, bool tor_connected) {
  switch (outcome.failure) {
    case net::Socks5Failure::ProxyUnreachable:
    case net::Socks5Failure::ProxyProtocol:
      // What should be Tor's SOCKS port is not there, or is not Tor.
      return NodeUnreachable::TorNotConnected;
    case net::Socks5Failure::Refused:
      switch (outcome.reply) {
        case 0x03: return NodeUnreachable::TorNotConnected;      // Tor has no way into its network
        case 0xF6: return NodeUnreachable::OnionAddressRefused;  // not a valid onion address
        default:
          // Tor reached its network and tried: the service is unknown, unreachable or refusing
          // (F0-F5, F7, or the plain codes when ExtendedErrors is off).
          return NodeUnreachable::OnionNotAnswering;
      }
    case net::Socks5Failure::None: break;
  }
  // No word from the SOCKS exchange (an attempt out of time, a client that does not tell).
  return tor_connected ? NodeUnreachable::OnionNotAnswering : NodeUnreachable::TorNotConnected;
}

Json to_json(const NodeStatus& status) {
  Json j = Json::object();
  j["state"] = state_name(status.state);
  j["reason"] = status.reason ? std::string(node_unreachable_name(*status.reason)) : std::string();
  j["text"] = status.reason ? std::string(node_unreachable_text(*status.reason)) : std::string();
  return j;
}

NodeAttempt::NodeAttempt() {
  MutexLock lock(shared().mu);
  ++shared().opening;
}

NodeAttempt::~NodeAttempt() {
  if (!opening_) return;
  MutexLock lock(shared().mu);
  if (shared().opening > 0) --shared().opening;
}

void NodeAttempt::opened() {
  EventSink sink;
  {
    Shared& s = shared();
    MutexLock lock(s.mu);
    if (opening_ && s.opening > 0) --s.opening;
    opening_ = false;
    const bool was = s.last == NodeState::Reachable;
    s.last = NodeState::Reachable;
    if (was) return;
    sink = s.sink;
  }
  emit(sink, NodeStatus{NodeState::Reachable, std::nullopt});
}

void NodeAttempt::failed(NodeUnreachable kind) {
  EventSink sink;
  {
    Shared& s = shared();
    MutexLock lock(s.mu);
    s.last = NodeState::Unreachable;
    s.last_reason = kind;
    sink = s.sink;
  }
  emit(sink, NodeStatus{NodeState::Unreachable, kind});
}

NodeStatus current_node_status() {
  bool opening;
  NodeStatus st;
  {
    Shared& s = shared();
    MutexLock lock(s.mu);
    if (s.last == NodeState::Unreachable) return NodeStatus{NodeState::Unreachable, s.last_reason};
    opening = s.opening > 0;
    st.state = s.last;
  }
  if (!opening) return st;
  // Read outside our lock: tor_status has a lock of its own.
  const bool tor_connected = tor::last_tor_status().state == tor::TorState::Connected;
  return NodeStatus{NodeState::Trying,
                    tor_connected ? NodeUnreachable::OnionNotAnswering : NodeUnreachable::TorNotConnected};
}

void set_node_status_sink(EventSink sink) {
  MutexLock lock(shared().mu);
  shared().sink = std::move(sink);
}

namespace testing {
void reset_node_status() {
  MutexLock lock(shared().mu);
  shared().last = NodeState::Unknown;
  shared().opening = 0;
}
}  // namespace testing

}  // namespace vorl::node
