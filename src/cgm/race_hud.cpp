// The older game's race HUD sprites and their per-frame behaviours.
#include "cgm/race_hud.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "assets/texture_descriptor.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/hud_map.hpp"
#include "cgm/race_route.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/track_objects.hpp"
#include "core/game_action.hpp"
#include "game/boot_reset.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_records.hpp"
#include "game/digit_font.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/standing_screens.hpp"
#include "game/stuck_cars.hpp"
#include "game/time_text.hpp"
#include "input/input_manager.hpp"

namespace tvl::cgm {

// Null means no HUD is built: build_race_hud returns early while it is set, and relayout does
// nothing without it. The CD player has its own chain because it is first built when a song is to
// be shown, not with the rest.
std::shared_ptr<game::HudSprite> race_hud_sprites;
std::shared_ptr<game::HudSprite> cd_player_sprites;
// Whole miles or kilometres per hour, whichever the player has chosen. The controller sprite
// writes it and the three speed digits read it.
std::int16_t hud_speed = 0;
// Holds its last contents once the race mode ends, which is how the timer digits go on showing the
// final time on the race-over screens.
std::array<std::uint8_t, 5> race_time_digits{};
std::array<std::uint8_t, 3> countdown_digits{};
std::array<std::uint8_t, 5> checkpoint_time_digits{};
// A deadline on the millisecond clock. It is compared through a signed difference, so it still
// works when the 32-bit clock wraps.
std::uint32_t checkpoint_time_until = 0;
std::uint8_t hud_ready = 0;
// The overlay that last claimed the screen, -1 for none. The CD player and the wrong-way text
// compare it with their own id and set their texture again when another overlay has been in
// between.
std::int16_t overlay_texture_id = -1;
std::uint8_t wrong_way_lamp_on = 0;

const game::BootValues race_hud_boot_values{
    boot_resets(),    race_hud_sprites,   cd_player_sprites,      hud_speed,
    race_time_digits, countdown_digits,   checkpoint_time_digits, checkpoint_time_until,
    hud_ready,        overlay_texture_id, wrong_way_lamp_on};

namespace {

constexpr float kph_per_mph = 1.61f;
constexpr std::uint16_t tick_sound = 0x8085;
// Beyond this heading error the car is turned away from its route; beyond twice it drives the
// wrong way.
constexpr float turned_away = 1.1780972450961724f;
constexpr std::int32_t abort_lamp = game::lamp_start;
constexpr std::int32_t all_place_lamps_on = 0x7fffffff;
// The complement of the mask above. Lamp requests follow that convention throughout: a plain mask
// switches its lamps on, its complement switches them off, as with abort_lamp and ~abort_lamp.
constexpr std::int32_t all_place_lamps_off = static_cast<std::int32_t>(0x80000000u);

bool racing_mode() { return game::game_mode == attract || game::game_mode == race; }

// The low four bits hold the place within a group; higher bits do not count. Examples: 144 gives
// 0, 35 gives 3 and 67 gives 3.
std::int32_t index_of(const game::HudSprite& sprite) { return static_cast<std::int32_t>(sprite.param & 0xf); }

// Keeps the index within the cars of this race; it relies on race_car_count being at least 1.
std::uint16_t viewed() { return std::min<std::uint16_t>(game::viewed_car, game::race_car_count - 1); }

std::int32_t rounded(float v) { return static_cast<std::int32_t>(std::lround(v)); }

template <typename Behaviour>
game::HudSpriteDesc desc(std::string_view texture, float x, float y, std::uint8_t transparency,
                         std::int32_t param) {
  return {texture, rounded(x), rounded(y), transparency, param, game::make_behaviour<Behaviour>};
}

// The sprite's texture size in texels; 0 x 0 without a texture.
std::array<float, 2> texture_size(const game::HudSprite& sprite) {
  if (!asset_handle_valid(sprite.handle)) return {0.0f, 0.0f};
  const TextureDescriptor& t = *game::texture_header_by_key(sprite.handle);
  return {float(t.width), float(t.height)};
}

// The lower-level call wants a variable for the previous state, which nothing here needs, so it
// gets a fresh one each time.
void change_lamps(std::int32_t bits) {
  std::int32_t previous = 0;
  game::change_lamps(previous, bits);
}

bool held(GameAction action) {
  const InputManager* input = game_input.load();
  return input != nullptr && (input->actions_held.load() & input_bit(static_cast<std::int32_t>(action))) != 0;
}

// True on the press as well as on the release, so the shifter can show its middle position on the
// way in and on the way out.
bool pressed_or_released(GameAction action) {
  const InputManager* input = game_input.load();
  if (input == nullptr) return false;
  const std::uint32_t bit = input_bit(static_cast<std::int32_t>(action));
  return ((input->actions_pressed.load() | input->actions_released.load()) & bit) != 0;
}

// Solo races without computer cars have nobody to rank against or show on the radar.
bool alone_on_track() { return game::solo_race != 0 && game::solo_race_without_drones(); }

} // namespace

// Besides building the HUD, this list is made again by relayout and handed to place_as_built for
// the living sprites, so its contents and order should depend on the layout alone. Entries at 0, 0
// have no built position and rely on their behaviour for one.
std::vector<game::HudSpriteDesc> build_race_hud_sprites() {
  const game::ScreenLayout& h = hud_layout;
  const float sx = h.scale_x, sy = h.scale_y;
  const float l = h.inset_left, r = h.inset_right, t = h.inset_top, b = h.inset_bottom;
  const float cx = h.centre_x, cy = h.centre_y;
  std::vector<game::HudSpriteDesc> d;
  for (int i = 0; i < 8; ++i) d.push_back(desc<MapMarkerBehaviour>("MARKERS", 0, 0, 0, i));
  // Of the three controller sprites, parameter 0 does the per-frame work and the relayout for all,
  // 1 is a plain picture and 2 is the unit label.
  d.push_back(desc<RaceHudControllerBehaviour>("NEWTACH15L", cx - 69 * sx, t - 7 * sy, 0, 0));
  d.push_back(desc<RaceHudControllerBehaviour>("NEWTACH15R", cx + 59 * sx, t - 7 * sy, 0, 1));
  d.push_back(desc<RaceHudControllerBehaviour>("MPH", cx - 15 * sx, t + 20 * sy, 0, 2));
  d.push_back(desc<TachNeedleBehaviour>("DOT", cx - 16 * sx, t + 50 * sy, 0, 0));
  for (int i = 0; i < 3; ++i)
    d.push_back(desc<SpeedDigitBehaviour>("DIGIT0", cx + float(22 * i - 33) * sx, t, 0, i));
  for (int i = 1; i <= 2; ++i) d.push_back(desc<TrackMapBehaviour>("TMAPDOT", 0, 0, 128, i));
  for (int i = 0; i < 8; ++i) d.push_back(desc<MapCarDotBehaviour>("TMAPDOT", 0, 0, 0, i));
  d.push_back(desc<MapFrameBehaviour>("MAPFRAME1", l, t + 60 * sy, 0, 1));
  d.push_back(desc<MapFrameBehaviour>("MAPFRAME2", l + sx, t + 92 * sy, 0, 2));
  d.push_back(desc<MapFrameBehaviour>("MAPFRAME2", l + 60 * sx, t + 92 * sy, 0, 3));
  d.push_back(desc<MapFrameBehaviour>("MAPFRAME3", l, t + 300 * sy, 0, 4));
  for (int i = 0; i < 8; ++i) d.push_back(desc<OpponentArrowBehaviour>("TRAFFIC", 0, 0, 0, i));
  d.push_back(desc<ShifterBehaviour>("SHIFTER", r - 50 * sx, b - 64 * sy, 0, -1));
  constexpr float warning_x[] = {105, 72, 39};
  for (int i = 0; i < 3; ++i)
    d.push_back(desc<TimeWarningDigitBehaviour>("DIGIT9", r - warning_x[i] * sx, t, 0, 144 + i));
  d.push_back(desc<RacePositionBehaviour>("OUTOF8", r - 37 * sx, t + 40 * sy, 0, 1));
  d.push_back(desc<RacePositionBehaviour>("DIGIT8", r - 55 * sx, t + 40 * sy, 0, 128));
  d.push_back({"TIMETOP", rounded(l + sx), rounded(t), 128, 0, nullptr});
  constexpr float minutes_x[] = {3, 18, 29};
  for (int i = 0; i < 3; ++i)
    d.push_back(desc<TimerDigitBehaviour>("DIGIT1", l + minutes_x[i] * sx, t, 0, 16 + i));
  // Parameters 35 and 36 have the low bits 3 and 4, so these show the last two of the five time
  // digits, set slightly lower than the first three.
  d.push_back(desc<TimerDigitBehaviour>("DIGIT2", l + 45 * sx, t + 6 * sy, 0, 35));
  d.push_back(desc<TimerDigitBehaviour>("DIGIT2", l + 54 * sx, t + 6 * sy, 0, 36));
  // Parameter 6 lies beyond the five digits, which makes this sprite the backdrop: it fades with
  // the digits but gets no number.
  d.push_back(desc<CheckpointTimeBehaviour>("TIMEBOT", l - 25 * sx, t + 27 * sy, 128, 6));
  constexpr float checkpoint_x[] = {11, 28, 39};
  for (int i = 0; i < 3; ++i)
    d.push_back(desc<CheckpointTimeBehaviour>("DIGIT3", l + checkpoint_x[i] * sx, t + 27 * sy, 0, 48 + i));
  d.push_back(desc<CheckpointTimeBehaviour>("DIGIT4", l + 56 * sx, t + 33 * sy, 0, 67));
  d.push_back(desc<CheckpointTimeBehaviour>("DIGIT4", l + 65 * sx, t + 33 * sy, 0, 68));
  // Entry 0 becomes the wrong-way text and 1 to 3 are the arrows. The built positions are replaced
  // by the behaviour whenever a sprite is shown.
  constexpr float arrow_x[] = {-128, 130, -150, -170};
  for (int i = 0; i < 4; ++i)
    d.push_back(desc<WrongWayBehaviour>("HUDARROW", cx + arrow_x[i] * sx, cy - 32 * sy, 96, i));
  d.push_back(desc<BonusTimeBehaviour>("BONUS", cx - 128 * sx, cy + 64 * sy, 0, 0));
  d.push_back(desc<CheckpointBonusDigitBehaviour>("DIGIT5", 0, 0, 0, 1));
  d.push_back(desc<CheckpointBonusDigitBehaviour>("DIGIT5", 0, 0, 0, 0));
  d.push_back(desc<CheckpointFlagBehaviour>("FLAG", 0, 0, 0, 0));
  return d;
}

// Parameter 0 is the player's picture; 66 has the low bits 2, by which the behaviour recognises
// the song digit.
std::vector<game::HudSpriteDesc> build_cd_player_sprites() {
  const game::ScreenLayout& h = hud_layout;
  return {
      desc<CdPlayerBehaviour>("CDPLAYER", h.centre_x - 128 * h.scale_x, h.inset_bottom - 64 * h.scale_y, 0,
                              0),
      desc<CdPlayerBehaviour>("DIGIT2", h.centre_x + 55 * h.scale_x, h.inset_bottom - 34 * h.scale_y, 0, 66)};
}

void build_race_hud() {
  if (race_hud_sprites) return;
  game::DigitFont::resolve_textures();
  std::vector<game::HudSpriteDesc> descriptors = build_race_hud_sprites();
  race_hud_sprites = game::build_hud_sprites(descriptors);
  game::destroy_hud_sprite_descs(descriptors);
  lap_marker_mode = 1;
  lap_marker_placed = 0;
  // A deadline of now means the CD player counts as already gone, so it neither shows nor holds
  // back the wrong-way text.
  cd_player_until = game::now_ms<std::uint32_t>();
  if (game::demo_race != 0 && race_hud_sprites) race_hud_sprites->append_join_prompt();
  hud_ready = 0;
  // A winner picture or warning of the last race does not hold this race's overlays back.
  overlay_texture_id = -1;
}

void clear_race_overlays() {
  // The exchange empties the global before the removal runs, so anything that looks at it
  // meanwhile finds no sprites, and a later call builds a new chain.
  if (cd_player_sprites) game::remove_overlay_image(std::exchange(cd_player_sprites, nullptr));
  if (race_hud_sprites) game::remove_overlay_image(std::exchange(race_hud_sprites, nullptr));
  lap_marker_mode = 1;
}

// Repeated calls only push the deadline on by three seconds; the sprites are built once and then
// hidden and shown by their behaviour. A winner picture takes precedence and the call is dropped.
void show_cd_player() {
  if (game::game_mode != race || overlay_texture_id == overlay_winner) return;
  if (!cd_player_sprites) {
    std::vector<game::HudSpriteDesc> descriptors = build_cd_player_sprites();
    cd_player_sprites = game::build_hud_sprites(descriptors);
    game::destroy_hud_sprite_descs(descriptors);
    overlay_texture_id = overlay_cd_player;
  }
  cd_player_until = game::now_ms<std::uint32_t>() + 3000;
}

// Ends the display instead of starting it: with the deadline at the present moment the sprites are
// fully transparent, and they are hidden once the clock moves on.
void stamp_checkpoint_time() { checkpoint_time_until = game::now_ms<std::uint32_t>(); }

void show_checkpoint_time(std::int32_t race_time) {
  checkpoint_time_until = game::now_ms<std::uint32_t>() + 3000;
  std::array<std::uint8_t, 5> digits{};
  game::split_time_digits(race_time, digits, 2);
  checkpoint_time_digits = digits;
}

namespace {

// Takes the descriptors by value and destroys them after use, so callers can pass a fresh build
// directly. The chain can be null, as the CD player's is until it is first shown.
void place_as_built(game::HudSprite* chain, std::vector<game::HudSpriteDesc> built, float ratio_x,
                    float ratio_y) {
  game::place_as_built(chain, built, ratio_x, ratio_y);
  game::destroy_hud_sprite_descs(built);
}

} // namespace

void RaceHudControllerBehaviour::attach(game::HudSprite&) {
  scale_x_ = hud_layout.scale_x;
  scale_y_ = hud_layout.scale_y;
}

void RaceHudControllerBehaviour::relayout(game::HudSprite& sprite) {
  // One sprite does the work for both chains; otherwise the ratio would be applied once per
  // controller sprite. The negated comparisons also reject a scale that is not a number, and they
  // keep the divisions below from dividing by zero.
  if (sprite.param != 0 || !race_hud_sprites || !(scale_x_ > 0.0f) || !(scale_y_ > 0.0f)) return;
  const float ratio_x = hud_layout.scale_x / scale_x_, ratio_y = hud_layout.scale_y / scale_y_;
  place_as_built(race_hud_sprites.get(), build_race_hud_sprites(), ratio_x, ratio_y);
  place_as_built(cd_player_sprites.get(), build_cd_player_sprites(), ratio_x, ratio_y);
  // Stored after the move so that the next ratio is measured from this layout: going from scale 1
  // to 1.5 gives 1.5, and then to 3 gives 2, not 3.
  scale_x_ = hud_layout.scale_x;
  scale_y_ = hud_layout.scale_y;
}

bool RaceHudControllerBehaviour::update(game::HudSprite& sprite) {
  if (sprite.param == 2) {
    sprite.choose_texture_variant(game::metric_units.load(), "KPH", "MPH");
    return true;
  }
  if (sprite.param != 0 || !racing_mode()) return true;
  const game::CarRaceRecord& car = game::car_race_records[viewed()];
  const float speed = game::metric_units.load() != 0 ? car.speedometer * kph_per_mph : car.speedometer;
  // Clamped first because converting a float outside the 16-bit range is undefined. The fraction
  // is cut off; 100 mph in metric units becomes 161.
  hud_speed = static_cast<std::int16_t>(std::clamp(speed, -32768.0f, 32767.0f));
  // A finished car's time is its finish value: the finish clears the race time it sent.
  const std::int32_t race_time =
      car.finished == 1 ? static_cast<std::int32_t>(car.finish_value) : game::countdown_elapsed();
  if (game::game_mode == race) game::split_time_digits(race_time, race_time_digits, 2);
  std::array<std::uint8_t, 5> seconds{};
  // Milliseconds to whole seconds, rounded towards zero: 45999 gives 45. The split writes five
  // digits, of which the countdown uses the first three.
  game::split_time_digits(game::countdown_remaining() / 1000, seconds, 0);
  std::copy_n(seconds.begin(), countdown_digits.size(), countdown_digits.begin());
  rebuild_hud_car_lists();
  // Raised only after the digits and the car lists have been filled, so a reader that waits for it
  // finds them set.
  hud_ready = 1;
  return true;
}

bool TachNeedleBehaviour::update(game::HudSprite& sprite) {
  const auto rpm = static_cast<std::int16_t>(game::car_race_records[viewed()].tachometer);
  // Turned into a 0 to 10 scale at ten degrees a step. At 3000 this gives 4.05 and an angle of
  // 255.5 degrees; from about 7407 upwards the dot stays at 315 degrees.
  const float e = std::min(std::fabs(float(rpm) * 1.35f / 1000.0f), 10.0f);
  const float angle = (e * 110.0f / 11.0f + 215.0f) * std::numbers::pi_v<float> / 180.0f;
  const game::ScreenLayout& h = hud_layout;
  sprite.x = h.centre_x - 4 * h.scale_x + std::cos(angle) * 60 * h.scale_x;
  // The sine is subtracted because screen y grows downwards. Between 215 and 315 degrees the dot
  // therefore runs along the lower part of its circle, from left to right.
  sprite.y = h.inset_top - 7 * h.scale_y - 24 * h.scale_y - 60 * h.scale_y * std::sin(angle);
  sprite.update_draw_state();
  return true;
}

// New digits start from zero instead of the speed left over from the last race.
void SpeedDigitBehaviour::attach(game::HudSprite&) { hud_speed = 0; }

bool SpeedDigitBehaviour::update(game::HudSprite& sprite) {
  const std::int32_t index = index_of(sprite);
  sprite.x = hud_layout.centre_x - 33 * hud_layout.scale_x + float(index) * 22 * hud_layout.scale_x;
  // Widened to 32 bits before taking the absolute value, since the lowest 16-bit number has no
  // positive counterpart of its own width. A reversing car shows a positive speed.
  const std::int32_t speed = std::abs(std::int32_t{hud_speed});
  constexpr std::int32_t divisor[] = {100, 10, 1};
  // For 161 the three digits are 1, 6 and 1. Leading zeros are drawn, and of a speed of 1000 or
  // more only the last three digits remain.
  sprite.set_digit((speed / divisor[std::min(index, 2)]) % 10);
  sprite.update_draw_state();
  return true;
}

bool ShifterBehaviour::update(game::HudSprite& sprite) {
  const bool automatic = automatic_transmission == 1;
  sprite.choose_texture_variant(automatic ? 1 : 0, "AUTOSHIFT", "SHIFTER");
  std::int32_t cell = 0;
  if (automatic) {
    // The middle cell shows before the race and on the frame in which reverse is pressed or let
    // go; in between, cell 0 stands for reverse held and 2 for driving.
    if (game::game_mode == pre_race || pressed_or_released(GameAction::gear_reverse)) {
      cell = 1;
    } else {
      cell = held(GameAction::gear_reverse) ? 0 : 2;
    }
  } else {
    // Reverse has no number: it takes the cell after the fourth gear.
    const std::int16_t gear = game::car_sim_records[viewed()].gear;
    cell = gear < 0 ? 5 : gear;
  }
  // A texture switch drops the cell, so the key covers the variant too.
  const std::int32_t key = automatic ? cell + 100 : cell;
  // The cell is set only when the key changes; the offset of 100 keeps the two variants' keys
  // apart.
  if (key == shown_cell) return true;
  shown_cell = key;
  if (automatic) {
    sprite.set_cell(cell, 40, 64);
  } else {
    sprite.set_cell(cell, 51, 64);
  }
  return true;
}

bool TimeWarningDigitBehaviour::update(game::HudSprite& sprite) {
  if (explorer_race != 0) return false;
  if (!racing_mode()) {
    // The race-over screens read 000 here, whichever half of the blink the race ended in.
    sprite.set_hidden(0);
    sprite.set_digit(0);
    return true;
  }
  std::int32_t r = game::countdown_remaining();
  std::int32_t s = r / 1000;
  // From 5999 down the whole seconds read 5 or less, which is when blinking and ticking begin.
  bool last_seconds = r <= 5999;
  if (r <= -1000) {
    // A race that has run out keeps its remaining time within the last second.
    game::add_countdown_time(-s * 1000);
    r = game::countdown_remaining();
    s = 0;
    last_seconds = true;
  }
  if (last_seconds) {
    // Bit 0x100 of the remaining milliseconds flips every 256 ms, which makes the blink. A hidden
    // digit returns before the tick, so a new second is sounded on the first visible frame.
    if (sprite.set_hidden((r & 0x100) != 0 ? 1 : 0)) return true;
    if (s != last_second) {
      last_second = s;
      if (game::demo_race == 0) play_sound_call(tick_sound);
    }
  } else {
    sprite.set_hidden(0);
  }
  sprite.set_digit(countdown_digits[std::size_t(std::min(index_of(sprite), 2))]);
  return true;
}

bool RacePositionBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(alone_on_track() ? 1 : 0)) return true;
  if (sprite.set_hidden(game::car_is_racing(viewed()) ? 0 : 1)) return true;
  // The static picture needs the hiding rules above but has no digit, and it must not take part in
  // the lamp changes below.
  if (sprite.param == 1) return true;
  const std::int32_t p = std::clamp(game::car_race_records[viewed()].race_position + 1, 1, 8);
  sprite.set_digit(p);
  if (game::demo_race == 0) {
    // Lamps change on transitions only: taking first place switches them off, losing it switches
    // them on. That is why the last shown place is stored after both tests.
    if (shown != 1 && p == 1) change_lamps(all_place_lamps_off);
    if (shown == 1 && p >= 2) change_lamps(all_place_lamps_on);
  }
  shown = p;
  return true;
}

