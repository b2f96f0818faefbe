// Writes the generated data set of both games for running the program without arcade drives:
//   make_game_data OUT          the extracted folders OUT/cragmoor and OUT/neovisse, the newer
//                               game's save files below OUT/neovis and OUT/tarnvale.toml
//   make_game_data --pack OUT   a drive image per game (raw .img and .chd) and the older game's
//                               audio ROMs, loose and zipped, for the setup wizard to import
//   make_game_data --both OUT   both of the above
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "support/game_data.hpp"

int main(int argc, char** argv) {
  bool folders = true, pack = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--pack") {
      folders = false;
      pack = true;
    } else if (arg == "--both") {
      folders = pack = true;
    } else if (out == nullptr && !arg.starts_with("-")) {
      out = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (out == nullptr) {
    std::fprintf(stderr, "usage: make_game_data [--pack | --both] OUT\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = std::filesystem::absolute(out);
    if (folders) {
      tvl::test::write_game_data(folder);
      tvl::test::write_game_save_data(folder);
      tvl::test::write_game_config(folder, folder);
    }
    if (pack) tvl::test::pack_game_data(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_game_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
