// Fixture of the HUD sprite tests: one generated asset group holding every texture the sprite,
// font and behaviour tests name, a 640 x 384 window (HUD scale 1) and empty sprite lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_globals.hpp"
#include "app/application.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "assets/asset_handle.hpp"
#include "support/temp_dir.hpp"

namespace tvl::test {

struct HudTexture {
  std::string name;
  std::uint16_t width = 8;
  std::uint16_t height = 8;
  std::uint8_t byte3 = 0;
};

// Every texture of hud_textures() in one group "HUDTEST" (bank 0), in that order.
std::vector<HudTexture> hud_textures();

class HudSpriteTest : public ::testing::Test {
protected:
  HudSpriteTest();
  ~HudSpriteTest() override;
  void SetUp() override;
  void TearDown() override;

  // The handle of a texture of the group; no_asset when it has none of that name.
  static AssetHandle handle_of(const std::string& name);

  TempDir dir_{"tvl-hud"};
  std::unique_ptr<Config> config_;
  std::unique_ptr<AssetStore> store_;
  ApplicationFrameState app_;
};

// Sets the HUD layout of a window as the older game's layout code does.
void set_hud_window(float width, float height);

} // namespace tvl::test
