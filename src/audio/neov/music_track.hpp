// Neovista's songs: the music table whose rows name the stream files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::neov {

struct MusicTrack {
  std::string_view name;
  std::uint8_t volume = 0;
  std::uint8_t loop = 0;
  std::uint8_t fixed_volume = 0;
};

inline constexpr unsigned song_count = 29;

// Songs 1..29 are rows 0..28.
extern const std::array<MusicTrack, song_count> music_table;

// The row of a song number, or null outside 1..29.
const MusicTrack* find_music_track(unsigned song);

} // namespace tvl::neov
