// A hash of the race that stays the same from run to run and build to build: every field of every
// car record and the race-state words by value (floats by their bits, never padding), pointers by
// what they stand for (a road grid node by its index in the current road, a table or callback by
// whether there is one), so two runs that compute the same race give the same number.
#pragma once

#include "game/car_records.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace tvl {
struct RoadGridNode;
}

namespace tvl::test {

// FNV-1a over each value widened to 64 bits, little end first.
class StableHash {
public:
  template <class... T>
  void add(const T&... values) {
    (add_one(values), ...);
  }
  std::uint64_t value() const { return hash_; }

private:
  void add_word(std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((word >> (8 * i)) & 0xFFu)) * 1099511628211ull;
    }
  }
  void add_pointer(const RoadGridNode* node);
  template <class T>
  void add_one(const T& value);

  std::uint64_t hash_ = 1469598103934665603ull;
};

void add_fields(StableHash& h, const game::Vec3& v);
void add_fields(StableHash& h, const game::Orientation& r);
void add_fields(StableHash& h, const game::AccumulatorPair& r);
void add_fields(StableHash& h, const game::WheelState& r);
void add_fields(StableHash& h, const game::RespawnState& r);
void add_fields(StableHash& h, const game::LinkSnapshot& r);
void add_fields(StableHash& h, const game::ForceElement& r);
void add_fields(StableHash& h, const game::CarEffectSlot& r);
void add_fields(StableHash& h, const game::DronePathFollower& r);
void add_fields(StableHash& h, const game::CarSimRecord& r);
void add_fields(StableHash& h, const game::CarRaceRecord& r);

template <class T>
void StableHash::add_one(const T& value) {
  if constexpr (std::is_same_v<T, float>) {
    add_word(std::bit_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<T, double>) {
    add_word(std::bit_cast<std::uint64_t>(value));
  } else if constexpr (std::is_enum_v<T>) {
    add_word(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    add_word(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<T, const RoadGridNode*>) {
    add_pointer(value);
  } else if constexpr (std::is_pointer_v<T>) {
    // Tables and callbacks live at addresses that change from run to run.
    add_word(value != nullptr ? 1 : 0);
  } else if constexpr (requires { std::tuple_size<T>::value; }) {
    for (const auto& element : value) add_one(element);
  } else {
    add_fields(*this, value);
  }
}

// The cars (all twelve simulation and race records), the race-state words, the countdown and
// the game clock.
std::uint64_t race_state_hash();

} // namespace tvl::test
