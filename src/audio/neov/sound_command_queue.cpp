// Neovista's command and reply rings and the interpreter of the board's command words.
#include "audio/neov/sound_command_queue.hpp"

#include "audio/neov/mixer.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/neov/sound_bank_manager.hpp"

#include <atomic>
#include <vector>

namespace tvl::neov {

namespace {

// Carries sound commands from the pushing threads to the audio thread and gathers the board's
// replies for a callback. push fills one ring; run_commands pops a command at a time and
// run_command changes the mixer or the output levels, or hands a sound number to start_voice.
// Replies wait in a second ring until deliver_replies passes them on. Each ring has its own lock,
// and no lock is held while a command starts to run, so a command may itself push a reply or empty
// either ring.
std::atomic<SoundCommandQueue*> queue_instance{nullptr};

// Highest word that starts a sound. The 0x55xx commands lie above it, so the two ranges cannot
// collide.
constexpr std::uint16_t last_sound_number = 0x7FF;

// A level word carries its level in the high byte and the level's complement in the low byte.
bool valid_level_word(std::uint16_t word) { return (word & 0xFF) == (~(word >> 8) & 0xFF); }

// Packs the value above the code: voice 3 with reply_code_voice gives 0x00030001. The shift is
// done unsigned so that a high word of 0x8000 or more does not shift into a sign bit.
std::int32_t reply_word(std::uint16_t high, std::uint16_t code) {
  return std::int32_t((std::uint32_t(high) << 16) | code);
}

} // namespace

// Keeps the three pointers without owning them, so they must outlive the queue. The queue
// constructed last is the one instance() returns.
SoundCommandQueue::SoundCommandQueue(OutputVolume* volume, Mixer* mixer, SoundBankManager* banks)
    : volume_(volume), mixer_(mixer), banks_(banks) {
  queue_instance.store(this);
}

// Unregisters only if this queue is still the registered one; destroying an older queue leaves a
// newer one in place. The local copy is needed because a failed exchange writes to its first
// argument.
SoundCommandQueue::~SoundCommandQueue() {
  SoundCommandQueue* self = this;
  queue_instance.compare_exchange_strong(self, nullptr);
}

SoundCommandQueue* SoundCommandQueue::instance() { return queue_instance.load(); }

void SoundCommandQueue::push(const SoundCommand& command) {
  std::unique_lock lock(command_lock_);
  commands_[command_write_] = command;
  command_write_ = (command_write_ + 1) % command_capacity;
  // When the ring was already full, the write above replaced the oldest command. The read index
  // then moves to the next oldest and the count stays at 256.
  if (command_count_ == command_capacity)
    command_read_ = command_write_;
  else
    ++command_count_;
}

bool SoundCommandQueue::has_commands() const {
  std::shared_lock lock(command_lock_);
  return command_count_ != 0;
}

std::size_t SoundCommandQueue::command_count() const {
  std::shared_lock lock(command_lock_);
  return command_count_;
}

// Copies the command out and releases the lock before it is run. Other threads can push meanwhile,
// and command 0x5502 can take the same lock, which is not recursive.
bool SoundCommandQueue::pop(SoundCommand& out) {
  std::unique_lock lock(command_lock_);
  if (command_count_ == 0) return false;
  out = commands_[command_read_];
  command_read_ = (command_read_ + 1) % command_capacity;
  --command_count_;
  return true;
}

void SoundCommandQueue::push_reply(std::int32_t word) {
  std::lock_guard lock(reply_lock_);
  replies_[reply_write_] = word;
  reply_write_ = (reply_write_ + 1) % reply_capacity;
  if (reply_count_ == reply_capacity)
    reply_read_ = reply_write_;
  else
    ++reply_count_;
}

std::size_t SoundCommandQueue::reply_count() const {
  std::lock_guard lock(reply_lock_);
  return reply_count_;
}

void SoundCommandQueue::set_reply_callback(ReplyCallback callback) {
  std::lock_guard lock(reply_lock_);
  reply_callback_ = std::move(callback);
}

void SoundCommandQueue::deliver_replies() {
  // Large enough for one pass: the count cannot exceed reply_capacity, and the lock keeps new
  // replies out while the ring is drained.
  std::array<std::int32_t, reply_capacity> taken;
  std::size_t count = 0;
  ReplyCallback callback;
  {
    std::lock_guard lock(reply_lock_);
    for (; reply_count_ > 0; --reply_count_) {
      taken[count++] = replies_[reply_read_];
      reply_read_ = (reply_read_ + 1) % reply_capacity;
    }
    // A copy, so the callback may replace itself through set_reply_callback while it is being
    // called.
    callback = reply_callback_;
  }
  // Called outside the lock, so a consumer may push replies of its own.
  if (callback)
    for (std::size_t i = 0; i < count; ++i) callback(&taken[i]);
}

void SoundCommandQueue::run_commands() {
  SoundCommand command;
  while (pop(command)) {
    try {
      // The command that returned false has already been popped and is not retried; only those
      // behind it wait for the next pass.
      if (!run_command(command)) return;
    } catch (const std::exception&) {
      // One bad command (a damaged stream file) must not end the sound. Counted, and logged by
      // another thread: logging allocates.
      mixer_->errors().count(AudioError::failed_command, command.word);
    }
  }
}

// The first argument holds the voice in bits 7-11 and two flags in bits 14 and 15; the others are
// pitch, volume and pan. For example 0x8180 means voice 3, subwoofer only.
void SoundCommandQueue::start_voice(const SoundCommand& command) {
  const auto [a1, a2, a3, a4] = command.args;
  const std::size_t v = (a1 >> 7) & 31;
  // Replied in every case, also when nothing starts.
  push_reply(reply_word(std::uint16_t(v), reply_code_voice));
  if (v >= voice_count) return;
  std::shared_ptr<const SoundRecord> record = mixer_->find_sound(command.word);
  if (!record) {
    mixer_->errors().count(AudioError::unknown_sound, command.word);
    return;
  }
  MixerVoice& voice = mixer_->voice(v);
  // An assignment, not an OR, so no loop or rate flag of the voice's previous sound survives.
  voice.flags = voice_active;
  if (a1 & 0x8000) voice.flags |= voice_subwoofer_only;
  if (a1 & 0x4000) voice.flags |= voice_fixed_game_level;
  if (!record->full_rate()) voice.flags |= voice_half_rate;
  // A loop that holds no sample would copy nothing for ever: such a sound plays once.
  if (record->loops()) voice.flags |= voice_loop;
  voice.volume = a3;
  voice.pan = a4;
  voice.bank = std::uint32_t(record->bank);
  voice.sound = std::uint32_t(record->index);
  voice.set_pitch(a2);
  voice.fraction = 0;
  voice.position = 0;
  // Comes last because the move empties record, which the lines above still read.
  mixer_->replace_record(voice, std::move(record));
}

bool SoundCommandQueue::run_command(const SoundCommand& command) {
  const auto [a1, a2, a3, a4] = command.args;
  // Commands that name a voice by its low five bits.
  const std::size_t low_voice = a1 & 31;
  switch (command.word) {
    case 0x0000:
    case 0x551C: mixer_->stop_all_voices(); return true;
    case 0x5500: push_reply(reply_identification); return true;
    case 0x5501: push_reply(reply_word(a1, reply_code_echo)); return true;
    case 0x5502: {
      // Drops the commands queued behind this one, so the current pass ends unless another thread
      // pushes more.
      std::unique_lock lock(command_lock_);
      command_read_ = command_write_ = command_count_ = 0;
      return true;
    }
    case 0x5503: {
      std::lock_guard lock(reply_lock_);
      reply_read_ = reply_write_ = reply_count_ = 0;
      return true;
    }
    case 0x5504:
    case 0x5506:
    case 0x5510: push_reply(reply_status); return true;
    case 0x5505:
    case 0x5512: mixer_->set_streams_enabled(false); return true;
    case 0x5508:
      // A value that matches neither mode leaves the current mode as it is.
      if (a1 == std::uint16_t(LevelMode::game))
        volume_->level_mode = LevelMode::game;
      else if (a1 == std::uint16_t(LevelMode::attract))
        volume_->level_mode = LevelMode::attract;
      return true;
    case 0x5509:
      // The word 0x7F80 passes, as 0x80 is the complement of 0x7F, and sets level 127; a word that
      // fails the check changes nothing.
      if (valid_level_word(a1)) volume_->set_game_level(a1 >> 8);
      return true;
    case 0x550A:
      if (valid_level_word(a1)) volume_->set_attract_level(a1 >> 8);
      return true;
    case 0x5511:
      mixer_->set_streams_enabled(true);
      push_reply(reply_streams_on);
      return true;
    case 0x5513: volume_->music_level = a1 & 0xFF; return true;
    case 0x5514:
      mixer_->set_streams_enabled(false);
      mixer_->select_stream(0);
      return true;
    case 0x5516: {
      const std::size_t v = (a1 >> 7) & 31;
      // Five bits can name a voice that does not exist. Such a command changes nothing and ends
      // the pass, here and in the voice commands below.
      if (v >= voice_count) return false;
      MixerVoice& voice = mixer_->voice(v);
      voice.volume = a3;
      voice.pan = a4;
      voice.set_pitch(a2);
      // Unlike start_voice, this leaves the position and the record alone, so the sound goes on
      // from where it is with new settings.
      voice.fraction = 0;
      return true;
    }
    case 0x5517:
      if (low_voice >= voice_count) return false;
      mixer_->voice(low_voice).volume = a2;
      return true;
    case 0x5519:
      if (low_voice >= voice_count) return false;
      mixer_->voice(low_voice).set_pitch(a2);
      return true;
    case 0x551A:
      if (low_voice >= voice_count) return false;
      // Clears only the loop flag; the voice stays active, whereas 0x551B stops it.
      mixer_->voice(low_voice).flags &= std::uint16_t(~voice_loop);
      return true;
    case 0x551B:
      if (low_voice >= voice_count) return false;
      mixer_->voice(low_voice).stop();
      return true;
    case 0x551D: mixer_->echo().select_preset(a1); return true;
    case 0x551F: mixer_->echo().set_send(a1, a2); return true;
    case 0x5520: mixer_->select_stream(a1, command.play); return true;
    default:
      if (command.word >= 1 && command.word <= last_sound_number) start_voice(command);
      // Everything else (0x5507, 0x550B-0x550F, 0x5515, 0x5518, 0x551E and unknown words) does
      // nothing to the sound.
      return true;
  }
}

} // namespace tvl::neov
