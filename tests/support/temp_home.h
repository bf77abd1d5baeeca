// A throw-away HOME (and XDG_DATA_HOME, XDG_CONFIG_HOME) for tests that touch the wallet directory: the real
// user's files are never read or written.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vorl::test {

class TempHome {
 public:
  TempHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorl-home-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    save("HOME", old_home_);
    save("XDG_DATA_HOME", old_xdg_);
    save("XDG_CONFIG_HOME", old_config_);
    setenv("HOME", root_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  ~TempHome() {
    restore("HOME", old_home_);
    restore("XDG_DATA_HOME", old_xdg_);
    restore("XDG_CONFIG_HOME", old_config_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  // Where the wallet keeps its files under this HOME (without XDG_DATA_HOME).
  [[nodiscard]] std::filesystem::path wallet_dir() const { return root_ / ".local/share/VorlcoinWallet"; }
  // Where the wallet keeps its settings under this HOME (without XDG_CONFIG_HOME).
  [[nodiscard]] std::filesystem::path config_dir() const { return root_ / ".config/VorlcoinWallet"; }

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) setenv(name, slot->c_str(), 1);
    else unsetenv(name);
  }
  std::filesystem::path root_;
  std::optional<std::string> old_home_, old_xdg_, old_config_;
};

}  // namespace vorl::test
