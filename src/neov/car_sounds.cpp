// The newer game's car sound hooks; the car sound code that fills them is not here yet.
#include "neov/car_sounds.hpp"

namespace tvl::neov {

std::array<EngineVoiceSlot, car_slot_count> engine_voice_slots{};

void update_opponent_engine_sound(std::uint32_t, std::uint16_t, std::uint16_t, int, int, std::uint8_t,
                                  std::uint8_t, float) {}
void car_engine_words(std::uint32_t, std::uint16_t& word_1, std::uint16_t& word_2) { word_1 = word_2 = 0; }
void stop_opponent_engine_sound(std::uint32_t) {}
void stop_car_engine_voice(std::uint32_t) {}
void stop_car_wheel_sounds(std::uint32_t) {}
void update_car_event_sounds() {}
void reset_race_state_for_track(std::int32_t) {}
bool race_has_crag_pair() { return false; }

} // namespace tvl::neov
