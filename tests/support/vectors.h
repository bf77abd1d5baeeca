// Reference vectors for the primitives we write ourselves. They live in the folder named by
// VORL_TESTVECTORS_DIR, else ../shared/testvectors beside the project. A missing file fails
// the test: silently skipping would hide a broken checkout.
#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorl::test {

inline std::string vectors_dir() {
  if (const char* env = std::getenv("VORL_TESTVECTORS_DIR"); env != nullptr && *env != '\0') return env;
  return VORL_TESTVECTORS_DEFAULT;
}

// Parses vectors_dir()/name. Throws (failing the calling test) when the file is missing or not JSON.
inline nlohmann::json load_vector_file(const std::string& name) {
  const std::string path = vectors_dir() + "/" + name;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "missing test vector file " << path;
    throw std::runtime_error("missing test vector file " + path);
  }
  return nlohmann::json::parse(in);
}

}  // namespace vorl::test