bool TimerDigitBehaviour::update(game::HudSprite& sprite) {
  const std::uint16_t mode = game::game_mode;
  const bool timed = mode == attract || mode == race || mode == race_over || mode == race_over_wait;
  // Digits outside the timed modes read 0, so a time left from an earlier race does not appear
  // before the next one.
  sprite.set_digit(timed ? race_time_digits[std::size_t(std::min(index_of(sprite), 4))] : 0);
  return true;
}

bool CheckpointTimeBehaviour::update(game::HudSprite& sprite) {
  const auto b = static_cast<std::int32_t>(checkpoint_time_until - game::now_ms<std::uint32_t>());
  if (sprite.set_hidden(b < 0 ? 1 : 0)) return true;
  // Opaque until the last second, then fading: 500 ms before the deadline gives 255 - 127 = 128,
  // and at the deadline 255, fully transparent.
  const auto transparency = static_cast<std::uint8_t>(b > 1000 ? 0 : 255 - (255 * b) / 1000);
  const std::int32_t index = index_of(sprite);
  if (index <= 4) sprite.set_digit(checkpoint_time_digits[std::size_t(index)]);
  if (transparency != sprite.transparency) {
    sprite.transparency = transparency;
    sprite.update_draw_state();
  }
  return true;
}

bool BonusTimeBehaviour::update(game::HudSprite& sprite) {
  if (explorer_race != 0) return false;
  // The extra 1000 takes the bonus off the screen one second before bonus_until. The signed result
  // goes negative after that, which hides the sprite.
  const auto b = static_cast<std::int32_t>(bonus_until - game::now_ms<std::uint32_t>() - 1000);
  const bool hidden = b < 0 || (game::countdown_remaining() & 0x80) != 0 || game::demo_race != 0;
  if (sprite.set_hidden(hidden ? 1 : 0)) return true;
  sprite.transparency = static_cast<std::uint8_t>(b > 1000 ? 0 : 255 - (255 * b) / 3000);
  sprite.update_draw_state();
  return true;
}

