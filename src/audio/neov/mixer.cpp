// Neovista's voice mixer: fetch, resample, pan and level each voice in 16-bit fixed point.
#include "audio/neov/mixer.hpp"

#include "audio/neov/fixed_point.hpp"
#include "audio/neov/music_track.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/neov/sound_bank_manager.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_loader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tvl::neov {

namespace {

// Source samples fetched per voice and block: steps stay below 4, so 1024 cover 256 frames.
constexpr std::size_t fetch_samples = 1024;

} // namespace

void MixerVoice::set_pitch(std::uint16_t pitch_word) {
  const std::uint32_t step =
      (flags & voice_half_rate) ? std::uint32_t(pitch_word) << 1 : std::uint32_t(pitch_word) << 2;
  step_integer = std::uint16_t(step >> 16);
  step_fraction = std::uint16_t(step & 0xFFFF);
}

void MixerVoice::stop() { flags &= std::uint16_t(~(voice_active | voice_loop)); }

PanGains pan_gains(std::uint16_t pan_word) {
  const std::size_t h = pan_word >> 8, l = pan_word & 0xFF;
  const auto t = [](std::size_t i) { return std::int32_t(pan_table[i]); };
  return {q15(t(255 - l), t(255 - h)), q15(t(255 - l), t(h)), q15(t(255 - h), t(l)), q15(t(h), t(l))};
}

Mixer::Mixer(OutputVolume* volume, SoundBankManager* banks) : volume_(volume), banks_(banks) {}

void Mixer::clear_back_block() { back_block().fill(0); }

void Mixer::mix_voices() {
  MixBlock& out = music_player_mode_.load() ? scratch_ : back_block();
  for (MixerVoice& voice : voices_)
    if (voice.flags & voice_active) mix_voice(voice, out);
}

void Mixer::mix_voice(MixerVoice& voice, MixBlock& out) {
  const SoundRecord* record = voice.record.get();
  if (!record) {
    voice.stop();
    return;
  }
  const PanGains pan = (voice.flags & voice_subwoofer_only) ? PanGains{0, 0, 0, 0} : pan_gains(voice.pan);
  const std::int32_t sub_gain = q15(expand_level(voice.volume & 0xFF), volume_->subwoofer_gain);
  const std::int32_t level_gain =
      (voice.flags & voice_fixed_game_level) ? volume_->game_gain : volume_->current_gain;
  const std::int32_t main_gain = q15(expand_level(voice.volume >> 8), level_gain);

  // Two spare entries: interpolation reads one sample past the last one it uses.
  std::array<std::int16_t, fetch_samples + 2> list{};
  const std::int16_t* samples = record->samples.data();
  const auto sample_count = std::uint32_t(record->samples.size());
  if (!(voice.flags & voice_loop)) {
    if (voice.position >= sample_count) {
      voice.stop();
      return;
    }
    const std::size_t n = std::min<std::size_t>(sample_count - voice.position, fetch_samples);
    std::memcpy(list.data(), samples + voice.position, n * sizeof(std::int16_t));
  } else {
    const std::uint32_t loop_start = record->loop_start_index, loop_end = record->loop_end_index;
    std::uint32_t position = voice.position >= loop_end ? loop_start : voice.position;
    std::size_t filled = 0;
    while (filled < fetch_samples) {
      const std::size_t n = std::min<std::size_t>(loop_end - position, fetch_samples - filled);
      std::memcpy(list.data() + filled, samples + position, n * sizeof(std::int16_t));
      filled += n;
      position += std::uint32_t(n);
      if (position == loop_end) position = loop_start;
    }
  }

  // Resampled first; the levels then go over the whole block in one pass that the compiler can
  // vectorise. Each frame's five source values and gains sit where its five outputs are.
  alignas(32) std::array<std::int16_t, block_frames * block_channels> source{};
  alignas(32) std::array<std::int16_t, block_frames * block_channels> gains{};
  const std::int16_t frame_gains[block_channels] = {
      std::int16_t(pan.front_left), std::int16_t(pan.front_right), std::int16_t(pan.rear_left),
      std::int16_t(pan.rear_right), std::int16_t(sub_gain)};
  std::uint32_t i = 0;
  std::uint32_t f = voice.fraction;
  for (std::size_t n = 0; n < block_frames && i + 1 < list.size(); ++n) {
    const std::int32_t s0 = list[i];
    const auto d = std::int16_t(list[i + 1] - s0);
    const auto p = std::int32_t(std::uint32_t(2 * std::int64_t(f) * d));
    const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(s0) * 65536 + p, INT32_MIN, INT32_MAX);
    const std::int32_t x = std::int32_t(v) >> 16;
    const auto y = std::int16_t(q15(main_gain, x));
    std::int16_t* s = &source[n * block_channels];
    s[front_left] = s[front_right] = s[rear_left] = s[rear_right] = y;
    s[subwoofer] = std::int16_t(x);
    std::copy(frame_gains, frame_gains + block_channels, &gains[n * block_channels]);
    f += voice.step_fraction;
    if (f > 0xFFFF) {
      f &= 0xFFFF;
      ++i;
    }
    i += voice.step_integer;
  }
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = saturate16(out[j] + q15(gains[j], source[j]));

  voice.fraction = std::uint16_t(f);
  std::uint64_t position = std::uint64_t(voice.position) + i;
  if (voice.flags & voice_loop) {
    const std::uint32_t loop_start = record->loop_start_index, loop_end = record->loop_end_index;
    if (position >= loop_end) position = loop_start + (position - loop_end) % (loop_end - loop_start);
  }
  // A one-shot voice may run past its end; the next block stops it.
  voice.position = std::uint32_t(std::min<std::uint64_t>(position, UINT32_MAX));
}

