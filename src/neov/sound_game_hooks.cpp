// The newer game's hooks of its sound engine: what the engine's frame step, resets and emitters
// call of the game.
#include "audio/neov/sound_game_hooks.hpp"

#include "audio/neov/sound_voice.hpp"
#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "neov/car_sounds.hpp"
#include "neov/effect_events.hpp"
#include "neov/impact_sounds.hpp"
#include "neov/race_state.hpp"
#include "neov/sound_zones.hpp"

namespace tvl::neov {

namespace {

void stop_car_voices() {
  for (std::uint32_t car = 0; car < car_slot_count; ++car) {
    stop_car_engine_voice(car);
    stop_car_wheel_sounds(car);
  }
}

bool is_engine_voice_running(std::uint32_t car) {
  return car < car_slot_count && engine_voice_slots[car].running;
}

void update_engine_emitter(std::uint32_t car, int volume, std::uint8_t pan_high, std::uint8_t pan_low,
                           float doppler) {
  std::uint16_t word_1 = 0, word_2 = 0;
  car_engine_words(car, word_1, word_2);
  update_opponent_engine_sound(car, word_1, word_2, volume, volume, pan_high, pan_low, doppler);
}

} // namespace

const SoundGameHooks sound_game_hooks{
    .is_track_mirrored = [] { return mirror_track != 0; },
    .update_effect_fade = update_effect_fade,
    .update_car_event_sounds = update_car_event_sounds,
    .stop_car_voices = stop_car_voices,
    .reset_sound_zones = reset_sound_zone_lists,
    .reset_race_sounds = [] { reset_race_state_for_track(-1); },
    .race_has_crag_pair = race_has_crag_pair,
    .is_engine_voice_running = is_engine_voice_running,
    .update_engine_emitter = update_engine_emitter,
    .stop_engine_emitter = stop_opponent_engine_sound,
    .find_listener_zone = [](const float position[3],
                             float& volume) { return find_sound_zone(position, volume); },
    .apply_zone_to_emitter = apply_zone_to_emitter,
};

// The sound engine's records of the game's voices and emitters start over at a boot; the board
// itself is silenced by the game's sound reset.
const game::BootReset sound_records_boot_reset{boot_resets(), reset_sound_records};

} // namespace tvl::neov
