// Live copies of the general settings that the running games read; each game's start-up copies
// them from the configuration and the General settings page's Apply writes them. The newer
// game's audio language lives with its sound (neov::audio_language).
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl::game {

// 1: metric units (the speedometer shows km/h).
extern std::atomic<std::uint8_t> metric_units;
// 0 English, 1 French, 2 German, 3 Italian, 4 Japanese (picture texts), 5 Spanish.
extern std::atomic<std::uint8_t> text_language;
// The text language that prints the Japanese texts.
inline constexpr std::uint8_t japanese_language = 4;

} // namespace tvl::game
