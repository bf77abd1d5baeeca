// "tor-status": what the page is told while Tor connects, once connected, and when it cannot.
#include "tor/tor_status.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "support/run_task.h"
#include "tor/socks_tor_client.h"
#include "tor/tor_client.h"

namespace vorl::tor {
namespace {

// Replaces Tor's start with a scripted one and records in `seen` the payloads sent to the status
// sink. In this namespace `testing::` names the project's own test hooks, so GoogleTest's names
// need the leading `::`.
class TorStatusTest : public ::testing::Test {
 protected:
  TorStatusTest() {
    testing::reset_tor_client();
    set_tor_status_sink([this](std::string_view name, const Json& payload) {
      std::lock_guard lock(mu);
      EXPECT_EQ(name, "tor-status");
      seen.push_back(payload);
    });
  }
  ~TorStatusTest() override {
    // Both hooks capture `this`, so they must be cleared here, before `seen`, `mu` and `attempts`
    // are destroyed. The client is reset too, so the next test does not find one already made.
    set_tor_status_sink(nullptr);
    testing::set_tor_bootstrap(nullptr);
    testing::reset_tor_client();
  }
  // Makes the first `failures` attempts fail and later ones succeed: with script(1), attempt 1
  // reports 45 and fails, attempt 2 reports 45 and returns a client.
  void script(int failures) {
    testing::set_tor_bootstrap([this, failures]() -> asio::awaitable<Result<TorHandle>> {
      const int n = ++attempts;
      // What a tor reports over its control port on the way.
      report_tor_status({TorState::Connecting, 45, tor_phase_text("requesting_descriptors"), ""});
      if (n <= failures) co_return fail("échec simulé " + std::to_string(n));
      co_return make_socks_tor_client("127.0.0.1", 9);
    });
  }
  std::mutex mu;
  std::vector<Json> seen;
  int attempts = 0;
};

Json status(const char* state, int progress, const char* phase, const std::string& reason = "") {
  return Json{{"state", state}, {"progress", progress}, {"phase", phase}, {"reason", reason}};
}

TEST_F(TorStatusTest, ConnectingWithItsPhasesThenConnected) {
  script(1);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(test::run_task(get_tor_client()));
  (void)::testing::internal::GetCapturedStdout();
  // A retry goes back to progress 0 and carries the failed attempt's message as its reason; once
  // connected, the reason is empty again.
  EXPECT_EQ(seen, (std::vector<Json>{
                      status("connecting", 0, "Démarrage de Tor"),
                      status("connecting", 45, "Chargement des descriptions des relais"),
                      status("connecting", 0, "Démarrage de Tor", "échec simulé 1"),
                      status("connecting", 45, "Chargement des descriptions des relais"),
                      status("connected", 100, "Connecté au réseau Tor"),
                  }));
  EXPECT_EQ(to_json(last_tor_status()), seen.back());
  // A client already made reports nothing more.
  ASSERT_TRUE(test::run_task(get_tor_client()));
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(TorStatusTest, FailedWithTheLastReason) {
  // Three failures use up the attempts, and the final reason quotes attempt 3's error, not the
  // first one's.
  script(3);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(test::run_task(get_tor_client()));
  (void)::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(),
            status("failed", 0, "Démarrage de Tor", "Impossible de démarrer Tor après 3 tentatives : échec simulé 3"));
}

TEST(TorPhaseText, TorsTagsInFrench) {
  EXPECT_EQ(tor_phase_text("conn_pt"), "Connexion au pont");
  EXPECT_EQ(tor_phase_text("handshake_done"), "Négociation avec un relais");
  EXPECT_EQ(tor_phase_text("loading_keys"), "Chargement des certificats des autorités");
  EXPECT_EQ(tor_phase_text("circuit_create"), "Construction d'un circuit");
  EXPECT_EQ(tor_phase_text("done"), "Connecté au réseau Tor");
  // A tag without a text of its own gets a generic phrase, so the page still has something to
  // show.
  EXPECT_EQ(tor_phase_text("something_new"), "Connexion au réseau Tor");
}

}  // namespace
}  // namespace vorl::tor
