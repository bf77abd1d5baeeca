// The real tor process, only ever in a loopback-only network namespace (and, where the test
// allows, with DisableNetwork 1 on top): its control port, a bootstrap that cannot succeed,
// and its death with the wallet.
#include "tor/tor_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/node_over_tor.h"
#include "loopback_only.h"
#include "support/error_text.h"
#include "support/temp_home.h"
#include "tor/tor_control.h"
#include "tor/tor_process_client.h"

namespace vorl::tor {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Starts the real tor binary and checks what it says on its control port, how its SOCKS socket and
// folder are protected, and that no tor is left after a stop, a failed bootstrap or the wallet's
// death. Those tests keep tor's data in a temporary folder whose path also serves as the key for
// finding its processes in /proc. The ones that talk to tor poll for the control port file first,
// then log in with the cookie file. The parsing test and the folder lock test start no tor.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in the string itself, hence the writable buffer, and creates the
    // folder with mode 0700.
    std::string tmpl = (fs::temp_directory_path() / "vorl-tor-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error code remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Pids of live (not zombie) processes whose command line mentions `needle`.
std::vector<pid_t> processes_mentioning(const std::string& needle) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Directories in /proc with an all-digit name are processes; this check also makes the stoi
    // below valid.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmd(entry.path() / "cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    // Arguments in cmdline are separated by NUL bytes, so the needle must lie within one argument,
    // as a path does. It must also be specific: an empty or common one would match unrelated
    // processes, and the wallet test kills what it finds. A process gone since the listing reads
    // as empty and is skipped.
    if (text.find(needle) == std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string stat_text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the command name, which stands in parentheses and may itself contain ')'
    // or spaces, so the last ')' is the one to look for. In "42 (tor) Z 1" it is at index 7 and
    // the state at 9.
    auto close = stat_text.rfind(')');
    if (close != std::string::npos && close + 2 < stat_text.size() && stat_text[close + 2] == 'Z') continue;
    found.push_back(std::stoi(name));
  }
  return found;
}

// Used in failure messages. A log that does not exist gives just its heading, since a stream that
// failed to open yields no characters.
std::string tor_logs(const fs::path& data_dir) {
  std::string all;
  for (const char* name : {"tor.log"}) {
    std::ifstream in(data_dir / name);
    all += std::string("--- ") + name + "\n" +
           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return all;
}

TorProcessOptions offline_options(const fs::path& dir) {
  TorProcessOptions o;
  o.binary = "tor";
  o.data_dir = dir / "tor";
  // Tor still opens its control port with this set, but makes no connections, so a bootstrap
  // cannot complete.
  o.extra_config = {"DisableNetwork 1"};
  return o;
}

TEST(TorProcess, ControlPortReportsTheBootstrapPhase) {
  VORL_REQUIRE_LOOPBACK_ONLY();
  // Declared before tor, so it is destroyed after it and the folder is not removed under a running
  // process.
  TempDir tmp;
  auto spawned = TorProcess::spawn(offline_options(tmp.path()));
  ASSERT_TRUE(spawned) << spawned.error();
  TorProcess tor = std::move(*spawned);
  std::optional<std::uint16_t> port;
  // Tor writes the port file some time after it is started; until then port stays empty and the
  // loop tries again, for at most 30 s.
  for (auto start = Clock::now(); !port && Clock::now() - start < std::chrono::seconds(30);) {
    port = read_control_port_file(tor.control_port_file());
    // A tor that has exited will write no port file, so fail now and show its log instead of
    // waiting out the 30 s.
    ASSERT_TRUE(tor.running()) << "tor exited:\n" << tor_logs(tor.data_dir());
    std::this_thread::sleep_for(milliseconds(100));
  }
  ASSERT_TRUE(port);
  // The port and cookie path are parameters, not captures: a coroutine's frame keeps its own
  // copies of by-value parameters, while captures stay in the lambda object.
  auto phase = test::run_task([](std::uint16_t p, fs::path cookie) -> asio::awaitable<Result<BootstrapPhase>> {
    auto control = co_await TorControl::connect(p, cookie);
    if (!control) co_return fail(control.error());
    co_return co_await control->bootstrap_phase();
  }(*port, tor.cookie_file()));
  ASSERT_TRUE(phase) << phase.error();
  EXPECT_EQ(phase->severity, "NOTICE");
  EXPECT_GE(phase->progress, 0);
  EXPECT_LT(phase->progress, 100);  // no network: it cannot finish
  EXPECT_FALSE(phase->tag.empty());
  EXPECT_FALSE(phase->is_error());
  test::run_task(tor.stop());
  EXPECT_FALSE(tor.running());
  // Looked up in /proc as well, so the check does not rest on what TorProcess reports about
  // itself.
  EXPECT_TRUE(processes_mentioning(tor.data_dir().string()).empty());
}

// The SOCKS port is a socket in tor's own 0700 folder, not a TCP port any local user can use.
TEST(TorProcess, SocksPortIsAUnixSocketInThePrivateFolder) {
  VORL_REQUIRE_LOOPBACK_ONLY();
  TempDir tmp;
  // With DisableNetwork tor opens no SOCKS listener: here the namespace alone keeps it in.
  TorProcessOptions options = offline_options(tmp.path());
  options.extra_config.clear();
  auto spawned = TorProcess::spawn(options);
  ASSERT_TRUE(spawned) << spawned.error();
  TorProcess tor = std::move(*spawned);
  const fs::path socket = tor.socks_socket();
  ASSERT_EQ(socket, tor.data_dir() / "socks");
  std::optional<std::uint16_t> port;
  // Waits for both the port file and the socket, as one may appear before the other.
  for (auto start = Clock::now(); !(port && fs::exists(socket)) && Clock::now() - start < std::chrono::seconds(30);) {
    port = read_control_port_file(tor.control_port_file());
    ASSERT_TRUE(tor.running()) << "tor exited:\n" << tor_logs(tor.data_dir());
    std::this_thread::sleep_for(milliseconds(100));
  }
  ASSERT_TRUE(port);
  ASSERT_TRUE(fs::is_socket(socket)) << tor_logs(tor.data_dir());
  struct stat st{};
  ASSERT_EQ(::stat(tor.data_dir().c_str(), &st), 0);
  // 0077 masks the group and other bits: none may be set, so no other ordinary user can reach the
  // socket inside.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  asio::io_context io;
  asio::local::stream_protocol::socket s(io);
  // A Unix socket path has to fit in about 100 bytes on Linux, so the temporary folder's path must
  // stay short.
  s.connect(asio::local::stream_protocol::endpoint(socket.string()));
  const std::uint8_t greeting[] = {5, 1, 0};
  asio::write(s, asio::buffer(greeting));
  std::uint8_t reply[2] = {};
  asio::read(s, asio::buffer(reply));
  // Version 5 and method 0: tor accepts a client without credentials on this socket, so the
  // folder's mode is what keeps others out.
  EXPECT_EQ(reply[0], 5);
  EXPECT_EQ(reply[1], 0);
  // Asks tor itself for its SOCKS listeners; a TCP one opened beside the socket would show up here
  // though the checks above passed.
  auto listeners = test::run_task([](std::uint16_t p, fs::path cookie) -> asio::awaitable<Result<std::string>> {
    auto control = co_await TorControl::connect(p, cookie);
    if (!control) co_return fail(control.error());
    co_return co_await control->getinfo("net/listeners/socks");
  }(*port, tor.cookie_file()));
  ASSERT_TRUE(listeners) << listeners.error();
  EXPECT_NE(listeners->find("unix:"), std::string::npos) << *listeners;
  EXPECT_EQ(listeners->find("127.0.0.1"), std::string::npos) << *listeners;
  test::run_task(tor.stop());
}

TEST(TorProcess, BootstrapFailsThreeTimesAndLeavesNoTorBehind) {
  VORL_REQUIRE_LOOPBACK_ONLY();
  TempDir tmp;
  TorProcessBootstrapOptions options;
  options.process = offline_options(tmp.path());
  // The expected log text below contains this value ("depuis 2 s"), so change the two together.
  options.stall_limit = std::chrono::seconds(2);  // the product waits kBootstrapStallLimit
  testing::reset_tor_client();
  // get_tor_client takes no options, so the shortened bootstrap goes in through this hook. The
  // lambda holds its own copy of options, and the hook is cleared before the first check.
  testing::set_tor_bootstrap([options]() { return bootstrap_tor_process(options); });
  ::testing::internal::CaptureStdout();
  auto client = test::run_task(get_tor_client());
  std::string log = ::testing::internal::GetCapturedStdout();
  testing::set_tor_bootstrap(nullptr);
  // The caller gets one final error; the reason for each of the three attempts is found in the
  // log.
  EXPECT_EQ(client, fail("Impossible de démarrer Tor après 3 tentatives"));
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(log.find("⚠️ [TOR] Bootstrap échoué (tentative " + std::to_string(i) +
                       "/3) : aucune progression du démarrage de Tor depuis 2 s"),
              std::string::npos)
        << log << tor_logs(options.process.data_dir);
  EXPECT_TRUE(processes_mentioning(options.process.data_dir.string()).empty());
}

TEST(TorProcess, ParseBootstrapPhase) {
  // A quoted value keeps its spaces and loses its quotes.
  auto p = parse_bootstrap_phase(R"(NOTICE BOOTSTRAP PROGRESS=14 TAG=handshake SUMMARY="Handshaking with a relay")");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->progress, 14);
  EXPECT_EQ(p->tag, "handshake");
  EXPECT_EQ(p->summary, "Handshaking with a relay");
  EXPECT_FALSE(p->is_error());
  auto w = parse_bootstrap_phase(
      R"(WARN BOOTSTRAP PROGRESS=5 TAG=conn SUMMARY="Connecting to a relay" WARNING="Network is unreachable" REASON=NOROUTE COUNT=10 RECOMMENDATION=warn HOSTID="X" HOSTADDR="1.2.3.4:443")");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->is_error());
  EXPECT_EQ(w->warning, "Network is unreachable");
  EXPECT_EQ(w->reason, "NOROUTE");
  // WARN again, but with RECOMMENDATION=ignore: severity alone does not make a phase an error.
  auto ignore = parse_bootstrap_phase("WARN BOOTSTRAP PROGRESS=5 TAG=conn RECOMMENDATION=ignore");
  ASSERT_TRUE(ignore);
  EXPECT_FALSE(ignore->is_error());
  // Three rejections: an event that is not BOOTSTRAP, a missing PROGRESS, and a PROGRESS above
  // 100.
  EXPECT_FALSE(parse_bootstrap_phase("NOTICE CIRCUIT_ESTABLISHED"));
  EXPECT_FALSE(parse_bootstrap_phase("NOTICE BOOTSTRAP TAG=x"));
  EXPECT_FALSE(parse_bootstrap_phase("NOTICE BOOTSTRAP PROGRESS=101"));
}

