// The user's network settings: each value checked with its French text, the file kept private
// and read back, a bad member refused while the others and the built-in values stay, and a
// change taking effect on the next request without a restart while what is in flight finishes.
#include "settings/network_settings.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "base/config.h"
#include "echo_server.h"
#include "fakes/fake_socks.h"
#include "net/socks5_client.h"
#include "support/error_text.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "tor/socks_bridge.h"
#include "tor/tor_client.h"
#include "tor/tor_process_client.h"

namespace vorl::settings {
namespace {

namespace fs = std::filesystem;

// 26 letters, the 6 digits 2 to 7 and 24 more letters make the 56 base32 characters expected
// before ".onion".
const std::string kOnion = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion";
// Carries both parameters an obfs4 line needs, so a bad line built from it is wrong in one other
// place only.
const std::string kCert = "cert=ssH+9rP8dG2NLDN2XuFw63hIO/9MNNinLmxQDpVa+7kTOa9/m+tGWT1SmSYpQ9uTBGa6Hw iat-mode=0";
// A complete valid line: address and port, a 40-digit hexadecimal fingerprint, then the
// parameters. The bad rows append to it to test one forbidden character at a time.
const std::string kObfs4 = "obfs4 192.0.2.3:443 0123456789ABCDEF0123456789ABCDEF01234567 " + kCert;

// The settings in force and the Tor client are both process-wide, so both are reset before and
// after each test.
class NetworkSettingsTest : public ::testing::Test {
 protected:
  NetworkSettingsTest() {
    testing::reset();
    vorl::tor::testing::reset_tor_client();
  }
  ~NetworkSettingsTest() override {
    testing::reset();
    vorl::tor::testing::reset_tor_client();
  }
  // As a member it is created before the constructor body and destroyed after the destructor body,
  // so both resets run while the temporary home exists.
  test::TempHome home;
};

// One row of the refusal table: the setting to fill, the value to put there and the exact error
// expected. A row without a text must be accepted instead.
struct Bad {
  const char* field;  // "node", "primary", "fallback", "socks", "bridge"
  std::string value;
  std::string text;
};

TEST_F(NetworkSettingsTest, BadValuesAreRefusedWithTheirTexts) {
  const std::string node =
      "❌ Adresse du nœud invalide : une adresse .onion v3 est attendue (56 caractères a-z et 2-7, puis .onion)";
  const std::string socks =
      "❌ Tor déjà lancé : adresse SOCKS invalide (attendu 127.0.0.1:PORT ou localhost:PORT, sur cette machine)";
  const std::string esp = "❌ Serveur Esplora principal invalide : ";
  const std::vector<Bad> table = {
      {"node", "example.com", node},
      {"node", kOnion.substr(1), node},                          // 55 characters
      {"node", "0" + kOnion.substr(1), node},                    // outside base32
      {"node", kOnion + "\n", ""},  // trimmed: accepted
      {"primary", "ftp://blockstream.info/testnet/api", esp + "l'adresse doit commencer par https://"},
      {"primary", "http://blockstream.info/testnet/api", esp + "http:// n'est accepté que pour une adresse .onion"},
      {"primary", "https://user:pw@blockstream.info/api", esp + "identifiants dans l'adresse refusés"},
      {"primary", "https://blockstream.info:99999/api", esp + "port invalide"},
      {"primary", "https://bad_host.info/api", esp + "nom d'hôte invalide"},
      {"primary", "https://blockstream.info/api?x=1", esp + "caractère non permis dans le chemin"},
      {"primary", "https://blockstream.info/a b", esp + "caractère non permis dans le chemin"},
      {"primary", "https://" + std::string(300, 'a') + ".info", esp + "adresse trop longue"},
      {"fallback", "mempool.space/testnet/api",
       "❌ Serveur Esplora de secours invalide : l'adresse doit commencer par https://"},
      {"socks", "192.168.1.10:9050", socks},
      {"socks", "tor.example:9050", socks},
      {"socks", "127.0.0.1", socks},
      {"socks", "127.0.0.1:0", socks},
      {"bridge", "meek 192.0.2.3:443", "❌ Pont n° 1 : seuls les ponts obfs4 et snowflake sont pris en charge"},
      {"bridge", "obfs4 example.com:443 " + kCert, "❌ Pont n° 1 : adresse IP:port invalide"},
      {"bridge", "obfs4 192.0.2.3 " + kCert, "❌ Pont n° 1 : adresse IP:port invalide"},
      {"bridge", "obfs4 192.0.2.3:443 ABC " + kCert, "❌ Pont n° 1 : empreinte invalide (40 chiffres hexadécimaux)"},
      {"bridge", "obfs4 192.0.2.3:443 cert=abc", "❌ Pont n° 1 : un pont obfs4 demande cert= et iat-mode="},
      {"bridge", "obfs4 192.0.2.3:443 cert=abc iat-mode=7", "❌ Pont n° 1 : iat-mode doit valoir 0, 1 ou 2"},
      {"bridge", "obfs4 192.0.2.3:443 cert=abc iat-mode=0 junk",
       "❌ Pont n° 1 : paramètre invalide (attendu clé=valeur)"},
      // What would end tor's configuration line or open a comment, quote or escape in it.
      {"bridge", kObfs4 + "\rSocksPort 0.0.0.0:9050", "❌ Pont n° 1 : caractère non permis"},
      {"bridge", kObfs4 + " x=\"y\"", "❌ Pont n° 1 : caractère non permis"},
      {"bridge", kObfs4 + " #", "❌ Pont n° 1 : caractère non permis"},
      {"bridge", "snowflake 192.0.2.3:80 x=\xc3\xa9", "❌ Pont n° 1 : caractère non permis"},
      {"bridge", "obfs4 " + std::string(3000, '1'), "❌ Pont n° 1 : ligne trop longue"},
  };
  for (const Bad& b : table) {
    // Cut to 60 characters, as some values run to hundreds or thousands.
    SCOPED_TRACE(std::string(b.field) + " " + b.value.substr(0, 60));
    // Fresh settings for each row, so that one field alone is set and an error can come from
    // nothing else.
    NetworkSettings s;
    if (std::string(b.field) == "node") s.node_host = b.value;
    if (std::string(b.field) == "primary") s.esplora_primary = b.value;
    if (std::string(b.field) == "fallback") s.esplora_fallback = b.value;
    // The address goes with the mode that uses an already running Tor, so both are set; the comma
    // keeps the two assignments under the one condition.
    if (std::string(b.field) == "socks") s.tor_mode = TorMode::Existing, s.tor_socks = b.value;
    if (std::string(b.field) == "bridge") s.bridges = {b.value};
    auto saved = save(s);
    if (b.text.empty()) {
      EXPECT_TRUE(saved) << saved.error();
      // An accepted row has no error to compare, so the checks below do not apply to it.
      continue;
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), b.text);
    // The refused value is never repeated back (it may be anything the user pasted).
    if (b.value.size() > 8 && b.text.find(b.value) == std::string::npos) {
      EXPECT_EQ(saved.error().text().find(b.value), std::string::npos);
    }
  }
  // Nothing refused reached the file or the values in force.
  EXPECT_EQ(config::esplora_primary(), config::default_esplora_primary());
  // The accepted row did save a node address, so the comparison with built-in values covers the
  // other settings.
  EXPECT_EQ(config::tor_socks(), config::default_tor_socks());
  EXPECT_TRUE(config::tor_bridges().empty());
}

// Each check returns the normalised value, and that form is what gets compared here, not merely
// the acceptance.
TEST_F(NetworkSettingsTest, GoodValuesAreKeptInTheFormTheyAreUsed) {
  // The leading space is dropped and the capitals, suffix included, are folded to lower case.
  EXPECT_EQ(check_node_host(" " + std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567abcdefghijklmnopqrstuvwx.ONION")),
            kOnion);
  // The host is lowered and the final slash removed, so a path can be appended without doubling
  // it.
  EXPECT_EQ(check_esplora_base("https://Blockstream.info/testnet/api/", true), "https://blockstream.info/testnet/api");
  // Plain http passes here because the host is an onion address; the refusal table has the same
  // scheme rejected for an ordinary host.
  EXPECT_EQ(check_esplora_base("http://" + kOnion + ":8080/api", false), "http://" + kOnion + ":8080/api");
  EXPECT_EQ(check_esplora_base("https://10.0.0.7:3002", true), "https://10.0.0.7:3002");
  auto ep = check_tor_socks("localhost:9150");
  ASSERT_TRUE(ep);
  // The name is kept as typed, not replaced by 127.0.0.1.
  EXPECT_EQ(ep->host, "localhost");
  EXPECT_EQ(ep->port, 9150);
  EXPECT_TRUE(check_tor_socks("127.0.0.1:9050"));
  // A leading "Bridge" keyword, as in a line copied from a torrc, is removed with the surrounding
  // blanks. The second argument is the bridge's number in error texts.
  EXPECT_EQ(check_bridge_line("Bridge  " + kObfs4 + "  ", 1), kObfs4);
  // An IPv6 address needs its brackets to separate it from the port; the fingerprint may be
  // absent.
  EXPECT_TRUE(check_bridge_line("obfs4 [2001:db8::5]:443 " + kCert, 1));
  // Parameter values may contain slashes, colons and commas, and the fingerprint may appear both
  // by position and as a parameter.
  EXPECT_TRUE(
      check_bridge_line("snowflake 192.0.2.3:80 2B280B23E1107BB62ABFC40DDCC8824814F80A72 "
                        "fingerprint=2B280B23E1107BB62ABFC40DDCC8824814F80A72 "
                        "url=https://snowflake-broker.torproject.net/ fronts=foursquare.com,github.com "
                        "ice=stun:stun.l.google.com:19302,stun:stun.antisip.com:3478 utls-imitate=hellorandomizedalpn",
                        1));
  // The comment, the blank line, the carriage return and the indentation all go, leaving two
  // bridges in the order given.
  auto lines = check_bridge_lines("# pasted\n\n" + kObfs4 + "\r\n  snowflake 192.0.2.4:80\n");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{kObfs4, "snowflake 192.0.2.4:80"}));
  // The first line is valid, so the error must carry number 2; the whole list is refused, not just
  // the bad line.
  auto second_bad = check_bridge_lines(kObfs4 + "\nobfs4 nowhere\n");
  EXPECT_EQ(second_bad, fail("❌ Pont n° 2 : adresse IP:port invalide"));
  std::string many;
  // 33 lines, one more than the limit; each is valid by itself, so the count alone causes the
  // refusal.
  for (int i = 0; i < 33; ++i) many += "snowflake 192.0.2.4:80\n";
  EXPECT_EQ(check_bridge_lines(many), fail("❌ Trop de ponts (32 au plus)"));
}

