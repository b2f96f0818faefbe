// Cragmoor's sound-effect player: 15 priority-ordered effect slots that program the board's
// voices from the sound-effect table, and the listener that positional sounds are heard by.
#pragma once

#include "audio/cgm/emitter.hpp"
#include "audio/cgm/sound_command.hpp"
#include "audio/cgm/sound_effect_table.hpp"

#include <array>
#include <cstdint>

namespace tvl::cgm {

class AudioRomImage;
class SoundHandler;
class VoiceBank;

struct SoundEffectSlot {
  static constexpr std::uint32_t no_key = 0xFFFFFFFF;
  static constexpr std::uint32_t stopped_key = 0xDEADF00D;

  int index = 0;
  Emitter emitter;
  int code = -1;
  std::uint32_t key = no_key;
  bool loops = false;
  int base_priority = 0;
  int priority = 0;
};

// Board thread only.
class SoundEffectPlayer {
public:
  static constexpr int slot_count = 15;

  SoundEffectPlayer(const AudioRomImage& image, VoiceBank& voices);

  // Every slot free, in one list.
  void reset();
  // Runs one command of handler 6; self and output may be null outside a board.
  void run_command(SoundHandler* self, const SoundHandler* output, const SoundCommand& command);
  // Starts or moves an opponent's engine sound (the synth's command).
  void start_positional(int code, std::uint16_t channel_word, float x, float z, int direction, float pitch,
                        float speed, int parameters);

  const SoundEffectSlot& slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }
  // Slot indices from head (highest priority) to tail.
  const std::array<int, slot_count>& order() const { return order_; }
  const Listener& listener() const { return listener_; }

private:
  struct Taken {
    SoundEffectSlot* slot = nullptr;
    // The slot already held this key.
    bool existing = false;
  };

  SoundEffectSlot* pick_slot(int priority);
  bool free_a_voice(int priority);
  SoundEffectSlot* take_slot_by_code(int code, int priority);
  Taken take_slot_by_key(int priority, std::uint32_t key, bool quiet = false);
  Taken take_slot_quiet(int priority, std::uint32_t key) { return take_slot_by_key(priority, key, true); }
  void free_slot(SoundEffectSlot& slot);
  void update_emitters();
  void move_to(int from, int to);
  SoundEffectSlot& at(int position) {
    return slots_[static_cast<std::size_t>(order_[static_cast<std::size_t>(position)])];
  }

  void start_fixed(int code, const SoundEffectRow& row, int mode, int level, int angle);
  void start_positional_one_shot(const SoundEffectRow& row, const SoundCommand& command);
  void start_loop(const SoundEffectRow& row, const SoundCommand& command);
  void set_listener(const SoundCommand& command);

  const AudioRomImage& image_;
  VoiceBank& voices_;
  std::array<SoundEffectSlot, slot_count> slots_{};
  std::array<int, slot_count> order_{};
  Listener listener_;
};

} // namespace tvl::cgm
