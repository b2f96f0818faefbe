// Finding the shared damaged files beside the source tree.
#include "support/shared_repro.hpp"

#include "support/build_paths.hpp"

#include <system_error>

namespace tvl::test {

std::filesystem::path shared_repro_file(std::string_view name) {
  // A clone's parent holds the folder on CI; a worktree sits a level or two deeper under the
  // same parent, so every folder above the checkout is tried, nearest first.
  const std::filesystem::path checkout = std::filesystem::path(test_source_dir()).parent_path();
  std::error_code ec;
  for (std::filesystem::path dir = checkout.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const std::filesystem::path path = dir / "shared" / "repro" / name;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    if (dir == dir.parent_path()) break;
  }
  return {};
}

} // namespace tvl::test
