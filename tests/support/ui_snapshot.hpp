// Pictures of the interface without a GPU: ImGui's draw data rasterised on the CPU with the
// font atlas (which also holds the emblems), written as PNG for a person to look at.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvl::test {

struct UiSnapshot {
  int width = 0;
  int height = 0;
  // RGBA8, row 0 at the top.
  std::vector<std::uint8_t> rgba;

  std::array<std::uint8_t, 4> pixel(int x, int y) const;
};

// Rasterises the last rendered frame (ImGui::GetDrawData()) over an opaque background.
UiSnapshot snapshot_draw_data(const ImDrawData* data, std::array<std::uint8_t, 3> background = {20, 20, 24});
void write_snapshot_png(const UiSnapshot& snapshot, const std::filesystem::path& path);
// TVL_TEST_ARTIFACT_DIR / folder / name.
std::filesystem::path ui_artifact_path(const char* folder, const char* name);

} // namespace tvl::test
