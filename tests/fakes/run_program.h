// Runs a program of the build folder (vorl-call) and captures its standard output.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace vorl::test {

struct ProgramRun {
  std::string out;                // everything written to standard output
  int status = -1;                // exit status
  [[nodiscard]] std::string last_line() const {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  }
};

// Runs `command_line` through the shell (arguments already quoted by the caller).
inline ProgramRun run_program(const std::string& command_line) {
  ProgramRun run;
  FILE* p = ::popen(command_line.c_str(), "r");
  if (p == nullptr) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  int st = ::pclose(p);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

// A shell-quoted argument.
inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace vorl::test
