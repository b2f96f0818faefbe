// The japanese text pictures of the generated data set.
#include "support/game_data/text_pictures.hpp"

#include "neov/hud_text.hpp"
#include "support/game_data/font_data.hpp"

#include <cctype>
#include <set>
#include <string>

namespace tvl::test::game_data {

std::vector<RomTexture> japanese_text_pictures(std::uint8_t mode) {
  std::vector<RomTexture> out;
  std::set<std::string_view> drawn;
  const auto& english = neov::text_table(0);
  for (std::size_t id = 0; id < neov::text_id_count; ++id) {
    const neov::TextPicture& row = neov::text_pictures[id];
    if (row.no_picture != 0 || row.texture_name.empty() || !drawn.insert(row.texture_name).second) continue;
    // The generated glyphs are latin: the picture marks itself and carries the english words.
    // A picture drawn with a number beside it (the mileage milestones) leaves the number to the pen.
    std::string text = "JA ";
    for (const char c : english[id].text) {
      if (row.number != 0 && std::isdigit(static_cast<unsigned char>(c)) != 0) continue;
      text += std::isalnum(static_cast<unsigned char>(c)) != 0 ? static_cast<char>(std::toupper(c)) : ' ';
    }
    out.push_back(label_texture(std::string(row.texture_name), text, mode));
  }
  return out;
}

} // namespace tvl::test::game_data
