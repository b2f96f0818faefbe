// Shared fixture of the asset tests: a temporary asset folder behind the asset store and an empty
// loader registry.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_globals.hpp"
#include "core/asset_manifest.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "support/asset_rom_writer.hpp"
#include "assets/object_loader_registry.hpp"
#include "support/temp_dir.hpp"

namespace tvl::test {

class AssetFolderTest : public ::testing::Test {
protected:
  AssetFolderTest() : config_(make_config(dir_.path())), store_(config_.get()) {}
  ~AssetFolderTest() override { AssetStore::clear_instance(); }
  void SetUp() override {
    active_game = 0;
    unload_all_asset_groups(app_);
    app_.descriptor_reset_frames = 0;
  }
  void TearDown() override {
    unload_all_asset_groups(app_);
    active_game = 0;
  }

  std::filesystem::path write(std::string_view directory, RomGroup& group) {
    return write_group(dir_.path(), directory, group);
  }
  std::filesystem::path folder(std::string_view directory) const {
    return dir_.path() / "unknown" / directory;
  }

  // Loads every model group the manifest lists (each folder with an objects.rom), one at a time,
  // unloading each before the next.
  void expect_every_model_group_loads(const AssetManifest& manifest) {
    std::vector<std::string> folders;
    for (const ManifestEntry& entry : manifest)
      if (entry.path.ends_with("/objects.rom"))
        folders.push_back(entry.path.substr(0, entry.path.size() - 12));
    ASSERT_GT(folders.size(), 100u);
    for (const std::string& folder : folders) {
      SCOPED_TRACE(folder);
      EXPECT_NO_THROW(load_asset_group(folder, false));
      unload_all_asset_groups(app_);
    }
  }

  // No variant is installed, so every game's files resolve below assets / "unknown".
  static std::unique_ptr<Config> make_config(const std::filesystem::path& dir) {
    std::ofstream(dir / "tarnvale.toml") << "[display]\n";
    auto config = std::make_unique<Config>(dir / "tarnvale.toml", false);
    config->set_asset_folder(dir);
    return config;
  }

  TempDir dir_{"tvl-assets"};
  std::unique_ptr<Config> config_;
  AssetStore store_;
  ApplicationFrameState app_;
};

// Expects fn to throw a std::runtime_error whose text is exactly message.
inline void expect_runtime_error(const std::function<void()>& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

} // namespace tvl::test
