// The bounded JSON reader every outside answer goes through: never a crash, never a nesting
// beyond its bound, and what it accepts reads back the same once written.
#include "base/json_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz_text(data, size);
  auto plain = vorl::json_reader::parse(text);
  auto ordered = vorl::json_reader::parse_ordered(text);
  FUZZ_CHECK(plain.has_value() == ordered.has_value());
  if (plain) {
    const std::string written = plain->dump();
    auto again = vorl::json_reader::parse(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->dump() == written);
  }
  return 0;
}
