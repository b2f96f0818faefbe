// Finding the shared damaged files beside the source tree.
#include "support/shared_repro.hpp"

#include "support/build_paths.hpp"

#include <system_error>

namespace tvl::test {

std::filesystem::path shared_repro_file(std::string_view name) {
  const std::filesystem::path path =
      std::filesystem::path(test_source_dir()).parent_path().parent_path() / "shared" / "repro" / name;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::filesystem::path{};
}

} // namespace tvl::test
