// The newer game's row of on-screen cabinet buttons with the generated data's pictures: where the
// front end stands each picture, the lamps drawn in them neither cover one another nor the
// buttons' labels.
#include "neov/entry_panels.hpp"
#include "support/game_data/font_data.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvl::test {
namespace {

struct ScreenRect {
  float left, right, bottom, top;
};

// The lamp of button b's picture on the screen (y upwards), as its centred quad stretches the
// picture over the button's rectangle.
ScreenRect lamp_on_screen(const neov::CabinetButton& b) {
  const game_data::PictureRect& r = game_data::cabinet_button_lamp;
  const float sx = 2.0f * b.half_width / static_cast<float>(game_data::cabinet_button_picture_width);
  const float sy = 2.0f * b.half_height / static_cast<float>(game_data::cabinet_button_picture_height);
  const float left = b.cx - b.half_width + static_cast<float>(r.x) * sx;
  const float top = b.cy + b.half_height - static_cast<float>(r.y) * sy;
  return {left, left + static_cast<float>(r.width) * sx, top - static_cast<float>(r.height) * sy, top};
}

TEST(CabinetButtonLayout, TheLampsOfTheButtonRowCoverNeitherEachOtherNorTheLabels) {
  // The buttons with a 2:1 lamp picture: the three views, music and abort.
  const std::vector<std::size_t> lamps{0, 1, 2, 3, 5};
  std::vector<std::string> faults;
  for (const std::size_t a : lamps) {
    const ScreenRect p = lamp_on_screen(neov::cabinet_buttons[a]);
    for (const std::size_t b : lamps) {
      if (b <= a) continue;
      const ScreenRect q = lamp_on_screen(neov::cabinet_buttons[b]);
      if (p.left < q.right && q.left < p.right && p.bottom < q.top && q.bottom < p.top)
        faults.push_back(fmt::format("lamps {} and {} overlap", a, b));
    }
    // A label is a line of the small font (about 8 units high at its scale) centred on its place.
    for (std::size_t l = 0; l < 6; ++l) {
      const float x = neov::cabinet_buttons[l].label_x * 1.25f, y = neov::cabinet_buttons[l].label_y * 1.25f;
      if (x > p.left && x < p.right && y + 4.0f > p.bottom && y - 4.0f < p.top)
        faults.push_back(fmt::format("label {} lies on lamp {}", l, a));
    }
  }
  EXPECT_EQ(faults, std::vector<std::string>{});
}

} // namespace
} // namespace tvl::test
