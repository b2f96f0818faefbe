// The japanese screen texts of the generated data set: one picture per picture name of the text
// table, showing the text's english words on a marked panel, in the japanese language groups.
#pragma once

#include <cstdint>
#include <vector>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

std::vector<RomTexture> japanese_text_pictures(std::uint8_t mode);

} // namespace tvl::test::game_data
