// The newer game's surface voices.
#include "neov/surface_voices.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "neov/impact_sounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl::neov {

// Drives the looped surface and water voices from the viewed car's speed and the surface codes
// under its four wheels. Each update either silences everything or refreshes the tyre sounds
// first, then chooses between water and one of three surface states. surface_voice remembers the
// state last chosen, which is how a change is noticed and the old loop stopped.
SurfaceVoice surface_voice{};
WaterVoice water_voice{};
const game::BootValues surface_voices_boot_values{boot_resets(), surface_voice, water_voice};

namespace {

constexpr std::uint32_t surface_voices_off_flag = 0x10;
// Indexed by surface state 0 to 2; the water state 6 lies outside it, so silence_state_voice
// checks the range first.
constexpr std::array<std::size_t, 3> voice_of_state{4, 5, 7};
constexpr std::uint16_t water_state = 6;
constexpr std::size_t water_kind = 6;

std::size_t viewed() { return game::viewed_car < 8 ? game::viewed_car : 0; }

void silence_state_voice(std::uint16_t state) {
  if (state <= 2) set_tyre_voice(voice_of_state[state], 1.0f, 0);
}

} // namespace

std::uint32_t surface_sound_level(std::size_t car) {
  // mph squared x 34.4: ft/s squared x 16, at full level from about 60 mph.
  const float mph = std::min(std::fabs(game::car_race_records[car % 8].speedometer), 400.0f);
  // The cap of 400 mph keeps the result near 5.5 million, well within 32 bits. At 60 mph it is
  // 123840, which shifted right by 9 gives 241, just over the 240 limit.
  return static_cast<std::uint32_t>(mph * mph * 34.4f);
}

void silence_tyre_voices(std::size_t car) {
  if (car >= tyre_sound_states.size()) return;
  TyreSoundState& t = tyre_sound_states[car];
  // The stored state is cleared for whichever car is named, but the voices belong to the viewed
  // car and are left alone for others.
  const bool heard = car == viewed();
  for (std::size_t k = 0; k < 3; ++k) {
    t.active[k] = 0;
    t.volume[k] = 0;
    t.light[2 * k] = t.light[2 * k + 1] = 0;
    if (heard) set_tyre_voice(k, 1.0f, 0);
  }
  if (heard) {
    set_tyre_voice(3, 1.0f, 0);
    t.light[6] = t.light[7] = 0;
  }
}

void silence_surface_voices(std::size_t car) {
  surface_voice = SurfaceVoice{};
  const bool heard = car == viewed();
  if (heard)
    for (const std::size_t kind : {5u, 4u, 7u}) set_tyre_voice(kind, 1.0f, 0);
  water_voice = WaterVoice{};
  if (heard) set_tyre_voice(water_kind, 1.0f, 0);
  silence_tyre_voices(car);
}

void update_surface_voices(bool update) {
  const std::size_t v = viewed();
  const game::CarRaceRecord& race = game::car_race_records[v];
  if (!update || (race.flags & surface_voices_off_flag) != 0) return silence_surface_voices(v);
  update_tyre_sounds(v);
  const float speed = race.speedometer;
  const float d = speed > 200.0f ? 1.0f : speed < 0.0f ? 0.0f : 0.005f * speed;
  const std::uint32_t level_word = surface_sound_level(v);
  const auto& s = race.surface_code;
  // Wheels 0 and 1 are the front, 2 and 3 the rear.
  if ((s[0] == 6 || s[1] == 6) && (s[2] == 6 || s[3] == 6)) {
    // Water needs a front and a rear wheel on code 6. The surface loop of the last frame must be
    // stopped here because this branch returns early.
    silence_state_voice(surface_voice.state);
    water_voice.level = static_cast<std::uint16_t>(std::min<std::uint32_t>(level_word >> 10, 240));
    water_voice.pitch = 1.0f;
    set_tyre_voice(water_kind, 1.0f, water_voice.level);
    surface_voice.state = water_state;
    return;
  }
  water_voice.level =
      speed > 0.0f ? static_cast<std::uint16_t>(std::min<std::uint32_t>(level_word >> 9, 240)) : 0;
  water_voice.pitch = 1.0f;
  set_tyre_voice(water_kind, 1.0f, water_voice.level);
  const auto on = [&s](std::int16_t code) {
    return std::any_of(s.begin(), s.end(), [code](auto c) { return c == code; });
  };
  const std::uint16_t previous = surface_voice.state;
  std::uint16_t state = 0;
  float pitch = 0.4f * d + 0.8f;
  std::uint32_t cap = 240;
  // One wheel is enough, and code 1 wins over code 2. At 100 mph d is 0.5, so the pitch is 0.95 on
  // code 1 and 1.0 otherwise.
  if (on(1)) {
    state = 1;
    pitch = 0.3f * d + 0.8f;
    cap = 224;
  } else if (on(2)) {
    state = 2;
    // Played on entering state 2, not on each frame spent in it.
    if (previous != 2) play_sound_call(27);
  }
  // Each state has its own voice, so without this the previous loop would go on sounding under the
  // new one.
  if (previous != state) silence_state_voice(previous);
  const auto level = static_cast<std::uint16_t>(std::min(level_word >> 9, cap));
  set_tyre_voice(voice_of_state[state], pitch, level);
  surface_voice = SurfaceVoice{state, level, pitch};
}

} // namespace tvl::neov