// The wallet's own path (vorl-call without --tor-socks starts the private tor), killed
// abruptly mid-bootstrap: its tor must not outlive it.
TEST(TorProcess, NoTorLeftBehindWhenTheWalletDies) {
  VORL_REQUIRE_LOOPBACK_ONLY();
  TempDir tmp;
  const std::string tool = std::string(VORL_BUILD_DIR) + "/vorl-call";
  const std::string cache = (tmp.path() / "cache").string();
  const std::string home = (tmp.path() / "home").string();
  pid_t wallet = ::fork();
  ASSERT_GE(wallet, 0);
  if (wallet == 0) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    // The tool's standard output is discarded to keep it out of the test's; its error output still
    // shows.
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::execl(tool.c_str(), tool.c_str(), "--node-host", test::kTestNodeHost, "get_total_supply", nullptr);
    ::_exit(127);
  }
  // Follows the wallet's folder layout under XDG_CACHE_HOME. Matched as a substring, it also finds
  // a tor running in a "tor-<pid>" folder beside it.
  const std::string data_dir = cache + "/vorlcoin-wallet/tor";
  std::vector<pid_t> tors;
  for (auto start = Clock::now(); tors.empty() && Clock::now() - start < std::chrono::seconds(20);) {
    std::this_thread::sleep_for(milliseconds(100));
    tors = processes_mentioning(data_dir);
  }
  ASSERT_FALSE(tors.empty()) << "the wallet did not start its tor";
  std::this_thread::sleep_for(milliseconds(1500));  // let it take ownership over the control port
  ASSERT_FALSE(processes_mentioning(data_dir).empty()) << "tor ended before the wallet did";
  ::kill(wallet, SIGKILL);
  // Reaps the killed child so it does not stay behind as a zombie.
  int status = 0;
  ::waitpid(wallet, &status, 0);
  // tors still holds the list from before the kill, so the loop looks at least once, then gives
  // tor up to 10 s to notice the death and exit.
  for (auto start = Clock::now(); !tors.empty() && Clock::now() - start < std::chrono::seconds(10);) {
    std::this_thread::sleep_for(milliseconds(100));
    tors = processes_mentioning(data_dir);
  }
  EXPECT_TRUE(tors.empty()) << "tor outlived the wallet";
  // The list is empty when the test passes; after a failure this keeps a stray tor from outliving
  // the test run.
  for (pid_t p : tors) ::kill(p, SIGKILL);
}

