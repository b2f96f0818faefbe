// What the newer game's sound step needs of its cars' own sound code: engine and wheel voices,
// state-change sounds and the car-choice check of the track music. The car sound code is not
// part of the program yet; these do nothing until it is.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

inline constexpr unsigned car_slot_count = 8;

struct EngineVoiceSlot {
  // 1 while the car's engine voice plays. Game threads only.
  std::uint8_t running = 0;
};
extern std::array<EngineVoiceSlot, car_slot_count> engine_voice_slots;

void update_opponent_engine_sound(std::uint32_t car, std::uint16_t engine_word_1, std::uint16_t engine_word_2,
                                  int main, int subwoofer, std::uint8_t pan_high, std::uint8_t pan_low,
                                  float doppler);
// The two engine words of a car's race record.
void car_engine_words(std::uint32_t car, std::uint16_t& word_1, std::uint16_t& word_2);
void stop_opponent_engine_sound(std::uint32_t car);
void stop_car_engine_voice(std::uint32_t car);
void stop_car_wheel_sounds(std::uint32_t car);
// Each present car's state-change sounds.
void update_car_event_sounds();
void reset_race_state_for_track(std::int32_t track);
// True when a linked car of kind 2 chose the car pair 6 and 7, which swaps the fourth track's
// song for "thecrag".
bool race_has_crag_pair();

} // namespace tvl::neov
