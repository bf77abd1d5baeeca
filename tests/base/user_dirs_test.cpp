/*
 * Checks how xdg_base_dir picks a folder from two environment variables. Each case sets or unsets
 * both through ScopedEnv, asks for the folder and compares it, and the earlier values return
 * before the next case. The environment is shared by the whole process, so no other thread should
 * use it meanwhile.
 */
#include "base/user_dirs.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets (or, for nullptr, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv. An unset
    // variable leaves old_ empty, which differs from one set to "".
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserDirs, TheVariableWhenAbsoluteElseHomeElseNothing) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  // The variable's path is used as it stands, while HOME gets the second argument appended.
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config"},
      {"relative/config", "/home/u", "/home/u/.config"},  // a relative value is ignored
      {"", "/home/u", "/home/u/.config"},
      {nullptr, "/home/u", "/home/u/.config"},
      {nullptr, "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {"/x/config", nullptr, "/x/config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const auto got = vorl::xdg_base_dir("XDG_CONFIG_HOME", ".config");
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->string(), *c.expected);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

}  // namespace
