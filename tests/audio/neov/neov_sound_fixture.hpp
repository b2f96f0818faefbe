// Shared fixture of Neovista's sound tests: an asset folder behind the asset store, a bank
// manager over it, and the output levels at full gain.
#pragma once

#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/neov/sound_bank_manager.hpp"
#include "support/sound_file_writer.hpp"
#include "support/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace tvl::test {

class NeovSoundTest : public ::testing::Test {
protected:
  NeovSoundTest()
      : config_(make_config(dir_.path())), store_(config_.get()), banks_(&store_), volume_(settings_) {
    volume_.current_gain = 32767;
    volume_.game_gain = 16384;
    volume_.subwoofer_gain = 32767;
    volume_.music_level = 255;
  }
  ~NeovSoundTest() override { AssetStore::clear_instance(); }

  // No variant is installed, so the newer game's files resolve below "unknown".
  std::filesystem::path folder() const { return dir_.path() / "unknown"; }
  void write_audio(const std::string& name, const std::string& bytes) {
    write_file(folder() / "AUDIO" / name, bytes);
  }

  static std::unique_ptr<Config> make_config(const std::filesystem::path& dir) {
    std::ofstream(dir / "tarnvale.toml") << "[display]\n";
    auto config = std::make_unique<Config>(dir / "tarnvale.toml", false);
    config->set_asset_folder(dir);
    return config;
  }

  TempDir dir_{"tvl-neov-sound"};
  std::unique_ptr<Config> config_;
  AssetStore store_;
  neov::SoundBankManager banks_;
  AudioSettings settings_;
  neov::OutputVolume volume_;
};

} // namespace tvl::test
