// Shared fixture of the newer game's sound-call tests: a command ring to read what was sent, a
// settable millisecond clock and every pool and music word back at its start.
#pragma once

#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/camera_base.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace tvl::test {

// Captures the commands that sound calls put on a queue and hands them to tests as plain word
// lists that can be compared and printed. SetUp returns the global game, music and pool state to
// fixed values before each test, since those globals outlive the fixture. A test then moves the
// clock, makes its calls and reads the result with sent(), which empties the queue as it goes.
struct SentCommand {
  std::vector<std::uint16_t> words;
  friend bool operator==(const SentCommand&, const SentCommand&) = default;
};

// GoogleTest picks this up to show the words in hex when a comparison fails.
inline std::ostream& operator<<(std::ostream& out, const SentCommand& c) {
  out << "{";
  for (auto w : c.words) out << std::hex << "0x" << w << " ";
  return out << "}";
}

class SoundCallTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_clock(100000);
    game::game_mode = 0;
    game::demo_race = 0;
    game::game_sounds_enabled = 1;
    game::camera_base_position = {};
    game::camera_base_orientation = game::identity_matrix3;
    neov::select_language_attributes(0);
    neov::sound_reset_active = 0;
    neov::attract_sounds_enabled = 0;
    neov::sign_in_sound = {};
    neov::music_state.current_song = 0;
    neov::music_state.state = 0;
    neov::music_state.next_song = 0;
    neov::music_state.fade_target = neov::music_state.fade_level = 1.0f;
    neov::music_state.music_cycle = 0;
    neov::music_state.hold = neov::music_state.resume = neov::music_state.attract_music = 0;
    neov::music_state.level_mode = -1;
    neov::reset_voice_pool();
    neov::reset_sound_emitter_pool();
    neov::reset_delayed_sounds();
    neov::reset_request_pool();
    neov::acknowledge_voice_requests();
  }

  // Both helpers write the global clock directly; after SetUp, advance(250) leaves it at 100250.
  static void set_clock(std::int64_t ms) { game::millisecond_clock = ms; }
  static void advance(std::int64_t ms) { game::millisecond_clock += ms; }

  // Everything sent since the last call, oldest first.
  std::vector<SentCommand> sent() {
    std::vector<SentCommand> out;
    neov::SoundCommand c;
    while (queue_.pop(c)) {
      SentCommand s{{c.word}};
      // Only the first arg_count arguments belong to the command, so one with two arguments
      // becomes three words, the command word first.
      for (unsigned i = 0; i < c.arg_count; ++i) s.words.push_back(c.args[i]);
      out.push_back(s);
    }
    return out;
  }

  neov::SoundCommandQueue queue_{nullptr, nullptr, nullptr};
};

} // namespace tvl::test
