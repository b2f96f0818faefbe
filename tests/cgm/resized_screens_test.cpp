// The older game's screens on a window resized while they stand, as Alt+Enter or a drag does:
// each screen's sprites and printed text stand where the same screen opened on the new window
// stands, not at the old window's pixels. Screenshots of each after the resize.
#include "app/application.hpp"
#include "cgm/attract_screens.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/best_times_table.hpp"
#include "cgm/car_select_room.hpp"
#include "cgm/link_wait_screen.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/race_over_screen.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/race_state.hpp"
#include "support/game_runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

struct Placed {
  std::string texture;
  float x, y, width, height;
};

// The screen's chain and every printed glyph, in order.
std::vector<Placed> placed(const game::HudSprite* chain) {
  std::vector<Placed> out;
  for (const game::HudSprite* s = chain; s != nullptr; s = s->next.get()) {
    // A title slides in until less than a step is left, a step the frames' times set: what is
    // compared is the place it slides to.
    const bool slides = dynamic_cast<const cgm::SlideInTitleBehaviour*>(s->behaviour.get()) != nullptr;
    out.push_back({s->texture_name, s->x + (slides ? float(s->state) : 0.0f), s->y, s->width, s->height});
  }
  for (const auto& s : game::hud_text_sprites.sprites)
    if (s) out.push_back({"glyph " + s->texture_name, s->x, s->y, s->width, s->height});
  return out;
}

struct ResizedScreen {
  const char* name;
  std::function<void(game::Runtime&)> open;
  std::function<void(game::Runtime&)> close;
  const std::shared_ptr<game::HudSprite>* chain;
};

void PrintTo(const ResizedScreen& screen, std::ostream* out) { *out << screen.name; }

class CgmResizedScreens : public ::testing::TestWithParam<ResizedScreen> {};

bool operator==(const Placed& a, const Placed& b) {
  return a.texture == b.texture && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Opens the screen (one that waits for its race or its pictures opens on a later call) and runs
// until its sprites have flown and slid in, as their frames' times let them.
std::vector<Placed> open_and_settle(GameRunner& runner, const ResizedScreen& screen) {
  for (int n = 0; n < 200 && !*screen.chain; ++n) {
    screen.open(runner.app());
    runner.run_ticks(4);
  }
  std::vector<Placed> last;
  for (int n = 0; n < 100 && *screen.chain; ++n) {
    runner.run_ticks(20);
    std::vector<Placed> now = placed(screen.chain->get());
    if (now == last) break;
    last = std::move(now);
  }
  return last;
}

void resize(GameRunner& runner, int w, int h) {
  SDL_SetWindowSize(runner.app().window.sdl_window, w, h);
  for (int n = 0; n < 100 && runner.app().window.pixel_size.w != w; ++n) runner.run_ticks(4);
  ASSERT_EQ(runner.app().window.pixel_size.h, h);
}

TEST_P(CgmResizedScreens, StandWhereTheScreenOpenedOnTheNewWindowStands) {
  const ResizedScreen& screen = GetParam();
  GameRunner runner({.game = 1});
  game::Runtime& app = runner.app();
  for (int n = 0; n < 100 && cgm::shown_attract_step < 0; ++n) runner.run_ticks(20);
  // A last race's third place on track 1, for the name entry and the table.
  for (std::size_t r = 0; r < cgm::best_times_table[0].size(); ++r)
    cgm::best_times_table[0][r].time_ms = 120000 + 1000 * static_cast<std::uint32_t>(r);
  cgm::pending_best_time = cgm::best_times_table[0][2].time_ms - 500;
  cgm::highlighted_track = 0;
  cgm::highlighted_rank = 2;
  game::current_track = 0;
  // The attract sequence keeps its step while the screen is looked at.
  game::set_countdown(60000);

  cgm::hide_attract_screens();
  open_and_settle(runner, screen);
  ASSERT_TRUE(*screen.chain) << screen.name;
  const std::shared_ptr<game::HudSprite> before = *screen.chain;
  resize(runner, 1024, 576);
  const std::vector<Placed> resized = open_and_settle(runner, screen);
  runner.draw_frame(fmt::format("cgm-resized-{}", screen.name));
  ASSERT_EQ(*screen.chain, before) << "the screen that stood before the resize";

  screen.close(app);
  ASSERT_FALSE(*screen.chain);
  const std::vector<Placed> fresh = open_and_settle(runner, screen);
  ASSERT_EQ(resized.size(), fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE(fmt::format("{} #{} {}", screen.name, i, fresh[i].texture));
    EXPECT_EQ(resized[i].texture, fresh[i].texture);
    EXPECT_NEAR(resized[i].x, fresh[i].x, 1.0f);
    EXPECT_NEAR(resized[i].y, fresh[i].y, 1.0f);
    EXPECT_NEAR(resized[i].width, fresh[i].width, 1.0f);
    EXPECT_NEAR(resized[i].height, fresh[i].height, 1.0f);
  }
  EXPECT_EQ(runner.validation_errors(), 0u);
}

const auto shown_step = [](std::int32_t step) {
  return [step](game::Runtime& app) { cgm::show_title_screen(app, step, true); };
};
const auto hidden_step = [](std::int32_t step) {
  return [step](game::Runtime& app) { cgm::show_title_screen(app, step, false); };
};

INSTANTIATE_TEST_SUITE_P(
    Screens, CgmResizedScreens,
    ::testing::Values(
        ResizedScreen{"name-entry", [](game::Runtime& app) { cgm::open_name_entry(app); },
                      [](game::Runtime&) { cgm::close_name_entry(); }, &cgm::name_entry_sprites},
        ResizedScreen{"best-times", [](game::Runtime& app) { cgm::open_best_times_table(app, 0); },
                      [](game::Runtime&) { cgm::close_best_times_table(); }, &cgm::best_times_sprites},
        ResizedScreen{"title", shown_step(6), hidden_step(6), &cgm::picture_screen},
        ResizedScreen{"version", [](game::Runtime& app) { cgm::show_version_screen(app, true); },
                      [](game::Runtime& app) { cgm::show_version_screen(app, false); }, &cgm::version_screen},
        ResizedScreen{"race-over", [](game::Runtime&) { cgm::show_race_over_screen(); },
                      [](game::Runtime&) { cgm::hide_race_over_screen(); }, &cgm::race_over_screen},
        ResizedScreen{"car-select", [](game::Runtime& app) { cgm::show_select_panel(app, true); },
                      [](game::Runtime& app) { cgm::show_select_panel(app, false); }, &cgm::select_panel},
        ResizedScreen{"link-wait", [](game::Runtime&) { cgm::show_link_wait_screen(true); },
                      [](game::Runtime&) { cgm::show_link_wait_screen(false); }, &cgm::link_wait_screen}),
    [](const ::testing::TestParamInfo<ResizedScreen>& info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

} // namespace
} // namespace tvl::test