TEST_F(NetworkSettingsTest, SavedPrivatelyReadBackAndAppliedAtOnce) {
  NetworkSettings s;
  s.node_host = kOnion;
  // Saved with a final slash and expected below without it: saving puts the normalised form in
  // force.
  s.esplora_primary = "https://esplora.example/testnet/api/";
  s.tor_mode = TorMode::Own;
  s.bridges = {kObfs4};
  ASSERT_TRUE(save(s));
  const fs::path file = home.config_dir() / "settings.json";
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 07777 drops the file type and keeps the permission and special bits, so the
  // comparison is exact: read and write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(home.config_dir().c_str(), &st), 0);
  // The directory also needs the execute bit for its owner, without which the file inside could
  // not be opened.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // In force for the next request, no restart.
  EXPECT_EQ(config::node_host(), kOnion);
  EXPECT_EQ(config::esplora_primary(), "https://esplora.example/testnet/api");
  // Left unset above, so the built-in value stays in force.
  EXPECT_EQ(config::esplora_fallback(), config::default_esplora_fallback());
  EXPECT_EQ(config::tor_bridges(), std::vector<std::string>{kObfs4});
  // When the wallet starts its own Tor there is no outside SOCKS address, which shows as an empty
  // optional rather than the default one.
  EXPECT_FALSE(config::tor_socks());

  // Forgets the values in memory, as a restart would, so that what load() returns can have come
  // from the file alone. The next check proves they were really gone.
  testing::reset();
  EXPECT_EQ(config::node_host(), config::default_node_host());
  const Loaded loaded = load();
  EXPECT_TRUE(loaded.errors.empty());
  EXPECT_EQ(loaded.values.node_host, kOnion);
  EXPECT_EQ(loaded.values.bridges, std::vector<std::string>{kObfs4});
  // load() puts the values in force as well as returning them.
  EXPECT_EQ(config::node_host(), kOnion);
}

