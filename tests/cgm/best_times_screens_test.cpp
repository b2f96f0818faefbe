// The older game's best-times table and name entry on the generated data set under the game
// runner: a top-ten time typed in by turning the wheel and pressing the accelerator, saved, and
// shown in the track's table; the screens kept as screenshots.
#include "app/application.hpp"
#include "assets/decoded_texture.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/best_times_table.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/name_entry_wheel.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/race_state.hpp"
#include "game/screen_layout.hpp"
#include "render/view_state.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvl::test {
namespace {

// The printed text on screen, glyph by glyph (spaces left out), in print order.
std::string printed_text() {
  std::string out;
  for (const auto& sprite : game::hud_text_sprites.sprites)
    if (sprite) out += sprite->texture_name.empty() ? '?' : '.';
  return out;
}

TEST(CgmBestTimesScreens, ATopTenDriverTypesANameThatTheTableThenShows) {
  TempDir data{"cgm-best-times-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunnerOptions options;
  options.data_root = data.path();
  GameRunner runner(options);
  Application& app = runner.app();
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::attract);

  // Track 1's table: a time every second from two minutes on; the last race's time places third.
  // Each row's car differs, so that its icon tells the rows apart from their rank digits.
  for (std::size_t r = 0; r < cgm::best_times_table[0].size(); ++r) {
    cgm::best_times_table[0][r].time_ms = 120000 + 1000 * static_cast<std::uint32_t>(r);
    cgm::best_times_table[0][r].car_model = static_cast<std::uint8_t>(r % 12);
  }
  const std::uint32_t time = cgm::best_times_table[0][2].time_ms - 500;
  cgm::pending_best_time = time;
  cgm::highlighted_track = 0;
  cgm::highlighted_rank = static_cast<std::int16_t>(cgm::find_best_time_rank(time, 0));
  ASSERT_EQ(cgm::highlighted_rank, 2);
  cgm::name_entry_active = 1;
  game::current_track = 0;
  ASSERT_TRUE(cgm::open_name_entry(app));
  ASSERT_TRUE(cgm::name_entry_sprites);
  game::set_countdown(15000);
  runner.run_ticks(20);
  runner.draw_frame("cgm-name-entry-start");
  // The glyph strip stands with the cursor's M at the screen's centre, the glyphs 32 units apart,
  // also those printed left of the window's edge.
  for (const auto& sprite : game::hud_text_sprites.sprites) {
    if (!sprite || !dynamic_cast<cgm::NameEntryGlyphBehaviour*>(sprite->behaviour.get())) continue;
    const float place = game::screen_centre_x + float(sprite->param - 12) * 32.0f * game::hud_scale_x;
    EXPECT_NEAR(sprite->x, place, 1.0f) << "glyph " << sprite->param;
  }

  // Each letter: turn the wheel to the column that puts the cursor on it, then press the pedal.
  // The wheel's thirteen positions span its whole travel; column c (1 to 9) sits at choice c + 1.
  const auto frame_input = [&](float steering, bool accelerator) {
    runner.run_ticks(4, [&](std::uint64_t) { return TickInput{.steering = steering}; });
    cgm::NameEntryInput in;
    in.choice_of_13 = game::wheel_choice(13, 1);
    in.choice_of_2 = game::wheel_choice(2, 1);
    in.steering = static_cast<std::int32_t>(game::steering_input * 2048.0f);
    in.accelerator_pressed = accelerator;
    in.countdown_expired = game::countdown_expired();
    in.clock = static_cast<std::uint32_t>(game::millisecond_clock.load());
    cgm::name_entry_step(app.save_data_folder, in);
  };
  const auto steering_for_column = [](int column) {
    return (float(column + 1) + 0.5f) / 13.0f * 2.0f - 1.0f;
  };
  // A near glyph is reached by moving the wheel by as many columns; a far one by holding the wheel
  // at full lock, where the strip runs on, then stepping back out of the end column, which
  // leaves the cursor where it is. The pedal then takes the glyph.
  const auto type_glyph = [&](char wanted) {
    const auto target = static_cast<std::int16_t>(cgm::name_glyphs.find(wanted));
    const int diff = target - cgm::name_entry_wheel.cursor;
    const int column = cgm::name_wheel_column;
    if (diff != 0 && column + diff >= 1 && column + diff <= 9) {
      frame_input(steering_for_column(column + diff), false);
    } else if (diff != 0) {
      const float lock = diff > 0 ? 1.0f : -1.0f;
      for (int guard = 0; guard < 1000 && cgm::name_entry_wheel.cursor != target; ++guard)
        frame_input(lock, false);
      frame_input(steering_for_column(diff > 0 ? 9 : 1), false);
    }
    ASSERT_EQ(cgm::name_entry_wheel.cursor, target) << wanted;
    frame_input(steering_for_column(cgm::name_wheel_column), true);
  };
  for (const char c : std::string("MA")) type_glyph(c);
  EXPECT_STREQ(cgm::entered_name.data(), "MA");
  // Held at full lock the strip runs a glyph every 50 ms, which steps 20 ms apart make every
  // third step.
  frame_input(1.0f, false);
  frame_input(1.0f, false);
  const std::int16_t held_from = cgm::name_entry_wheel.cursor;
  for (int i = 0; i < 9; ++i) frame_input(1.0f, false);
  EXPECT_EQ(cgm::name_entry_wheel.cursor - held_from, 3);
  frame_input(steering_for_column(9), false);
  const auto back = static_cast<std::int16_t>(cgm::name_glyphs.find('A'));
  for (int guard = 0; guard < 100 && cgm::name_entry_wheel.cursor != back; ++guard) frame_input(-1.0f, false);
  frame_input(steering_for_column(1), false);
  ASSERT_EQ(cgm::name_entry_wheel.cursor, back);
  EXPECT_EQ(cgm::entered_name_sprites.size(), 2u);
  runner.draw_frame("cgm-name-entry-typed");

  // Holding the wheel toward the end glyph commits the name, with '}' or when the countdown runs
  // out on the way: inserted at rank 2 and saved.
  for (int guard = 0; guard < 1500 && cgm::name_entry_active != 0; ++guard) {
    if (cgm::name_entry_wheel.cursor == cgm::end_glyph) {
      frame_input(steering_for_column(9), false);
      frame_input(steering_for_column(9), true);
    } else {
      frame_input(1.0f, false);
    }
  }
  EXPECT_EQ(cgm::name_entry_active, 0);
  EXPECT_STREQ(cgm::best_times_table[0][2].name.data(), "MA");
  EXPECT_EQ(cgm::best_times_table[0][2].time_ms, time);
  cgm::close_name_entry();
  EXPECT_FALSE(cgm::name_entry_sprites);
  cgm::load_best_times(app.save_data_folder);
  EXPECT_STREQ(cgm::best_times_table[0][2].name.data(), "MA") << "saved in the file";

  // The track's table shows it, highlighted.
  cgm::highlighted_track = 0;
  cgm::highlighted_rank = 2;
  ASSERT_TRUE(cgm::open_best_times_table(app, 0));
  runner.run_ticks(400);
  // Drawn while the highlighted row's pulse shows it.
  const auto highlighted_shown = [] {
    for (const auto& sprite : game::hud_text_sprites.sprites)
      if (sprite && (sprite->param & 0x80) != 0) return sprite->transparency < 64;
    return true;
  };
  for (int guard = 0; guard < 300 && !highlighted_shown(); ++guard) runner.run_ticks(2);
  runner.draw_frame("cgm-best-times-table");
  EXPECT_FALSE(printed_text().empty());
  // The rank digits show 1 to 9 and 1 0 from the digit font of the screen's own asset set.
  const DecodedTexture* digit8 = find_texture("DIGIT8", 0);
  ASSERT_NE(digit8, nullptr);
  std::string ranks;
  for (const game::HudSprite* sp = cgm::best_times_sprites.get(); sp != nullptr; sp = sp->next.get()) {
    if (sp->texture_name != "DIGIT8") continue;
    EXPECT_EQ(sp->handle, digit8->handle) << ranks.size();
    ranks += static_cast<char>('0' + ((sp->state >> 4) & 0xf));
  }
  EXPECT_EQ(ranks, "12345678910");
  cgm::close_best_times_table();
  EXPECT_TRUE(game::hud_text_sprites.sprites.empty());
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
