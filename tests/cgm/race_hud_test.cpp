// The older game's race HUD and map strip: the sprite set built at race set-up and stepped frame
// by frame through the overlay list against car records, clock and countdown set by hand.
#include <cmath>
#include <numbers>

#include "cgm/game_mode_machine.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/hud_map.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_route.hpp"
#include "cgm/race_state.hpp"
#include "cgm/track_objects.hpp"
#include "core/app_globals.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_entry.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/race_route.hpp"
#include "game/render_state.hpp"
#include "game/stuck_cars.hpp"
#include "render/view_state.hpp"
#include "support/hud_sprite_fixture.hpp"

namespace tvl {
namespace {

using game::HudSprite;

// Positions of the sprites in the race HUD's chain.
enum Slot : int {
  first_marker = 0,
  unit_label = 10,
  needle = 11,
  first_speed_digit = 12,
  map_piece_1 = 15,
  map_piece_2 = 16,
  first_dot = 17,
  map_frame_top = 25,
  first_arrow = 29,
  first_warning_digit = 38,
  position_digit = 42,
  checkpoint_label = 49,
  first_checkpoint_digit = 50,
  wrong_way_text = 55,
  first_wrong_way_arrow = 56,
  bonus = 59,
  lap_tens = 60,
  lap_units = 61,
  flag = 62,
  race_hud_size = 63,
};

class RaceHud : public test::HudSpriteTest {
protected:
  void SetUp() override {
    test::HudSpriteTest::SetUp();
    cgm::compute_hud_layout(640, 384, 0.95f);
    cgm::update_hud_anchors();
    game::millisecond_clock = 100000;
    game::set_countdown(200000);
    game::game_mode = cgm::race;
    game::demo_race = 0;
    game::solo_race = 0;
    game::metric_units = 0;
    game::current_track = 0;
    game::viewed_car = 0;
    game::route_heading_error = 0.0f;
    cgm::race_mirrored = 0;
    cgm::explorer_race = 0;
    cgm::player_markers_shown = 1;
    cgm::cd_player_until = 0;
    cgm::bonus_until = 0;
    cgm::checkpoint_time_until = 0;
    game::car_sim_records = {};
    game::car_race_records = {};
    set_cars(1);
    cgm::build_race_hud();
  }
  void TearDown() override {
    cgm::clear_race_overlays();
    game::game_mode = 0;
    game::car_count = 0;
    test::HudSpriteTest::TearDown();
  }