TEST_F(NetworkSettingsTest, AFileWithBadMembersKeepsTheGoodOnesAndTheBuiltInValues) {
  fs::create_directories(home.config_dir());
  const fs::path file = home.config_dir() / "settings.json";
  // Four faults: a malformed node address, a number where text belongs, a SOCKS address on another
  // machine and an unsupported bridge type. The primary server is valid, and the unknown member
  // must be passed over without an error.
  std::ofstream(file) << R"({"node_host":"nope.onion","esplora_primary":"https://esplora.example/api",)"
                      << R"("esplora_fallback":7,"tor_mode":"existing","tor_socks":"10.0.0.1:9050",)"
                      << R"("bridges":["meek 1.2.3.4:1",")" << kObfs4 << R"("],"future_member":true})";
  ::testing::internal::CaptureStdout();
  const Loaded loaded = load();
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(loaded.errors.size(), 4u);
  // rfind with position 0 looks at the start of the string alone, so this is a prefix test.
  EXPECT_EQ(loaded.errors[0].rfind("❌ Adresse du nœud invalide", 0), 0u);
  EXPECT_EQ(loaded.errors[1], "❌ Réglage « esplora_fallback » : un texte est attendu");
  EXPECT_EQ(loaded.errors[2].rfind("❌ Tor déjà lancé", 0), 0u);
  EXPECT_EQ(loaded.errors[3], "❌ Pont n° 1 : seuls les ponts obfs4 et snowflake sont pris en charge");
  EXPECT_NE(log.find("⚠️ [RÉGLAGES] ❌ Réglage « esplora_fallback » : un texte est attendu\n"), std::string::npos)
      << log;
  EXPECT_EQ(config::node_host(), config::default_node_host());
  EXPECT_EQ(config::esplora_primary(), "https://esplora.example/api");
  EXPECT_EQ(config::esplora_fallback(), config::default_esplora_fallback());
  EXPECT_EQ(config::tor_socks(), config::default_tor_socks());  // the refused Tor kept the built-in mode
  // The errors stay available after loading, for callers that did not make the call themselves.
  EXPECT_EQ(current().errors, loaded.errors);

  for (const std::string text : {"not json", "[1,2]", ""}) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before load() reads it.
    std::ofstream(file, std::ios::trunc) << text;
    ::testing::internal::CaptureStdout();
    const Loaded unreadable = load();
    (void)::testing::internal::GetCapturedStdout();
    // A file that cannot be parsed as an object gives one general message, not one per setting.
    EXPECT_EQ(unreadable.errors,
              std::vector<std::string>{"⚠️ Réglages réseau illisibles : valeurs par défaut utilisées"});
    // The earlier load had put another server in force, so this also shows that an unreadable file
    // brings the built-in value back.
    EXPECT_EQ(config::esplora_primary(), config::default_esplora_primary());
  }
  fs::remove(file);
  fs::create_directory(file);  // not a file at all
  // Just the number of errors is checked here, not the wording.
  EXPECT_EQ(load().errors.size(), 1u);
}

