// A Cragmoor sound board without threads or device, over a generated ROM image: calls go through
// the command registry and blocks are mixed by hand.
#pragma once

#include "core/settings_records.hpp"
#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_board.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "audio/cgm/volume_levels.hpp"

#include "support/cgm_audio_rom_writer.hpp"

#include <array>
#include <initializer_list>

namespace tvl::test {

struct BoardRig {
  explicit BoardRig(const CgmAudioRomWriter& writer) : image(writer.image()) {
    levels.game_level = 240; // output curve 1.0
    levels.reverb = 0;       // stereo output
    board.start(false);
  }

  void send(std::uint16_t call, std::initializer_list<std::uint16_t> args = {}) {
    cgm::SoundCommand c;
    c.code = call;
    for (std::uint16_t a : args) c.args[c.arg_count++] = a;
    registry.send_command(c);
    board.run_pending();
  }
  // One 4 ms tick of the board's timer: the music, synth and sound-effect handlers run.
  void tick() {
    for (int id : {cgm::handler_id::music, cgm::handler_id::synth, cgm::handler_id::sound_effects})
      board.handlers().find(id).pending.fetch_add(1);
    board.run_pending();
  }
  // Mixes the block rendered last and has the board render the next one.
  std::array<float, 128> block() {
    std::array<float, 128> out{};
    board.mix_block(out.data());
    board.run_pending();
    return out;
  }

  tvl::AudioSettings settings;
  cgm::AudioRomImage image;
  cgm::CommandBufferRegistry registry;
  cgm::VolumeLevels levels{settings};
  cgm::Reverb reverb;
  cgm::BoardSignal signal;
  cgm::SoundBoard board{image, registry, levels, reverb, nullptr, signal};
};

} // namespace tvl::test
