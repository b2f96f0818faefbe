// The per-car record tables both games share.
#include "game/car_records.hpp"

namespace tvl::game {

std::array<CarSimRecord, car_slot_count> car_sim_records{};
std::array<CarRaceRecord, car_slot_count> car_race_records{};
std::uint8_t car_count = 0;
std::uint16_t viewed_car = 0;

} // namespace tvl::game