TEST_F(NetworkSettingsTest, BridgesBecomeTorrcLinesThroughDebiansPrograms) {
  const fs::path bin = home.root() / "bin";
  fs::create_directories(bin);
  const char* old_path = std::getenv("PATH");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved_path = old_path != nullptr ? old_path : "";
  ::setenv("PATH", bin.c_str(), 1);
  const std::vector<std::string> both = {kObfs4, "snowflake 192.0.2.4:80"};
  // Neither program exists yet; the obfs4 one is reported first. Checks made while PATH is changed
  // use EXPECT, which does not return from the test, so PATH is put back even when one fails.
  EXPECT_EQ(bridge_torrc_lines(both),
            fail("❌ Pont obfs4 : le programme obfs4proxy est introuvable (paquet Debian obfs4proxy)"));
  EXPECT_FALSE(bridge_program_installed("obfs4"));
  std::ofstream(bin / "obfs4proxy") << "#!/bin/sh\n";
  // A newly written file has no execute permission; owner_all adds it so that the script counts as
  // a program.
  fs::permissions(bin / "obfs4proxy", fs::perms::owner_all);
  EXPECT_TRUE(bridge_program_installed("obfs4"));
  // With obfs4proxy in place, the same list now fails on the second transport, so one installed
  // program is not enough for a mixed list.
  EXPECT_EQ(bridge_torrc_lines(both),
            fail("❌ Pont snowflake : le programme snowflake-client est introuvable (paquet Debian snowflake-client)"));
  std::ofstream(bin / "snowflake-client") << "#!/bin/sh\n";
  fs::permissions(bin / "snowflake-client", fs::perms::owner_all);
  auto lines = bridge_torrc_lines(both);
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(lines) << lines.error();
  // The order is the switch, then one plugin line per transport with the full path found through
  // PATH, then the bridges as given.
  EXPECT_EQ(*lines, (std::vector<std::string>{
                        "UseBridges 1", "ClientTransportPlugin obfs4 exec " + (bin / "obfs4proxy").string(),
                        "ClientTransportPlugin snowflake exec " + (bin / "snowflake-client").string(),
                        "Bridge " + kObfs4, "Bridge snowflake 192.0.2.4:80"}));
  // No bridges gives no lines at all, not even UseBridges, so Tor connects directly.
  EXPECT_EQ(bridge_torrc_lines({}), std::vector<std::string>{});
}

