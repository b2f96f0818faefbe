// The system commands of Cragmoor's sound board.
#include "audio/cgm/system_control.hpp"

#include "audio/cgm/channel_mixer.hpp"
#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/output_stream.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_effect_player.hpp"
#include "audio/cgm/sound_timer.hpp"
#include "audio/cgm/synth_control.hpp"
#include "audio/cgm/voice_bank.hpp"
#include "audio/cgm/volume_levels.hpp"

#include <mutex>

namespace tvl::cgm {

// Carries out one system command on the board: it stores an output level or the threshold, or
// switches the reverb off and resets every part in turn. Other codes do nothing.
void SystemControl::run_command(const SoundCommand& command) {
  switch (command.code) {
    // Only the low byte counts: 0x178 stores 0x78, which is 120.
    case 0: levels_.attract_level.store(command.args[0] & 0xFF); break;
    case 2: levels_.game_level.store(command.args[0] & 0xFF); break;
    case 20: {
      {
        // The inner block drops the lock before reset_all(), so it is not held during the whole
        // reset.
        std::lock_guard guard(reverb_.lock);
        reverb_.enabled = 0;
      }
      reset_all();
      break;
    }
    case 21: levels_.threshold.store(0); break;
    case 22: levels_.threshold.store(250); break;
    default: break;
  }
}

void SystemControl::reset_all() {
  // Paused first and resumed last, so the timer stays stopped while the parts are half reset.
  timer_.pause();
  if (stream_) stream_->clear();
  sequencer_.reset();
  effects_.reset();
  synth_.reset();
  voices_.reset();
  mixer_.reset();
  timer_.resume();
}

} // namespace tvl::cgm