  // n cars racing: car 0 the player's, the others computer cars, in race order by slot.
  static void set_cars(std::size_t n) {
    game::car_count = static_cast<std::uint8_t>(n);
    for (std::size_t c = 0; c < 8; ++c) {
      game::race_car_list[c] = static_cast<std::uint16_t>(c);
      game::CarSimRecord& s = game::car_sim_records[c];
      s.active = c < n ? 1 : 0;
      s.slot_kind = c == 0 ? 2 : 1;
      s.reset_countdown = -1;
      s.car_index = static_cast<std::int16_t>(c);
      game::car_race_records[c].race_position = static_cast<std::uint8_t>(c);
      game::car_race_records[c].orientation = game::identity_matrix3;
    }
  }
  static void frames(int n = 1) {
    for (int i = 0; i < n; ++i) game::update_overlay_images();
  }
  static HudSprite& sprite(int slot) {
    HudSprite* s = cgm::race_hud_sprites.get();
    for (int i = 0; i < slot && s != nullptr; ++i) s = s->next.get();
    if (s == nullptr) throw std::out_of_range("no such HUD sprite");
    return *s;
  }
  static int digit(int slot) { return static_cast<int>((sprite(slot).state >> 4) & 0xf); }
  static bool hidden(int slot) { return sprite(slot).hidden != 0; }
  static void advance(std::int64_t ms) { game::millisecond_clock += ms; }
};

TEST_F(RaceHud, BuildsTheWholeSetOnceAndClearsIt) {
  int count = 0;
  for (HudSprite* s = cgm::race_hud_sprites.get(); s != nullptr; s = s->next.get()) ++count;
  EXPECT_EQ(count, race_hud_size);
  EXPECT_EQ(sprite(flag).texture_name, "FLAG");
  const HudSprite* head = cgm::race_hud_sprites.get();
  cgm::build_race_hud();
  EXPECT_EQ(cgm::race_hud_sprites.get(), head) << "a second build keeps the set";
  cgm::clear_race_overlays();
  EXPECT_FALSE(cgm::race_hud_sprites);
  EXPECT_TRUE(game::overlay_images.empty());
}

TEST_F(RaceHud, SpeedAndTachometerFollowTheViewedCar) {
  struct Case {
    float speed;
    std::uint8_t metric;
    int shown;
    const char* label;
  };
  for (const Case c : {Case{100.0f, 0, 100, "MPH"}, Case{100.0f, 1, 161, "KPH"}, Case{57.9f, 0, 57, "MPH"}}) {
    game::car_race_records[0].speedometer = c.speed;
    game::metric_units = c.metric;
    frames();
    EXPECT_EQ(cgm::hud_speed, c.shown);
    EXPECT_EQ(digit(first_speed_digit) * 100 + digit(first_speed_digit + 1) * 10 +
                  digit(first_speed_digit + 2),
              c.shown);
    EXPECT_EQ(sprite(unit_label).texture_name, c.label);
  }
  // The needle's tip runs from 215 degrees at rest to 315 at 7408 rpm and beyond, either sign.
  const game::ScreenLayout& h = cgm::hud_layout;
  for (const auto& [rpm, degrees] :
       {std::pair{0, 215.0f}, std::pair{3704, 265.0f}, std::pair{7408, 315.0f}, std::pair{-9000, 315.0f}}) {
    game::car_race_records[0].tachometer = static_cast<std::uint16_t>(std::int16_t(rpm));
    frames();
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    EXPECT_NEAR(sprite(needle).x, h.centre_x - 4 * h.scale_x + std::cos(a) * 60 * h.scale_x, 0.05f) << rpm;
    EXPECT_NEAR(sprite(needle).y, h.inset_top - 31 * h.scale_y - 60 * h.scale_y * std::sin(a), 0.05f) << rpm;
  }
}

TEST_F(RaceHud, RemainingTimeBlinksInItsLastSecondsAndIsHeldAboveMinusOneSecond) {
  game::set_countdown(123400);
  frames();
  EXPECT_EQ(cgm::countdown_digits, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(digit(first_warning_digit) * 100 + digit(first_warning_digit + 1) * 10 +
                digit(first_warning_digit + 2),
            123);
  EXPECT_FALSE(hidden(first_warning_digit));
  // From 5999 ms on, hidden while bit 8 of the remaining time is set.
  game::set_countdown(5999 - 0x100 - 5999 % 0x200 + 0x200);
  frames();
  EXPECT_EQ((game::countdown_remaining() & 0x100) != 0, hidden(first_warning_digit));
  // A race run out by 2.5 s is brought back to half a second past its end.
  game::set_countdown(0);
  advance(2500);
  frames();
  EXPECT_EQ(game::countdown_remaining(), -500);
}

// The race-over screens stand over the HUD: the remaining time reads 000 there, also when the race
// left its last frame in the blink's hidden half.
TEST_F(RaceHud, TheRaceOverScreensShowTheRemainingTimeAsZeros) {
  game::set_countdown(4096 + 0x100);
  frames();
  ASSERT_TRUE(hidden(first_warning_digit)) << "the race's last frame falls in the blink's hidden half";
  for (const std::uint16_t mode : {cgm::race_over, cgm::race_over_wait}) {
    game::game_mode = mode;
    frames();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(hidden(first_warning_digit + i)) << "mode " << mode << ", digit " << i;
      EXPECT_EQ(digit(first_warning_digit + i), 0) << "mode " << mode << ", digit " << i;
    }
  }
}

TEST_F(RaceHud, WrongWayShowsArrowsThenTheTextAndShrinksAfterThreeSeconds) {
  struct Case {
    float error;
    bool text, arrows;
  };
  for (const Case c : {Case{1.0f, false, false}, Case{2.0f, false, true}, Case{-2.0f, false, true},
                       Case{2.5f, true, false}}) {
    game::route_heading_error = c.error;
    frames();
    EXPECT_EQ(!hidden(wrong_way_text), c.text) << c.error;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(!hidden(first_wrong_way_arrow + i), c.arrows) << c.error;
    if (c.arrows) {
      EXPECT_EQ(sprite(first_wrong_way_arrow).mirrored, c.error < 0 ? 1 : 0);
    }
  }
  EXPECT_EQ(game::wrong_way, 1);
  EXPECT_EQ(sprite(wrong_way_text).texture_name, "WRONGWAYTEXT");
  EXPECT_EQ(cgm::overlay_texture_id, cgm::overlay_wrong_way);
  const game::ScreenLayout& h = cgm::hud_layout;
  const float full_x = sprite(wrong_way_text).x;
  EXPECT_FLOAT_EQ(full_x, h.centre_x - 128 * h.scale_x);
  advance(3250);
  frames();
  EXPECT_FLOAT_EQ(sprite(wrong_way_text).x, (h.centre_x - 96 * h.scale_x) * 0.5f + h.inset_left * 0.5f);
  advance(500);
  frames();
  EXPECT_FLOAT_EQ(sprite(wrong_way_text).x, h.inset_left) << "half size, at the lower left";
  // The CD player has the middle of the screen while it shows.
  cgm::cd_player_until = static_cast<std::uint32_t>(game::millisecond_clock.load() + 1000);
  frames();
  EXPECT_TRUE(hidden(wrong_way_text));
}

TEST_F(RaceHud, CheckpointTimeAndBonusNoticeFadeOut) {
  advance(63450);
  game::set_countdown(200000);
  advance(61230);
  cgm::show_checkpoint_time(game::countdown_elapsed());
  cgm::bonus_until = static_cast<std::uint32_t>(game::millisecond_clock.load() + 3000);
  frames();
  EXPECT_EQ(cgm::checkpoint_time_digits, (std::array<std::uint8_t, 5>{1, 0, 1, 2, 3}));
  // The hundredths' digits (this data set has no sheet for the seconds' font).
  EXPECT_EQ(digit(first_checkpoint_digit + 3), 2);
  EXPECT_EQ(digit(first_checkpoint_digit + 4), 3);
  EXPECT_EQ(sprite(checkpoint_label).transparency, 0);
  struct Step {
    std::int64_t at;
    bool checkpoint_hidden;
    std::uint8_t checkpoint_transparency;
  };
  std::int64_t now = 0;
  for (const Step s : {Step{1999, false, 0}, Step{2500, false, 128}, Step{3001, true, 128}}) {
    advance(s.at - now);
    now = s.at;
    frames();
    EXPECT_EQ(hidden(checkpoint_label), s.checkpoint_hidden) << s.at;
    EXPECT_EQ(sprite(checkpoint_label).transparency, s.checkpoint_transparency) << s.at;
  }
  // The bonus notice: the first second opaque, then from 170 to 255, blinking with the countdown.
  game::millisecond_clock.store(game::millisecond_clock.load() - now);
  cgm::bonus_until = static_cast<std::uint32_t>(game::millisecond_clock.load() + 3000);
  // Bit 7 of the remaining time clear: the blink's visible half.
  game::set_countdown(0x18600);
  frames();
  EXPECT_FALSE(hidden(bonus));
  EXPECT_EQ(sprite(bonus).transparency, 0);
  advance(1500);
  frames();
  EXPECT_EQ(hidden(bonus), (game::countdown_remaining() & 0x80) != 0);
  game::demo_race = 1;
  game::set_countdown(0x18600);
  frames();
  EXPECT_TRUE(hidden(bonus));
}

// A race's start stamps the checkpoint time's display: a time shown before it (a demo race's, the
// last race's) is gone once the race runs.
TEST_F(RaceHud, TheRaceStartEndsACheckpointTimeShownBeforeIt) {
  active_game.store(game::older_game_id);
  cgm::show_checkpoint_time(game::countdown_elapsed());
  frames();
  EXPECT_FALSE(hidden(checkpoint_label));
  game::reset_race_notice_timers();
  EXPECT_EQ(cgm::checkpoint_time_until, game::now_ms<std::uint32_t>());
  advance(1);
  frames();
  EXPECT_TRUE(hidden(checkpoint_label));
  active_game.store(0);
}

TEST_F(RaceHud, TakingTheLeadSwitchesThePlaceLampsOffOnce) {
  set_cars(3);
  std::int32_t previous = 0;
  game::change_lamps(previous, 0x7fffffff);
  game::car_race_records[0].race_position = 1;
  frames();
  EXPECT_EQ(digit(position_digit), 2);
  EXPECT_EQ(game::lamp_bits.load() & 0x7fffffff, 0x7fffffff);
  game::car_race_records[0].race_position = 0;
  frames();
  EXPECT_EQ(digit(position_digit), 1);
  EXPECT_EQ(game::lamp_bits.load() & 0x7fffffff, 0);
  game::car_race_records[0].race_position = 2;
  frames();
  EXPECT_EQ(game::lamp_bits.load() & 0x7fffffff, 0x7fffffff);
  // Alone on the track there is no position to show, nor a radar.
  set_cars(1);
  game::solo_race = 1;
  game::drone_car_list = {};
  game::human_car_count = 1;
  cgm::clear_race_overlays();
  cgm::build_race_hud();
  frames();
  EXPECT_TRUE(hidden(position_digit));
  EXPECT_TRUE(hidden(map_frame_top));
  EXPECT_TRUE(hidden(first_arrow));
  EXPECT_FALSE(hidden(first_dot)) << "the dots stay";
}

TEST_F(RaceHud, TrackPicturePiecesArePlacedPerTrackAndMirror) {
  struct Case {
    std::int32_t track;
    std::uint8_t mirrored;
    float piece1_from_right;
    bool piece2;
    float piece2_from_piece1;
  };
  for (const Case c :
       {Case{0, 0, 100, true, 62}, Case{0, 1, 128, true, 58}, Case{2, 0, 165, true, 128},
        Case{2, 1, 165 - 32, true, -32}, Case{1, 0, 125, false, 0}, Case{5, 1, 122, false, 0}}) {
    cgm::clear_race_overlays();
    game::current_track = c.track;
    cgm::race_mirrored = c.mirrored;
    cgm::build_race_hud();
    const float r = cgm::hud_layout.inset_right;
    EXPECT_FLOAT_EQ(sprite(map_piece_1).x, r - c.piece1_from_right) << c.track << " " << int(c.mirrored);
    EXPECT_EQ(!hidden(map_piece_2), c.piece2) << c.track;
    if (c.piece2) {
      EXPECT_FLOAT_EQ(sprite(map_piece_2).x - sprite(map_piece_1).x, c.piece2_from_piece1) << c.track;
    }
    EXPECT_EQ(sprite(map_piece_1).transparency, 128);
    EXPECT_FALSE(sprite(map_piece_1).behaviour) << "placed once";
  }
}

TEST_F(RaceHud, MapDotsListTheViewedCarLastThenHumansThenComputerCars) {
  set_cars(5);
  game::car_sim_records[3].slot_kind = 2;
  // Race order: car 4, 3, 0, 1, 2.
  const std::uint8_t positions[] = {2, 3, 4, 1, 0};
  for (std::size_t c = 0; c < 5; ++c) game::car_race_records[c].race_position = positions[c];
  frames();
  // From the top: the viewed car, the other human, the computer cars in race order downward.
  EXPECT_EQ(cgm::map_dot_cars, (std::array<std::int8_t, 8>{2, 1, 4, 3, 0, -1, -1, -1}));
  EXPECT_TRUE(hidden(first_dot + 5));
  // A dot sits on the picture at origin + scale x 40 x position.
  game::car_race_records[1].position = {10.0f, 0.0f, -20.0f};
  frames();
  EXPECT_FLOAT_EQ(sprite(first_dot + 1).x, cgm::track_map_origin.x + cgm::track_map_scale.x * 400.0f);
  EXPECT_FLOAT_EQ(sprite(first_dot + 1).y, cgm::track_map_origin.y + cgm::track_map_scale.y * -800.0f);
}

TEST_F(RaceHud, RadarArrowsTurnWithTheOtherCarsHeading) {
  // An arrow whose car is not in the race when the HUD is built goes for good.
  set_cars(2);
  EXPECT_TRUE(hidden(first_arrow + 1));
  cgm::clear_race_overlays();
  cgm::build_race_hud();
  // The other car 20 units ahead of the viewed car, facing the way the case says.
  game::car_race_records[1].position = {0.0f, 0.0f, 20.0f};
  struct Case {
    float degrees;
    int step;
  };
  for (const Case c : {Case{0, 3}, Case{10, 3}, Case{-10, 4}, Case{170, 4}, Case{40, 2}, Case{60, 1},
                       Case{80, 0}, Case{-80, 7}}) {
    const float a = c.degrees * std::numbers::pi_v<float> / 180.0f;
    // Right (first column) and forward (third column) turned by a about the vertical.
    game::car_race_records[1].orientation = {std::cos(a),  0, std::sin(a), 0, 1, 0,
                                             -std::sin(a), 0, std::cos(a)};
    frames();
    const HudSprite& arrow = sprite(first_arrow + 1);
    ASSERT_FALSE(arrow.hidden) << c.degrees;
    // A computer car takes the first cell of its step's row (7 x 8 cells, 9 a row).
    EXPECT_FLOAT_EQ(arrow.tex_top, float(63 - 8 * c.step)) << c.degrees;
    EXPECT_FLOAT_EQ(arrow.tex_left, 0.0f) << c.degrees;
    EXPECT_FLOAT_EQ(arrow.x, game::radar_origin.x) << c.degrees;
    EXPECT_LT(arrow.y, game::radar_origin.y) << "ahead is drawn higher";
  }
  // The viewed car's own arrow: its colour's cell of row 3.
  EXPECT_FLOAT_EQ(sprite(first_arrow).tex_top, float(63 - 8 * 3));
  EXPECT_FLOAT_EQ(sprite(first_arrow).tex_left, float(7 * (1 + cgm::car_colour)));
  // Another player's car shows its own car index's colour, not this cabinet's.
  const auto colour_before = cgm::car_colour;
  cgm::car_colour = 4;
  game::car_sim_records[1].slot_kind = 2;
  game::car_race_records[1].orientation = game::identity_matrix3;
  frames();
  EXPECT_FLOAT_EQ(sprite(first_arrow + 1).tex_top, float(63 - 8 * 3));
  EXPECT_FLOAT_EQ(sprite(first_arrow + 1).tex_left, float(7 * (1 + 1)));
  EXPECT_FLOAT_EQ(sprite(first_arrow).tex_left, float(7 * (1 + 4)));
  cgm::car_colour = colour_before;
  // Beyond the strip's reach the arrow hides.
  game::car_race_records[1].position = {0.0f, 0.0f, 400.0f};
  frames();
  EXPECT_TRUE(hidden(first_arrow + 1));
}

TEST_F(RaceHud, MarkersStandAboveOtherHumanPlayersCarsInALinkedRace) {
  // The camera at the origin looking down +z; a car 40 ahead is drawn at the screen's middle.
  const game::CameraMatrix camera_before = game::camera_matrix;
  const ViewState view_before = view_state;
  game::camera_matrix.matrix = identity_matrix;
  view_state.half_screen_width = 320.0f;
  view_state.half_screen_height = 192.0f;
  view_state.projection_scale_x = view_state.projection_scale_y = 320.0f;
  set_cars(3);
  game::car_sim_records[1].slot_kind = 2;
  game::car_race_records[0].position = {0.0f, 0.0f, -10.0f};
  cgm::hud_ready = 1;
  // The marker sprite showing a car: the markers are sorted by depth each frame.
  const auto marker_of = [&](std::size_t car) -> HudSprite& {
    for (std::size_t j = 0; j < 8; ++j)
      if (cgm::marker_cars[j] == static_cast<std::int8_t>(car))
        return sprite(first_marker + static_cast<int>(j));
    throw std::out_of_range("no marker for the car");
  };
  struct Case {
    const char* what;
    float car_1_z;
    std::uint8_t solo, markers_option;
    bool shown;
  };
  for (const Case c : {Case{"ahead, linked", 40.0f, 0, 1, true}, Case{"beside the camera", 2.0f, 0, 1, false},
                       Case{"solo race", 40.0f, 1, 1, false}, Case{"markers off", 40.0f, 0, 0, false}}) {
    game::car_race_records[1].position = {0.0f, 0.0f, c.car_1_z};
    game::car_race_records[2].position = {5.0f, 0.0f, 40.0f};
    game::solo_race = c.solo;
    cgm::player_markers_shown = c.markers_option;
    // The lists are rebuilt after the markers have read them: one frame to rebuild, one to show.
    frames(2);
    const HudSprite& human = marker_of(1);
    EXPECT_EQ(human.hidden == 0, c.shown) << c.what;
    if (c.shown) {
      const float sx = cgm::hud_layout.scale_x, sy = cgm::hud_layout.scale_y;
      EXPECT_FLOAT_EQ(human.x, 320.0f - 8 * sx) << c.what;
      EXPECT_FLOAT_EQ(human.y, 192.0f - 4.0f / 40.0f * 320.0f - 16 * sy) << c.what;
      EXPECT_FLOAT_EQ(human.tex_left, 16.0f) << "the car's own cell";
    }
    EXPECT_NE(marker_of(2).hidden, 0) << "a computer car has no marker: " << c.what;
    EXPECT_NE(marker_of(0).hidden, 0) << "nor the viewed car: " << c.what;
  }
  game::solo_race = 0;
  cgm::player_markers_shown = 1;
  game::camera_matrix = camera_before;
  view_state = view_before;
}

TEST_F(RaceHud, LapMarkerShowsTheFlagOrTheLapsToGo) {
  cgm::set_map_checkpoint_marker(10.0f, -20.0f, 1);
  const float sx = cgm::hud_layout.scale_x;
  EXPECT_FLOAT_EQ(cgm::lap_marker_position.x,
                  cgm::track_map_origin.x + cgm::track_map_scale.x * 400.0f - 14 * sx);
  struct Case {
    std::int16_t number;
    bool tens, units;
    int tens_digit, units_digit;
  };
  for (const Case c : {Case{12, true, true, 1, 2}, Case{3, false, true, 0, 3}, Case{0, false, false, 0, 0}}) {
    game::lap_marker_number = c.number;
    frames();
    EXPECT_EQ(!hidden(lap_tens), c.tens) << c.number;
    EXPECT_EQ(!hidden(lap_units), c.units) << c.number;
    if (c.tens) {
      EXPECT_EQ(digit(lap_tens), c.tens_digit);
    }
    if (c.units) {
      EXPECT_EQ(digit(lap_units), c.units_digit);
    }
    EXPECT_TRUE(hidden(flag));
  }
  cgm::set_map_checkpoint_marker(10.0f, -20.0f, 0);
  frames();
  EXPECT_FALSE(hidden(flag));
  EXPECT_TRUE(hidden(lap_units));
  EXPECT_FLOAT_EQ(sprite(flag).x, cgm::lap_marker_position.x);
}

TEST_F(RaceHud, TheCdPlayerOpensOnlyInARaceAndNotAfterTheWinnerPicture) {
  game::game_mode = cgm::pre_race;
  cgm::show_cd_player();
  EXPECT_FALSE(cgm::cd_player_sprites);
  game::game_mode = cgm::race;
  cgm::overlay_texture_id = cgm::overlay_winner;
  cgm::show_cd_player();
  EXPECT_FALSE(cgm::cd_player_sprites);
  cgm::overlay_texture_id = -1;
  cgm::race_song = 3;
  cgm::show_cd_player();
  ASSERT_TRUE(cgm::cd_player_sprites);
  EXPECT_EQ(cgm::overlay_texture_id, cgm::overlay_cd_player);
  EXPECT_EQ(cgm::cd_player_until, static_cast<std::uint32_t>(game::millisecond_clock.load() + 3000));
  frames();
  EXPECT_FALSE(cgm::cd_player_sprites->next->hidden);
  EXPECT_EQ((cgm::cd_player_sprites->next->state >> 4) & 0xf, 4) << "song 3 shows as 4";
  advance(3001);
  frames();
  EXPECT_TRUE(cgm::cd_player_sprites->hidden);
}

} // namespace
} // namespace tvl
