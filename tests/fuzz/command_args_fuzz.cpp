// A command's arguments as the page sends them: any JSON object is decoded into the declared
// types or refused with the invalid-args text, for every argument type at once.
#include <vector>

#include "app/args.h"
#include "base/json_reader.h"
#include "fuzz_support.h"
#include "support/error_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorl::app::ArgSpec;
  using vorl::app::ArgType;
  static const std::vector<ArgSpec> specs = {
      {"s", ArgType::String},    {"n", ArgType::Number}, {"u", ArgType::U64},     {"v", ArgType::U32},
      {"o", ArgType::OptString}, {"p", ArgType::OptU64}, {"keys", ArgType::Keys}, {"swaps", ArgType::Swaps},
  };
  auto object = vorl::json_reader::parse(fuzz_text(data, size));
  if (!object) return 0;
  auto args = vorl::app::decode_args("fuzz", specs, *object);
  if (args) {
    (void)args->str("s");
    (void)args->u32("v");
  } else {
    FUZZ_CHECK(args.error().text().rfind("invalid args `", 0) == 0);
  }
  return 0;
}