TEST_F(NetworkSettingsTest, TheUsersTorrcIsAppendedToTheTorTheWalletStarts) {
  auto none = tor::default_tor_process_options();
  ASSERT_TRUE(none) << none.error();
  // A missing torrc is normal and adds nothing.
  EXPECT_TRUE(none->process.extra_config.empty());
  fs::create_directories(home.config_dir());
  std::ofstream(home.config_dir() / "torrc") << "# mine\nSafeLogging 1\r\n\n  ConnectionPadding 1  \n";
  auto options = tor::default_tor_process_options();
  ASSERT_TRUE(options) << options.error();
  // Comments and blank lines are dropped, and the carriage return and outer blanks trimmed, so
  // each entry is one bare option.
  EXPECT_EQ(options->process.extra_config, (std::vector<std::string>{"SafeLogging 1", "ConnectionPadding 1"}));
  // The explicit length keeps the nul inside the string, where a plain literal would end at it:
  // the six bytes are "A 1", a newline, the nul and "B".
  std::ofstream(home.config_dir() / "torrc", std::ios::trunc) << std::string("A 1\n\0B\n", 6);
  // The whole file is refused, including the valid line before the nul.
  EXPECT_EQ(tor::default_tor_process_options(), fail("❌ Fichier torrc de l'utilisateur illisible : caractère nul"));
}

// Opens a SOCKS5 stream through the bridge at `port` to the echo target and checks one echo.
asio::awaitable<std::shared_ptr<asio::ip::tcp::socket>> through_bridge(std::uint16_t port) {
  auto s = co_await net::socks5_connect("127.0.0.1", port, "echo.test", 7);
  // A null pointer reports any failure to connect, which the callers check before using the
  // socket.
  if (!s) co_return nullptr;
  co_return std::make_shared<asio::ip::tcp::socket>(std::move(*s));
}

// The coroutine refers to the socket and the text through the lambda's captures. That holds
// because run_task hands back its result, so it has finished before the lambda and the arguments
// go away.
std::string echo_once(asio::ip::tcp::socket& s, const std::string& text) {
  return test::run_task([&]() -> asio::awaitable<std::string> {
    co_await asio::async_write(s, asio::buffer(text), asio::use_awaitable);
    // Sized in bytes, not characters: "après" needs 6. The read completes when that many bytes are
    // back.
    std::string back(text.size(), '\0');
    co_await asio::async_read(s, asio::buffer(back), asio::use_awaitable);
    co_return back;
  }());
}

TEST_F(NetworkSettingsTest, AChangeOfTorIsUsedByTheNextRequestWhileARelayedStreamFinishes) {
  test::EchoServer echo;
  fake::FakeSocks first, second;
  // Both upstreams lead to the same echo server, so the echoed text cannot tell them apart; their
  // connection counts do.
  first.map("echo.test", 7, echo.port());
  second.map("echo.test", 7, echo.port());
  NetworkSettings s;
  s.tor_mode = TorMode::Existing;
  s.tor_socks = "127.0.0.1:" + std::to_string(first.port());
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(save(s));
  // Started once and never restarted: the new upstream must be picked up by this same bridge,
  // through the waiting client.
  auto bridge = tor::start_socks_bridge("127.0.0.1", 0, tor::make_waiting_tor_client());
  ASSERT_TRUE(bridge);
  auto old_stream = test::run_task(through_bridge(*bridge));
  ASSERT_TRUE(old_stream);
  EXPECT_EQ(echo_once(*old_stream, "avant"), "avant");
  EXPECT_EQ(first.connects().size(), 1u);

  s.tor_socks = "127.0.0.1:" + std::to_string(second.port());
  // Changes the upstream while old_stream is still open.
  ASSERT_TRUE(save(s));
  auto new_stream = test::run_task(through_bridge(*bridge));
  ASSERT_TRUE(new_stream);
  EXPECT_EQ(echo_once(*new_stream, "après"), "après");
  // The stream that was open goes on through the old upstream; the new one took the new.
  EXPECT_EQ(echo_once(*old_stream, "toujours"), "toujours");
  // Still one: the old stream went on over its existing connection, and the new one did not touch
  // this upstream.
  EXPECT_EQ(first.connects().size(), 1u);
  EXPECT_EQ(second.connects().size(), 1u);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("🔁 [TOR] Réglages réseau changés : nouveau client Tor\n"), std::string::npos) << log;

  // Saving the same settings again starts nothing new.
  ASSERT_TRUE(save(s));
  auto again = test::run_task(tor::get_tor_client());
  ASSERT_TRUE(again);
  auto third = test::run_task(through_bridge(*bridge));
  ASSERT_TRUE(third);
  // One connection for new_stream and one for the third; get_tor_client() opens none by itself.
  EXPECT_EQ(second.connects().size(), 2u);
}

}  // namespace
}  // namespace vorl::settings