// Two wallets started at once must not share a tor folder (each would end the other's tor);
// the folders of wallets that have ended are removed.
TEST(TorProcess, DataFolderIsLockedPerWalletAndAbandonedOnesAreRemoved) {
  test::TempHome home;
  const fs::path cache = home.root() / "cache";
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  std::optional<std::string> old_cache;
  if (const char* v = getenv("XDG_CACHE_HOME")) old_cache = v;
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const fs::path parent = cache / "vorlcoin-wallet";
  fs::create_directories(parent / "tor");
  fs::create_directories(parent / "tor-77");
  // Nobody locks this one, so it counts as abandoned; the subfolder makes sure a folder with
  // contents is removed too.
  fs::create_directories(parent / "tor-999999" / "keys");
  // Another wallet holds the shared folder, a third one its own folder tor-77.
  auto hold = [](const fs::path& lock) {
    // A flock belongs to the open file description, not to the process, so a separate open
    // conflicts even within one process. That lets this test play the other wallets; each lock
    // lasts until its descriptor is closed.
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  };
  const int shared = hold(parent / "tor" / "wallet.lock");
  const int other = hold(parent / "tor-77" / "wallet.lock");

  auto dir = tor_data_dir();
  ASSERT_TRUE(dir) << dir.error();
  // With "tor" taken, the folder is named after the process: pid 4242 would get tor-4242.
  EXPECT_EQ(*dir, parent / ("tor-" + std::to_string(::getpid())));
  struct stat st{};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(parent / "tor"));
  EXPECT_TRUE(fs::exists(parent / "tor-77"));
  EXPECT_FALSE(fs::exists(parent / "tor-999999"));
  // Our own folder is locked now: a wallet starting next would not take it.
  const int probe = ::open((*dir / "wallet.lock").c_str(), O_RDWR | O_CLOEXEC);
  // Opened without O_CREAT, so this also shows that tor_data_dir has created the lock file.
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);
  auto again = tor_data_dir();  // a later attempt of this wallet keeps its folder
  ASSERT_TRUE(again);
  // The lock is already held, and the probe shows that a new descriptor would be refused it, so a
  // repeated call has to recognise its own folder and not take it for another wallet's.
  EXPECT_EQ(*again, *dir);

  ::close(shared);
  ::close(other);
  if (old_cache) setenv("XDG_CACHE_HOME", old_cache->c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace vorl::tor
