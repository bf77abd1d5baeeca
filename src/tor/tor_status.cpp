/*
 * Holds the process's one Tor status and the sink its events go to, both guarded by a single
 * mutex. A report stores the status and copies the sink under the lock, then builds the JSON and
 * calls the sink with the lock released. A question about the last status is answered from the
 * stored copy, whether or not a sink was set.
 */
#include "tor/tor_status.h"
#include "base/mutex.h"

#include <utility>

namespace vorl::tor {
namespace {

struct Shared {
  Mutex mu;
  TorStatus last VORL_GUARDED_BY(mu);
  EventSink sink VORL_GUARDED_BY(mu);
};
Shared& shared() {
  // Never deleted, so no destructor takes the mutex away from a task that still reports during
  // exit.
  static auto* s = new Shared();  // reported from tasks until exit
  return *s;
}

const char* state_name(TorState s) {
  switch (s) {
    case TorState::Idle: return "idle";
    case TorState::Connecting: return "connecting";
    case TorState::Connected: return "connected";
    case TorState::Failed: return "failed";
  }
  return "idle";
}

}  // namespace

std::string tor_phase_text(std::string_view tag) {
  struct Phase {
    std::string_view prefix;
    const char* text;
  };
  // Tor's tags, in its own order; several share a text (with and without "_done", and the
  // "ap_" ones of the first circuit's connection).
  static constexpr Phase kPhases[] = {
      {"starting", "Démarrage de Tor"},
      {"conn_pt", "Connexion au pont"},
      {"conn_done_pt", "Connexion au pont"},
      {"conn_proxy", "Connexion au proxy"},
      {"conn_done_proxy", "Connexion au proxy"},
      {"conn", "Connexion à un relais"},
      {"conn_done", "Connexion à un relais"},
      {"handshake", "Négociation avec un relais"},
      {"handshake_done", "Négociation avec un relais"},
      {"onehop_create", "Ouverture d'un circuit vers l'annuaire"},
      {"requesting_status", "Chargement de l'état du réseau"},
      {"loading_status", "Chargement de l'état du réseau"},
      {"loading_keys", "Chargement des certificats des autorités"},
      {"requesting_descriptors", "Chargement des descriptions des relais"},
      {"loading_descriptors", "Chargement des descriptions des relais"},
      {"enough_dirinfo", "Annuaire du réseau chargé"},
      {"ap_conn_pt", "Connexion au pont"},
      {"ap_conn_done_pt", "Connexion au pont"},
      {"ap_conn_proxy", "Connexion au proxy"},
      {"ap_conn_done_proxy", "Connexion au proxy"},
      {"ap_conn", "Connexion à un relais"},
      {"ap_conn_done", "Connexion à un relais"},
      {"ap_handshake", "Négociation avec un relais"},
      {"ap_handshake_done", "Négociation avec un relais"},
      {"circuit_create", "Construction d'un circuit"},
      {"done", "Connecté au réseau Tor"},
  };
  // Whole tags are compared, so the table's order does not change the answer: "conn_done" passes
  // over "conn" and stops at its own row.
  for (const Phase& p : kPhases)
    if (tag == p.prefix) return p.text;
  return "Connexion au réseau Tor";
}

Json to_json(const TorStatus& status) {
  Json j = Json::object();
  j["state"] = state_name(status.state);
  j["progress"] = status.progress;
  j["phase"] = status.phase;
  j["reason"] = status.reason;
  return j;
}

void report_tor_status(TorStatus status) {
  EventSink sink;
  {
    MutexLock lock(shared().mu);
    TorStatus& last = shared().last;
    // The reason is not compared. Progress going from 45 to 50 passes, as does a repeated
    // Connected or Failed status.
    if (status.state == TorState::Connecting && last.state == TorState::Connecting &&
        last.progress == status.progress && last.phase == status.phase)
      return;
    last = status;
    // Copied so that the call below runs without the lock: a sink that asks for last_tor_status()
    // would otherwise wait for its own thread. A sink replaced meanwhile can still receive this
    // event.
    sink = shared().sink;
  }
  if (!sink) return;
  try {
    sink(kTorStatusEvent, to_json(status));
  } catch (...) {
    // The page not listening is no reason to stop Tor.
  }
}

TorStatus last_tor_status() {
  MutexLock lock(shared().mu);
  return shared().last;
}

void set_tor_status_sink(EventSink sink) {
  MutexLock lock(shared().mu);
  shared().sink = std::move(sink);
}

}  // namespace vorl::tor
