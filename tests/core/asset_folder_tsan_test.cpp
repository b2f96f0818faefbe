// The configuration's asset folder changed on one thread while others resolve assets in it, as a
// setup wizard finishing on the main thread does while the upload, movie, sound-loader and task
// threads read files.
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tvl {
namespace {

namespace fs = std::filesystem;

TEST(AssetFolderThreads, AFolderSetWhileOtherThreadsResolveAssetsIsReadWhole) {
  const test::TempDir dir{"tvl-asset-folder"};
  Config config(dir / "tarnvale.toml", false);
  // Paths long enough to live outside the path object, so a torn read would show.
  const fs::path first = dir / std::string(64, 'a');
  const fs::path second = dir / std::string(96, 'b');
  config.set_asset_folder(first);
  AssetStore store(&config);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        fs::path path;
        store.asset_path(path, "track.bin", 1);
        const std::string& text = path.native();
        if (!text.starts_with(first.native() + "/") && !text.starts_with(second.native() + "/")) ++torn;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) config.set_asset_folder(i % 2 == 0 ? second : first);
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  AssetStore::clear_instance();
}

} // namespace
} // namespace tvl
