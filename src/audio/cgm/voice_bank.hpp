// The board's 16 voices and the list of those changed since the last channel control step.
#pragma once

#include "audio/cgm/voice.hpp"

#include <array>

namespace tvl::cgm {

// Owned by the board thread.
class VoiceBank {
public:
  static constexpr int voice_count = 16;

  VoiceBank();

  // The first free voice, fresh and marked allocated; null when all are taken.
  Voice* allocate();
  // The first free voice's index, or -1.
  int find_free() const;
  // Lists, in index order, every voice that has change bits and an owner.
  void collect_changed();
  // Clears the listed voices' change bits and empties the list.
  void clear_changed();
  // Frees every voice and clears everything.
  void reset();

  Voice& operator[](int i) { return voices_[static_cast<std::size_t>(i)]; }
  const Voice& operator[](int i) const { return voices_[static_cast<std::size_t>(i)]; }
  // Filled from the front; the first null ends it.
  const std::array<Voice*, voice_count>& changed() const { return changed_; }

private:
  std::array<Voice, voice_count> voices_{};
  std::array<Voice*, voice_count> changed_{};
};

} // namespace tvl::cgm
