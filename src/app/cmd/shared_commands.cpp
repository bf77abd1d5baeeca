/*
 * Joins argument lists into one vector that owns its copies, keeping order and duplicates.
 */
#include "app/cmd/shared_commands.h"

namespace vorl::app::cmd {

std::vector<ArgSpec> joined_args(std::initializer_list<std::span<const ArgSpec>> lists) {
  std::vector<ArgSpec> out;
  for (const auto list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

}  // namespace vorl::app::cmd
