// The newer game's track fog.
#include "neov/track_fog.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/race_state.hpp"
#include "game/scene_lighting.hpp"
#include "game/shared_math.hpp"
#include "neov/game_modes.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Turns the requested fog mode into a fog ramp once per frame. In track mode the player's distance
// picks two neighbouring keyframes of the current track, their ramps are blended, and the result
// is applied when it differs from the cached one. Distance mode builds a black ramp from the
// track's initial row and the requested level, with a cache of its own. Both depend on
// game::fog_mode still holding the previously applied mode while they run, so update_fog stores
// the new mode last.
const std::array<InitialTrackFog, 8> initial_track_fog{{{0xFFCE9193u, 212.0f, 2011.0f, 0.288f},
                                                        {0xFF73D2FFu, 200.0f, 2000.0f, 0.286f},
                                                        {0xFFFFE6DEu, 281.0f, 2432.0f, 0.592f},
                                                        {0xFF320000u, 0.0f, 920.0f, 0.0f},
                                                        {0u, 200.0f, 2000.0f, 0.0f},
                                                        {0u, 200.0f, 2000.0f, 0.0f},
                                                        {0u, 200.0f, 2000.0f, 0.0f},
                                                        {0u, 200.0f, 2000.0f, 0.0f}}};

float track_fog_position = 0.0f;