bool WrongWayBehaviour::update(game::HudSprite& sprite) {
  const float a = game::route_heading_error;
  // The limits are 67.5 and 135 degrees. An error of 1.5 radians lies between them and shows the
  // three arrows; 2.5 exceeds twice the limit, sets wrong_way and shows the text instead. All four
  // sprites compute the same flag.
  game::wrong_way = std::fabs(a) > 2.0f * turned_away ? 1 : 0;
  const std::int32_t index = index_of(sprite);
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  const bool hidden = game::game_mode != race || std::fabs(a) <= turned_away ||
                      (index == 0 && game::wrong_way == 0) || (index != 0 && game::wrong_way != 0);
  if (hidden) {
    // Restarted on each hidden frame, so the next warning begins again at full size in the middle
    // of the screen.
    shown_since = now;
    // The lamp belongs to the text sprite alone, and the stored state limits switching off to once
    // per warning.
    if (index == 0 && wrong_way_lamp_on != 0) {
      change_lamps(~abort_lamp);
      wrong_way_lamp_on = 0;
    }
    sprite.set_hidden(1);
    return true;
  }
  const game::ScreenLayout& h = hud_layout;
  const float sx = h.scale_x, sy = h.scale_y;
  if (index == 0) {
    // The CD player has the screen's middle while it shows.
    if (sprite.set_hidden(static_cast<std::int32_t>(now - cd_player_until) < 0 ? 1 : 0)) return true;
    // The sprite is built with an arrow texture. Since build_race_hud resets the id to -1, the
    // first warning of a race passes this test and puts the text in; later frames skip it until
    // another overlay takes the id.
    if (overlay_texture_id != overlay_wrong_way) {
      sprite.set_texture("WRONGWAYTEXT", false);
      overlay_texture_id = overlay_wrong_way;
    }
    change_lamps((now & 0x100) != 0 ? abort_lamp : ~abort_lamp);
    wrong_way_lamp_on = 1;
  } else {
    sprite.set_hidden(0);
  }
  const std::uint32_t t = now - shown_since;
  // Full size for three seconds, then half a second of shrinking to half size and moving to the
  // lower left. At 3250 ms the progress is 0.5 and the size factor 0.75.
  const float shrink = t < 3000 ? 0.0f : t > 3499 ? 1.0f : float(t - 3000) / 500.0f;
  const float l = 1.0f - 0.5f * shrink;
  const auto [tw, th] = texture_size(sprite);
  // Derived from the texture's size each time, not from the present width, so the shrinking does
  // not build up from frame to frame.
  sprite.width = tw * l * sx;
  sprite.height = th * l * sy;
  // Runs from 64 units above the centre to 32 units above the bottom inset; the centre cancels out
  // when shrink reaches 1.
  const float y = (h.centre_y - 64 * sy) + shrink * (h.inset_bottom - h.centre_y + 32 * sy);
  if (index == 0) {
    sprite.transparency = (t & 0x100) != 0 ? 208 : 0;
    // Depends on the size factor, so the left edge moves in as the text shrinks; the second term
    // then slides it to the left inset.
    const float x0 = h.centre_x - 128 * sx * l;
    sprite.x = x0 + shrink * (h.inset_left - x0);
    sprite.y = y;
  } else {
    sprite.mirrored = a < 0 ? 1 : 0;
    // Counts the arrows in the direction they point. Index 1 is the rightmost, so a negative error
    // lights them from right to left and a positive one from left to right.
    const std::int32_t k = a < 0 ? index : 4 - index;
    // A cycle of 350 ms in seven steps: at step 0 all three arrows are faint, steps 1 to 3 light
    // one more each, and all stay lit through step 6.
    const std::int32_t phase = static_cast<std::int32_t>(t % 350) / 50;
    sprite.transparency = k > phase ? 208 : 0;
    const float o = float(index) * 20 * sx * l;
    const float x0 = h.centre_x - o;
    const float x1 = h.inset_left + 40 * sx - o;
    sprite.x = x0 + shrink * (x1 - x0);
    sprite.y = y + 16 * sy * l;
  }
  sprite.update_draw_state();
  return true;
}

bool CdPlayerBehaviour::update(game::HudSprite& sprite) {
  const bool hidden = game::game_mode != race ||
                      static_cast<std::int32_t>(game::now_ms<std::uint32_t>() - cd_player_until) > 0;
  if (sprite.set_hidden(hidden ? 1 : 0)) return true;
  if (index_of(sprite) == 2) {
    // Song numbers are shown from 1, and the mask keeps the result within 0 to 7, so song index 7
    // reads 0.
    sprite.set_digit((race_song + 1) & 7);
  } else if (overlay_texture_id != overlay_cd_player) {
    sprite.set_texture("CDPLAYER", false);
    overlay_texture_id = overlay_cd_player;
  }
  return true;
}

} // namespace tvl::cgm
