// The newer game's sound calls, announcements and attribute volumes.
#include "audio/neov/sound_calls.hpp"

#include "audio/neov/sound_bank_manager.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/game_clock.hpp"

namespace tvl::neov {

// Turns the game's sound calls into commands for the sound side. play_sound_call sorts a call into
// stop, start or announcement. A start picks a voice, works out volumes from the attribute rows,
// packs five words and sends them with the voice's reply slot, whose handle later serves to stop
// the sound or change its volume. Announcements chain two sounds, the second delayed by the length
// of the first.
const Announcement announcement_table[14] = {
    {-47, 4105, 4130}, {-46, 4105, 4129}, {-45, 4105, 4110}, {-44, 4105, 4109}, {-43, 4105, 4108},
    {-42, 4105, 4107}, {-41, 4105, 4106}, {-37, 4104, 4130}, {-36, 4104, 4129}, {-35, 4104, 4110},
    {-34, 4104, 4109}, {-33, 4104, 4108}, {-32, 4104, 4107}, {-31, 4104, 4106},
};

namespace {

constexpr SoundAttribute default_attribute{65535, 255, 255, 0, 127, 127, {}};

// Multiplies two volumes where 255 means full. Full on one side returns the other unchanged and
// zero on either side gives zero; otherwise the product is truncated, so 128 with 128 gives 64.
int combine(int table, int request) {
  if (request == 255 || table == 0) return table;
  if (table == 255 || request == 0) return request;
  return int(float(table) / 255.0f * float(request));
}

bool fixed_level_call(SoundCall call) { return call == 25 || call == 26 || call == 63; }

// The subwoofer-only flag and default pan of the bank's sound record; a sound not loaded
// starts nothing on the board, so centred and full-range serve.
void bank_record_words(SoundCall call, bool& subwoofer_only, std::uint16_t& pan) {
  subwoofer_only = false;
  pan = 0x7F7F;
  SoundBankManager* banks = SoundBankManager::instance();
  if (!banks) return;
  // find_sound throws for a number that no loaded bank holds; the defaults set above then stand
  // and the call goes on.
  try {
    auto record = banks->find_sound(sound_number(call));
    subwoofer_only = record->header.subwoofer_only != 0;
    pan = record->header.pan;
  } catch (const std::exception&) {
  }
}

} // namespace

const SoundAttribute& attribute_row(SoundCall call) {
  const unsigned bank = bank_field(call);
  // Only banks 0 and 1 have attribute rows. Others get full volumes, centred pan and a length of
  // 65535 ms, which is also the delay an announcement would use.
  if (bank > 1) return default_attribute;
  const SoundAttributeTable& table = sound_attribute_tables[bank];
  const std::size_t index = std::size_t(call & 0x7FF);
  if (!table.rows || index >= table.count) return default_attribute;
  return table.rows[index];
}

// Both volumes carry the request in and the result out, so callers must set them first. Main is
// cut to three quarters, 255 becoming 191, while the subwoofer is not.
void attribute_volume(SoundCall call, int& main, int& subwoofer) {
  const SoundAttribute& row = attribute_row(call);
  main = int(float(combine(row.main_volume, main)) * 0.75f);
  subwoofer = combine(row.subwoofer_volume, subwoofer);
}

void play_sound_call(SoundCall call) {
  // The sign is tested before the stop bit because negative calls have their high bits set and
  // could match it. Calls from -2 to -20 match no branch and do nothing.
  if (call == -1) {
    stop_all_voices();
  } else if (call >= 0 && (call & stop_call)) {
    stop_voices_of_sound(call);
  } else if (call == 25 || call == 26) {
    start_sound(call, 15);
    if (call == 26) start_sound(63, 15);
  } else if (call >= 0) {
    start_sound(call, 0);
  } else if (call <= -21) {
    play_announcement(call);
  }
}

// A call missing from the table is ignored.
void play_announcement(SoundCall call) {
  for (const Announcement& entry : announcement_table) {
    if (entry.call != call) continue;
    start_sound(entry.first, 16);
    schedule_delayed_sound(entry.second, std::int32_t(attribute_row(entry.first).length_ms));
    return;
  }
}

std::int32_t start_sound(SoundCall call, std::uint8_t priority) {
  // The sign test comes first, as the call then selects a row of bank_table. Zero is returned when
  // nothing starts.
  if (call < 0 || bank_table[bank_field(call)].present != 1) return 0;
  SoundVoice* voice = choose_voice(call, priority);
  if (!voice) return 0;
  int main = 255, subwoofer = 255;
  attribute_volume(call, main, subwoofer);
  bool subwoofer_only = false;
  std::uint16_t pan = 0;
  bank_record_words(call, subwoofer_only, pan);
  // The voice number sits from bit 7 up, with flags in bits 14 and 15: voice 3 gives 0x0180, or
  // 0xC180 with both flags.
  std::uint16_t voice_word = std::uint16_t(voice->voice_number << 7);
  if (subwoofer_only) voice_word |= 0x8000;
  if (fixed_level_call(call)) voice_word |= 0x4000;
  const std::uint16_t words[5] = {sound_number(call), voice_word, 0x4000,
                                  std::uint16_t((main << 8) | (subwoofer & 0xFF)), pan};
  send_sound_command_with_reply(words, 5, &voice->reply);
  return voice->reply.handle;
}

// Unlike start_sound, this takes pan and the subwoofer-only flag from the attribute row, sets bit
// 14 for every call and returns no handle.
void play_interface_sound(SoundCall call) {
  if (sound_reset_active || call < 0 || bank_table[bank_field(call)].present != 1) return;
  SoundVoice* voice = choose_voice(call, 16);
  if (!voice) return;
  const SoundAttribute& row = attribute_row(call);
  int main = 255, subwoofer = 255;
  attribute_volume(call, main, subwoofer);
  std::uint16_t voice_word = std::uint16_t((voice->voice_number << 7) | 0x4000);
  if (row.subwoofer_only) voice_word |= 0x8000;
  const std::uint16_t words[5] = {sound_number(call), voice_word, 0x4000,
                                  std::uint16_t((main << 8) | (subwoofer & 0xFF)),
                                  std::uint16_t((row.pan_high << 8) | row.pan_low)};
  send_sound_command_with_reply(words, 5, &voice->reply);
}

void stop_sound(std::int32_t handle) {
  if (SoundVoice* voice = find_voice_by_handle(handle)) voice->release(true);
}

void set_sound_volume(std::int32_t handle, int main) {
  if (SoundVoice* voice = find_voice_by_handle(handle))
    set_voice_level(voice->call, voice->voice_number, main, 255);
}

} // namespace tvl::neov