namespace {

// Used by several neighbouring keyframes, which keeps the fog constant between them.
constexpr FogRamp track0_haze{0xFFCE9E95u, 159.0f, 1886.0f, 0.0f, 0.9f};
constexpr FogRamp track6_white{0xFFFFFFFFu, 250.0f, 500.0f, 0.0f, 0.75f};

// Keyframes must stand in ascending distance, because the search stops at the first one beyond the
// position. The first lies at -500 so that positions just before distance 0 are covered.
constexpr FogKeyframe track0_keys[] = {{-500.0f, {0xFFCE9E95u, 0.0f, 901.0f, 0.0f, 1.0f}},
                                       {2333.0f, track0_haze},
                                       {4723.0f, track0_haze},
                                       {7610.0f, {0xFFD89E95u, 159.0f, 1886.0f, 0.0f, 0.409f}},
                                       {9999.0f, track0_haze},
                                       {12478.0f, {0xFFCE9E95u, 159.0f, 1886.0f, 0.0f, 0.742f}},
                                       {14933.0f, {0xFFCE9E95u, 309.0f, 2026.0f, 0.0f, 0.362f}},
                                       {17323.0f, {0xFFCE9E95u, 309.0f, 2026.0f, 0.0f, 0.362f}},
                                       {20209.0f, {0xFFCE9193u, 212.0f, 2011.0f, 0.0f, 0.288f}}};
// A single keyframe gives the same fog over the whole track.
constexpr FogKeyframe track1_keys[] = {{-500.0f, {0xFFB57038u, 281.0f, 2432.0f, 0.0f, 0.369f}}};
constexpr FogKeyframe track2_keys[] = {{-500.0f, {0xFF73D2FFu, 200.0f, 2000.0f, 0.0f, 0.286f}}};
constexpr FogKeyframe track3_keys[] = {{-500.0f, {0xFF320000u, 0.0f, 920.0f, 0.0f, 0.0f}}};
constexpr FogKeyframe track4_keys[] = {{-500.0f, {0xFF020000u, 950.0f, 1751.0f, 0.0f, 0.306f}}};
constexpr FogKeyframe track5_keys[] = {{-500.0f, {0xFF543A41u, 625.0f, 1160.0f, 0.047f, 0.181f}}};
// Constant up to 10340, then changing over the next 410 units; the last ramp holds from 10750 on.
constexpr FogKeyframe track6_keys[] = {{-500.0f, track6_white},
                                       {10340.0f, track6_white},
                                       {10384.0f, {0xFFFFFFFFu, 250.0f, 500.0f, 0.15f, 0.75f}},
                                       {10494.0f, {0xFFFFFFFFu, 90.0f, 500.0f, 0.0f, 0.75f}},
                                       {10549.0f, {0xFFFFFFFFu, 50.0f, 150.0f, 0.5f, 0.8f}},
                                       {10604.0f, {0xFFFFFFFFu, 50.0f, 150.0f, 0.15f, 0.8f}},
                                       {10670.0f, {0xFFFFFFFFu, 0.0f, 0.0f, 0.15f, 0.8f}},
                                       {10750.0f, {0xFF000000u, 0.0f, 0.0f, 0.0f, 0.0f}}};
constexpr FogKeyframe track7_keys[] = {{-500.0f, {0xFF000000u, 0.0f, 0.0f, 0.0f, 0.0f}}};

FogRamp track_fog_cache{};
FogRamp distance_fog_cache{};
bool distance_fog_valid = false;
const game::BootValues track_fog_boot_values{boot_resets(), track_fog_position, track_fog_cache,
                                             distance_fog_cache, distance_fog_valid};

void apply_ramp(const FogRamp& r) {
  game::set_fog_ramp(r.colour, r.start, r.end, r.start_level, r.end_level);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

} // namespace

std::span<const FogKeyframe> track_fog_keyframes(std::int32_t track) {
  switch (track) {
    case 0: return track0_keys;
    case 1: return track1_keys;
    case 2: return track2_keys;
    case 3: return track3_keys;
    case 4: return track4_keys;
    case 5: return track5_keys;
    case 6: return track6_keys;
    case 7: return track7_keys;
    default: return {};
  }
}

void update_fog() {
  switch (game::fog_mode_request.mode) {
    case game::fog_mode_flash: game::apply_fog_flash(); break;
    case game::fog_mode_track: apply_track_fog(); break;
    case game::fog_mode_distance: apply_distance_fog(); break;
    case game::fog_mode_none: game::clear_fog(); break;
    default:
      // An unknown request is rewritten to none, so the mode stored below is a known one.
      game::fog_mode_request.mode = game::fog_mode_none;
      game::clear_fog();
      break;
  }
  // Must come after the switch: the track and distance modes compare the old value with their own
  // to see that another mode was in force, in which case an equal cached ramp may not be skipped.
  game::fog_mode = game::fog_mode_request.mode;
}

void apply_initial_track_fog() {
  const std::int32_t t = game::current_track;
  const InitialTrackFog& row = initial_track_fog[t >= 0 && t < 8 ? static_cast<std::size_t>(t) : 0];
  track_fog_cache = {row.colour, row.start, row.end, 0.0f, row.end_level};
  // The race mode takes the larger of old and new positions, so without this the previous race's
  // distance would hold the fog back.
  track_fog_position = 0.0f;
  apply_ramp(track_fog_cache);
}

void apply_track_fog() {
  if (game::current_track < 0 || game::current_track >= 8) return;
  switch (game::game_mode) {
    // Before the race the fog follows the car both ways; during it a car driving backwards leaves
    // the fog where it was, and after it the position is frozen.
    case mode_pre_race: track_fog_position = update_car_track_distance(0); break;
    case mode_race: track_fog_position = std::max(track_fog_position, update_car_track_distance(0)); break;
    case mode_race_over:
    case mode_results: break;
    case mode_attract:
      if (game::demo_race == 0) return;
      // A demo race has a fixed position. On track 0 it falls between the keyframes at 17323 and
      // 20209, with t about 0.93; on the other tracks it is past the last keyframe, whose ramp is
      // used.
      track_fog_position = 20000.0f;
      break;
    default: return;
  }
  track_fog_at(track_fog_position);
}

// Finds the first keyframe beyond x and blends it with the one before. On track 0, x = 8804.5 is
// halfway between 7610 and 9999, so t is 0.5 and the end level is 0.6545. Past the last keyframe
// its ramp holds, and a track without keyframes gives a default ramp.
FogRamp track_fog_ramp_at(std::int32_t track, float x) {
  const std::span<const FogKeyframe> k = track_fog_keyframes(track);
  if (k.empty()) return {};
  std::size_t j = 1;
  while (j < k.size() && !(x < k[j].distance)) ++j;
  if (j >= k.size()) return k.back().ramp;
  const FogKeyframe& a = k[j - 1];
  const FogKeyframe& b = k[j];
  // A position before the first keyframe is moved up to it, so t is 0 and nothing is extrapolated.
  const float from = j == 1 && x < a.distance ? a.distance : x;
  const float span = b.distance - a.distance;
  // Two keyframes at practically the same distance would divide by zero; the earlier one is used
  // instead.
  const float t = std::fabs(span) < 0.00001f ? 0.0f : (from - a.distance) / span;
  float ar, ag, ab, aa, br, bg, bb, ba;
  game::unpack_rgba8(a.ramp.colour, ar, ag, ab, aa);
  game::unpack_rgba8(b.ramp.colour, br, bg, bb, ba);
  FogRamp out;
  // Alpha is not blended but written as fully opaque.
  game::pack_rgba8(out.colour, mix(ar, br, t), mix(ag, bg, t), mix(ab, bb, t), 1.0f);
  out.start = mix(a.ramp.start, b.ramp.start, t);
  out.end = mix(a.ramp.end, b.ramp.end, t);
  out.start_level = mix(a.ramp.start_level, b.ramp.start_level, t);
  out.end_level = mix(a.ramp.end_level, b.ramp.end_level, t);
  return out;
}

void track_fog_at(float x) {
  set_track_fog_cached(game::fog_mode != game::fog_mode_track, track_fog_ramp_at(game::current_track, x));
}

void set_track_fog_cached(bool mode_changed, const FogRamp& ramp) {
  // The comparison is exact over all five fields, so a ramp that stays constant between keyframes
  // is not sent again.
  if (!mode_changed && ramp == track_fog_cache) return;
  apply_ramp(ramp);
  track_fog_cache = ramp;
}

void apply_distance_fog() {
  const std::int32_t t = game::current_track;
  if (t < 0) return;
  // A track number of 8 or more falls back to row 0 here, while apply_track_fog leaves the fog
  // untouched for it.
  const InitialTrackFog& row = initial_track_fog[t < 8 ? static_cast<std::size_t>(t) : 0];
  const float level = static_cast<float>(game::fog_mode_request.level) / 255.0f;
  // The far level is at least the near one, so the fog does not thin with distance. On track 0 a
  // request of 51 gives 0.2 near and 0.288 far; 128 gives about 0.502 for both.
  const FogRamp ramp{0xFF000000u, row.start, row.end, level, std::max(row.end_level, level)};
  if (game::fog_mode == game::fog_mode_distance && distance_fog_valid && ramp == distance_fog_cache) return;
  apply_ramp(ramp);
  distance_fog_cache = ramp;
  distance_fog_valid = true;
}

} // namespace tvl::neov