void Mixer::mix_stream() {
  if (!banks_) return;
  if (!streams_enabled_) return;
  const std::uint16_t playing = current_stream_;
  const std::uint8_t play = current_play_;
  bool finished = false;
  std::optional<StreamTake> take;
  try {
    take = banks_->read_stream_block(stream_block_.data(), finished);
    if (!take) return;
  } catch (const std::exception&) {
    take = StreamTake::failed;
  }
  // The block just taken leaves room to read another ahead.
  if (loader_) loader_->wake();
  if (take == StreamTake::late) errors_.count(AudioError::stream_late, playing);
  if (take == StreamTake::failed) {
    // A stream that cannot be read any more ends like a song that has run out.
    errors_.count(AudioError::stream_read, playing);
    dispose(banks_->install_stream(nullptr));
    current_stream_ = 0;
    stream_block_.fill(0);
    finished = true;
  }
  const std::int32_t gain = q15(expand_level(volume_->music_level), volume_->current_gain);
  MixBlock& out = back_block();
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = saturate16(out[k] + q15(stream_block_[k], gain));
  // Only the play whose stream ran out ends: a song the game has started since, or the same song
  // started again, keeps playing.
  if (finished) music_state.end_song(playing, play);
}

void Mixer::take_loaded_streams() {
  if (!banks_ || !loader_) return;
  while (std::optional<SoundLoader::LoadedStream> loaded = loader_->take_stream()) {
    if (loaded->song == current_stream_ && !banks_->has_stream()) {
      if (loaded->stream)
        dispose(banks_->install_stream(std::move(loaded->stream)));
      else
        current_stream_ = 0; // the loader has said why
    } else {
      // Selected and replaced again before the file was open.
      dispose(std::move(loaded->stream));
    }
  }
}

void Mixer::select_stream(std::uint16_t song, std::uint8_t play) {
  if (song == current_stream_ && play == current_play_) return;
  if (!banks_) return;
  // The old stream closes first: should the new one fail to open, none is current.
  dispose(banks_->install_stream(nullptr));
  current_stream_ = 0;
  if (song == 0) return;
  const MusicTrack* row = find_music_track(song);
  if (!row) {
    errors_.count(AudioError::unknown_song, song);
    return;
  }
  if (loader_) {
    // Opened on the loader's thread and installed at a later block.
    loader_->request_stream(song);
    current_stream_ = song;
    current_play_ = play;
    return;
  }
  banks_->open_stream(*row);
  current_stream_ = song;
  current_play_ = play;
}

void Mixer::set_loader(SoundLoader* loader) {
  // A stream asked of a loader that goes away will never come: none is current then, and the
  // game's next selection asks again.
  if (!loader && loader_ && banks_ && !banks_->has_stream()) current_stream_ = 0;
  loader_ = loader;
  // A stream still playing from an earlier loader is read ahead by this one.
  if (loader_ && banks_) loader_->keep_reading(banks_->current_stream());
}

std::shared_ptr<const SoundRecord> Mixer::find_sound(std::uint32_t number) {
  if (!banks_) return nullptr;
  const std::uint64_t version = banks_->version();
  if (version != bank_version_ || !bank_snapshot_) {
    // The shared snapshot is read without a lock from here on; the old one is freed elsewhere.
    dispose(std::exchange(bank_snapshot_, banks_->snapshot()));
    bank_version_ = version;
  }
  return SoundBankManager::find_in(bank_snapshot_, number);
}

void Mixer::replace_record(MixerVoice& voice, std::shared_ptr<const SoundRecord> record) {
  dispose(std::exchange(voice.record, std::move(record)));
}

void Mixer::dispose(std::shared_ptr<const void> garbage) {
  if (!garbage || !loader_) return;
  // With the queue full the last reference goes here after all; that needs a loader stalled for
  // 64 hand-overs.
  loader_->release(garbage);
}

void Mixer::stop_all_voices() {
  for (MixerVoice& voice : voices_) {
    dispose(std::move(voice.record));
    voice = MixerVoice{};
  }
}

bool Mixer::wait_for_output(std::chrono::milliseconds timeout) {
  std::unique_lock lock(handover_mutex_);
  return handover_.wait_for(lock, timeout, [this] {
    return mixed_.load(std::memory_order_relaxed) - played_.load(std::memory_order_acquire) < ring_blocks;
  });
}

void Mixer::flip() {
  {
    // Published under the mutex, so the output thread cannot miss it between its test and its
    // sleep.
    std::lock_guard lock(handover_mutex_);
    mixed_.store(mixed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  handover_.notify_all();
}

const MixBlock* Mixer::take_block(std::chrono::milliseconds timeout) {
  std::unique_lock lock(handover_mutex_);
  const bool ready = handover_.wait_for(lock, timeout, [this] {
    return mixed_.load(std::memory_order_acquire) > played_.load(std::memory_order_relaxed);
  });
  return ready ? &ring_[played_.load(std::memory_order_relaxed) % ring_blocks] : nullptr;
}

void Mixer::signal_block_consumed() {
  {
    std::lock_guard lock(handover_mutex_);
    played_.store(played_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  handover_.notify_all();
}

} // namespace tvl::neov
