// What Tor is doing, told to the page with the event "tor-status" (beside "network-update",
// "scan-progress" and "node-status"): its bootstrap progress and phase while it connects (read from the control
// port), then connected, or failed with the reason. The last status is kept for a page that
// asks (get_tor_status), since events are not replayed.
//
// Payload: {"state":"connecting"|"connected"|"failed","progress":0..100,"phase":TEXT,"reason":TEXT}
// with the phase in French ("Chargement des descriptions des relais") and the reason the French
// error text of a failure ("" otherwise).
#pragma once

#include <string>
#include <string_view>

#include "base/events.h"
#include "base/result.h"

namespace vorl::tor {

inline constexpr std::string_view kTorStatusEvent = "tor-status";

enum class TorState { Idle, Connecting, Connected, Failed };

// The reason of a failed status when Tor's SOCKS port does not answer as Tor (reported by the
// node exchange, which is the first to find out for a Tor the wallet did not start).
inline constexpr std::string_view kTorSocksSilentText = "Le port SOCKS de Tor ne répond pas";

struct TorStatus {
  TorState state = TorState::Idle;
  int progress = 0;
  std::string phase;
  std::string reason;
};

// The French text of a bootstrap phase tag of tor ("loading_descriptors", "circuit_create",
// "done", …); an unknown tag reads "Connexion au réseau Tor".
[[nodiscard]] std::string tor_phase_text(std::string_view tag);

// Keeps `status` as the last one and emits it (an emit that throws is ignored). A connecting
// status equal to the last one is not emitted again. Thread-safe.
void report_tor_status(TorStatus status);

// The last status reported ("idle", progress 0, before Tor is first needed).
[[nodiscard]] TorStatus last_tor_status();
[[nodiscard]] Json to_json(const TorStatus& status);

// Where "tor-status" goes (the window's page; none until set). May be called from any thread.
void set_tor_status_sink(EventSink sink);

}  // namespace vorl::tor
