#include "tor/tor_process.h"
#include "base/mutex.h"
#include "base/user_dirs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "tor/tor_error.h"

namespace vorl::tor {
namespace fs = std::filesystem;
namespace {

// Tor takes an exclusive flock on DataDirectory/lock; probing it tells whether another
// wallet's tor is using the directory.
bool directory_in_use(const fs::path& dir) {
  int fd = ::open((dir / "lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also releases our probe lock
  return busy;
}

// A wallet holds "wallet.lock" in its tor folder for as long as it lives (the descriptor is
// never closed; it is not inherited by tor). Taken before tor starts, so that two wallets started
// at the same moment cannot both pick a free folder and then end each other's tor.
constexpr const char* kWalletLockName = "wallet.lock";

// Takes the folder's wallet lock for the life of the process; false when another wallet holds it.
bool take_wallet_lock(const fs::path& dir) {
  int fd = ::open((dir / kWalletLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // fd deliberately kept open: the lock lasts until the process ends
}

// Whether some process still uses `dir`: its wallet lock or tor's own lock is held.
bool folder_held(const fs::path& dir) {
  for (const char* name : {kWalletLockName, "lock"}) {
    int fd = ::open((dir / name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (busy) return true;
  }
  return false;
}

// The folders "tor-PID" of wallets that have ended (the wallet leaves without tidying up, so a
// crash and a normal exit look alike): removed by the next wallet that starts tor.
void remove_abandoned_folders(const fs::path& parent, const fs::path& keep) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (p == keep || p.filename().string().rfind("tor-", 0) != 0) continue;
    std::error_code sec;
    if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
    if (!folder_held(p)) fs::remove_all(p, sec);
  }
}

Result<fs::path> make_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(TorError::CannotCreateFolder, dir.string(), ec.message());
  ::chmod(dir.c_str(), 0700);
  return dir;
}

// torrc values are quoted so that paths with spaces survive.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "état " + std::to_string(status);
}

}  // namespace

Result<fs::path> tor_data_dir() {
  const auto cache = xdg_base_dir("XDG_CACHE_HOME", ".cache");
  if (!cache) return fail(TorError::NoHomeFolder);
  const fs::path& base = *cache;
  // The folder this process has locked serves every later attempt (a new tor after one died).
  static Mutex chosen_mu;
  static std::optional<fs::path> chosen VORL_GUARDED_BY(chosen_mu);
  MutexLock lock(chosen_mu);
  const fs::path parent = base / "vorlcoin-wallet";
  if (chosen && chosen->parent_path() == parent) return make_private_dir(*chosen);

  fs::path dir = parent / "tor";
  auto shared = make_private_dir(dir);
  if (!shared) return shared;
  if (directory_in_use(dir) || !take_wallet_lock(dir)) {
    dir = parent / ("tor-" + std::to_string(::getpid()));
    auto own = make_private_dir(dir);
    if (!own) return own;
    (void)take_wallet_lock(dir);
  }
  remove_abandoned_folders(parent, dir);
  chosen = dir;
  return dir;
}

namespace {
// sun_path holds 108 bytes with its final NUL; a margin for tor's own checks.
constexpr std::size_t kMaxSocketPath = 100;
fs::path socks_socket_in(const fs::path& data_dir) {
  fs::path p = data_dir / "socks";
  return p.string().size() < kMaxSocketPath ? p : fs::path();
}
}  // namespace

fs::path TorProcess::socks_socket() const { return socks_socket_in(data_dir_); }

Result<TorProcess> TorProcess::spawn(const TorProcessOptions& o) {
  auto dir = make_private_dir(o.data_dir);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  fs::remove(o.data_dir / "control-port", ec);
  const fs::path socks = socks_socket_in(o.data_dir);
  if (!socks.empty()) fs::remove(socks, ec);

  const fs::path defaults = o.data_dir / "torrc-defaults";
  const fs::path torrc = o.data_dir / "torrc";
  {
    std::ofstream(defaults, std::ios::trunc).flush();
    std::ofstream f(torrc, std::ios::trunc);
    f << "DataDirectory " << quoted(o.data_dir.string())
      << "\n"
      // Not a TCP port that any local user could reach: a socket in our 0700 folder.
      << "SocksPort "
      << (socks.empty() ? std::string("127.0.0.1:auto") : "unix:" + quoted(socks.string()))
      // ExtendedErrors: an onion service unknown, unreachable or refusing gets its own reply code.
      << " IsolateSOCKSAuth ExtendedErrors\n"
      << "ControlPort 127.0.0.1:auto\n"
      << "ControlPortWriteToFile " << quoted((o.data_dir / "control-port").string()) << "\n"
      << "CookieAuthentication 1\n"
      << "CookieAuthFile " << quoted((o.data_dir / "control_auth_cookie").string()) << "\n"
      << "__OwningControllerProcess " << ::getpid() << "\n"
      << "RunAsDaemon 0\n"
      << "ClientOnly 1\n";
    for (const auto& line : o.extra_config) f << line << "\n";
    if (!f) return fail(TorError::CannotWriteTorrc, torrc.string());
  }

  // Everything the child needs is prepared before fork: only async-signal-safe calls follow.
  std::vector<std::string> args{o.binary, "--defaults-torrc", defaults.string(), "-f", torrc.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Tor logs to its standard output by default: that goes to a file of its own, so the
  // wallet's standard output carries only the wallet's lines (and no path quoting issue).
  const std::string console = (o.data_dir / "tor.log").string();
  const pid_t parent = ::getpid();

  pid_t pid = ::fork();
  if (pid < 0) return fail(TorError::ForkFailed, std::strerror(errno));
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return TorProcess(pid, o.data_dir);
}

TorProcess::~TorProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool TorProcess::running(std::string* exit_text) {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (exit_text != nullptr) *exit_text = r == pid_ ? describe_status(status) : "perdu";
  pid_ = -1;
  return false;
}

asio::awaitable<void> TorProcess::stop() {
  if (!running()) co_return;
  ::kill(pid_, SIGTERM);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (int i = 0; i < 30 && running(); ++i) {
    timer.expires_after(std::chrono::milliseconds(100));
    co_await timer.async_wait(asio::use_awaitable);
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

}  // namespace vorl::tor
