// Neovista's sound banks and music streams: numbering across banks, descriptors, replacing the
// language bank, damaged files, and streams that end or loop.
#include "audio/neov/sound_globals.hpp"
#include "neov_sound_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using namespace tvl;
using namespace tvl::test;
using neov::SoundBank;
using neov::SoundBankKind;
using neov::StreamFile;
using neov::StreamTake;

// Checks bank parsing and stream playback on files the tests build in memory or in a temporary
// set, then damage byte by byte. Parser tests hand bytes straight to SoundBank through parse_bank
// and parse_error, while the NeovBanks tests go through the banks_ object and its files on disk.
// The stream tests pull blocks of 256 frames of five channels, either directly from banks_ or from
// a StreamFile whose read_ahead must run before take_block has anything to give. Expected samples
// follow from frame and channel numbers, so a misplaced block shows up as a wrong value.
SoundBank parse_bank(const std::string& bytes, SoundBankKind kind = SoundBankKind::sound) {
  SoundBank bank;
  bank.kind = kind;
  bank.name = "test";
  std::istringstream in(bytes);
  bank.parse(in, bytes.size());
  return bank;
}

// Returns the exception text, or the literal "no error" when parsing succeeds, so one string
// comparison covers both outcomes.
std::string parse_error(const std::string& bytes, SoundBankKind kind = SoundBankKind::sound) {
  try {
    parse_bank(bytes, kind);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

class NeovBanks : public NeovSoundTest {
protected:
  // The language is a global that load_all reads, so it goes back to 0 here; otherwise a test that
  // changed it would alter the next one.
  void SetUp() override {
    write_bank_set(folder());
    neov::audio_language = 0;
  }
};

TEST_F(NeovBanks, LoadAllNumbersEverySoundAcrossTheBanks) {
  banks_.load_all();
  ASSERT_EQ(banks_.bank_count(), 12u);
  // Each pair sits on a bank's edge. Bank 0 holds sounds 1 to 80, bank 1 holds 81 to 115, seven
  // engine banks of four sounds follow from 116 to 143, and three drone banks of two end at 149.
  const std::pair<std::uint32_t, std::int16_t> owners[] = {{1, 0},   {80, 0},  {81, 1},  {115, 1}, {116, 2},
                                                           {119, 2}, {120, 3}, {143, 8}, {144, 9}, {149, 11}};
  for (auto [number, bank] : owners) EXPECT_EQ(banks_.find_sound(number)->bank, bank) << number;
  EXPECT_EQ(banks_.find_sound(81)->samples[0], 1000) << "the first English sound";
  // The index counts from zero inside the bank: 115 - 81 = 34.
  EXPECT_EQ(banks_.find_sound(115)->index, 34);
  EXPECT_EQ(banks_.bank(2)->name, "engine1");
  EXPECT_EQ(banks_.bank(11)->first_sound, 148);
  // Numbering starts at 1 and ends at 149, so 0 and 150 are the nearest numbers without an owner.
  for (std::uint32_t number : {0u, 150u, 0x7FFu})
    EXPECT_THROW(
        {
          try {
            // The inner catch checks the message and rethrows, because EXPECT_THROW sees only the
            // type.
            banks_.find_sound(number);
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Sound bank not found for sound call");
            throw;
          }
        },
        std::runtime_error);

  ASSERT_EQ(banks_.engines().size(), 7u);
  const neov::EngineDescriptor& engine3 = banks_.engines()[2];
  // Two engine banks of four sounds come first: 116 + 2 * 4 = 124.
  EXPECT_EQ(engine3.first_sound, 124);
  // The float 3.0 arrives as 1, not 3, so a plain conversion to integer would fail here.
  EXPECT_EQ(engine3.layers, (std::array<std::int16_t, 4>{1, 0, 1, 0})) << "floats 1.0, 0.5, 3.0, 0.0";
  EXPECT_EQ(engine3.params[99], (3u << 16) + 99);
  ASSERT_EQ(banks_.drones().size(), 3u);
  EXPECT_EQ(banks_.drones()[1].first_sound, 146);
  EXPECT_EQ(banks_.drones()[1].params[107], 2);

  // A second start replaces the set instead of appending another behind it.
  banks_.load_all();
  EXPECT_EQ(banks_.bank_count(), 12u);
  EXPECT_EQ(banks_.engines().size(), 7u);
}

TEST_F(NeovBanks, LanguageSwitchReplacesSlotOneWhileItsSoundsStillPlay) {
  neov::audio_language = 1;
  banks_.load_all();
  EXPECT_EQ(banks_.language(), 1);
  EXPECT_EQ(neov::sound_attribute_tables[1].rows, neov::language_attributes(1));
  // The shared pointer is held across the language switch and the clear below, and the record must
  // stay readable through both.
  std::shared_ptr<const neov::SoundRecord> playing = banks_.find_sound(81);
  EXPECT_EQ(playing->samples[0], 2000);

  banks_.set_language(3);
  // The first sample tells the languages apart: 1000 for language 0, 2000 for 1 and 4000 for 3.
  EXPECT_EQ(banks_.find_sound(81)->samples[0], 4000);
  EXPECT_EQ(banks_.bank(1)->number, 1);
  // The replacement starts at the same number as the bank it replaces, which is why sound 116
  // still resolves to bank 2.
  EXPECT_EQ(banks_.bank(1)->first_sound, 81);
  EXPECT_EQ(banks_.find_sound(116)->bank, 2) << "the banks after it keep their numbers";
  EXPECT_EQ(neov::sound_attribute_tables[1].rows, neov::language_attributes(3));
  // The voice's sound outlives the bank it came from.
  EXPECT_EQ(playing->samples[3], 2000);

  banks_.set_language(4);
  EXPECT_EQ(neov::sound_attribute_tables[1].rows, neov::language_attributes(0))
      << "Japanese uses English rows";
  banks_.clear();
  EXPECT_EQ(banks_.bank_count(), 0u);
  EXPECT_TRUE(banks_.engines().empty());
  EXPECT_EQ(playing->samples[0], 2000);
}

TEST_F(NeovBanks, AFailedLoadKeepsTheBanksThatWereThere) {
  banks_.load_all();
  // This is the last bank of the set, so the failure comes from an incomplete set and must not
  // disturb the one already in use.
  std::filesystem::remove(folder() / "AUDIO" / "drone3.bnk");
  EXPECT_THROW(banks_.load_all(), std::ios_base::failure);
  EXPECT_EQ(banks_.bank_count(), 12u);
  EXPECT_EQ(banks_.find_sound(149)->samples[0], 1501);

  // The file has the usual 35 sounds but an engine bank's tag, so the switch fails on content
  // rather than on a missing file. Language and sounds must then both stay as they were.
  write_audio("italian.bnk", write_bank("AENG", numbered_sounds(35, 7)).bytes);
  EXPECT_THROW(banks_.set_language(3), std::runtime_error);
  EXPECT_EQ(banks_.language(), 0);
  EXPECT_EQ(banks_.find_sound(81)->samples[0], 1000);
}

// A damaged bank, missing or not, fails the load naming its file: the reason the player is shown
// for a game without sound.
TEST_F(NeovBanks, ADamagedBankIsNamedInItsError) {
  const std::pair<const char*, std::string> cases[] = {
      {"common.bnk", write_bank("AENG", numbered_sounds(3, 10)).bytes},
      {"english.bnk", "ASN"},
      {"engine1.bnk", write_bank("AENG", numbered_sounds(3, 10), {}, 1).bytes},
      {"drone3.bnk", ""},
  };
  for (const auto& [file, bytes] : cases) {
    SCOPED_TRACE(file);
    // Rewriting the whole set repairs the file damaged in the previous round, so each error can
    // come only from the current one.
    write_bank_set(folder());
    write_audio(file, bytes);
    try {
      banks_.load_all();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string_view(e.what()).find(std::string("AUDIO/") + file), std::string_view::npos)
          << e.what();
    }
  }
}

TEST(NeovBankFile, DamagedBanksGiveTheirErrors) {
  const std::vector<BankSound> sounds = numbered_sounds(3, 10);
  EXPECT_EQ(parse_error(write_bank("AENG", sounds).bytes), "Invalid sound bank header");
  // The accepted tag depends on the bank's kind: ASND is valid for a sound bank, yet refused for a
  // drone bank.
  EXPECT_EQ(parse_error(write_bank("ASND", sounds).bytes, SoundBankKind::drone), "Invalid sound bank header");
  EXPECT_EQ(parse_error(write_bank("ASND", sounds, {}, 0).bytes), "no error") << "data size = file size - 16";
  EXPECT_EQ(parse_error(write_bank("ASND", sounds, {}, 1).bytes), "Invalid sound bank size");
  EXPECT_EQ(parse_error("ASN"), "Invalid sound bank header");

  struct Damage {
    const char* what;
    // Offsets 8 and 12 hold the sound's start and end, 16 and 20 its loop start and loop end. Zero
    // can stand for the count because no case here damages the header's first field.
    std::size_t field; // byte offset inside the sound header, or 0 for the sound count
    std::uint32_t value;
  };
  // The count 0x40000000 times four bytes per table entry is 2^32, which wraps to 0 in 32 bits, so
  // a size check done in that width would let it through.
  const Damage damages[] = {
      {"count far beyond the file", 0, 0x40000000},
      {"end past the file", 12, 0x7FFFFFF0},
      {"end before start", 12, 40},
      {"loop start outside the sound", 16, 8},
      {"loop end past the sound", 20, 0x1000},
  };
  for (const Damage& d : damages) {
    BankImage image = write_bank("ASND", sounds);
    // The count lives at byte 12 of the file; the other fields are poked in the second sound's
    // header, so the first sound is still intact when the reader gets there.
    poke_u32(image.bytes, d.field == 0 ? 12 : image.header_offsets[1] + d.field, d.value);
    const std::string error = parse_error(image.bytes);
    EXPECT_NE(error, "no error") << d.what;
    // These errors must carry the bank's name, which parse_bank sets to "test".
    EXPECT_TRUE(error.find("test") != std::string::npos) << d.what << ": " << error;
  }

  // A header offset past the end of the file cannot be read.
  BankImage image = write_bank("ASND", sounds);
  // Byte 16 is the first entry of the header offset table, directly after the 16-byte file header.
  poke_u32(image.bytes, 16, 0x10000);
  EXPECT_NE(parse_error(image.bytes), "no error");
}

TEST(NeovBankFile, RecordsKeepTheirHeaderAndLoop) {
  std::vector<BankSound> sounds(3);
  sounds[0].samples = {1, 2, 3, 4, 5, 6};
  sounds[0].loop = std::make_pair(2u, 5u);
  sounds[0].pan = 0x1234;
  sounds[0].sample_rate = 15625;
  sounds[1].samples = {7, 8};
  sounds[2].samples = {9, 9, 9};
  // Start and end are equal, so this loop covers no samples.
  sounds[2].loop = std::make_pair(1u, 1u);
  BankImage image = write_bank("ASND", sounds);
  // A sound that starts beyond the file is kept as an empty one.
  poke_u32(image.bytes, image.header_offsets[1] + 8, std::uint32_t(image.bytes.size()));
  SoundBank bank = parse_bank(image.bytes);
  // Numbering is a separate step after parsing and also reaches the records, as looped.bank shows
  // below. The end is one past the last sound: 200 + 3 = 203.
  bank.set_numbering(4, 200);
  ASSERT_EQ(bank.sounds.size(), 3u);
  EXPECT_EQ(bank.end_sound, 203);
  const neov::SoundRecord& looped = bank.sounds[0];
  EXPECT_EQ(std::vector<std::int16_t>(looped.samples.begin(), looped.samples.end()),
            (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(looped.header.pan, 0x1234);
  EXPECT_FALSE(looped.full_rate());
  EXPECT_EQ(looped.loop_start_index, 2u);
  EXPECT_EQ(looped.loop_end_index, 5u);
  // The loop runs from index 2 up to but not including 5, so it has 5 - 2 = 3 samples, and 5
  // samples play before the first jump back.
  EXPECT_EQ(looped.loop_sample_count, 3);
  EXPECT_EQ(looped.samples_to_loop_end, 5);
  EXPECT_TRUE(looped.loops());
  EXPECT_EQ(looped.bank, 4);
  EXPECT_TRUE(bank.sounds[1].samples.empty());
  EXPECT_EQ(bank.sounds[1].sample_count, 0);
  EXPECT_EQ(bank.sounds[1].index, 1);
  EXPECT_FALSE(bank.sounds[2].loops()) << "a loop without a sample plays once";
}

TEST(NeovBankFile, SoundsOverTheSameBytesShareThem) {
  // A hostile bank whose every header spans the whole file must not make the reader hold the file
  // once per header: thousands of sounds over one header cost no more than the file itself.
  constexpr std::uint32_t sound_count = 4096;
  std::vector<BankSound> one(1);
  one[0].samples.assign(64, 5);
  BankImage image = write_bank("ASND", one);
  const std::uint32_t header_at = std::uint32_t(image.header_offsets[0]);
  std::string hostile = image.bytes.substr(0, 16);
  poke_u32(hostile, 12, sound_count);
  // The samples' shared header goes right behind the offset table, at 16 + 4 * 4096 = 16400.
  const std::size_t table_end = 16 + 4 * sound_count;
  for (std::size_t j = 0; j < sound_count; ++j) hostile.append(4, '\0');
  hostile += image.bytes.substr(header_at);
  for (std::size_t j = 0; j < sound_count; ++j) poke_u32(hostile, 16 + 4 * j, std::uint32_t(table_end));
  // Start 0 and end at the file size make the sound span everything, headers included. The size is
  // final only after the appends above, so these pokes must come last.
  poke_u32(hostile, table_end + 8, 0);
  poke_u32(hostile, table_end + 12, std::uint32_t(hostile.size()));
  poke_u32(hostile, 4, std::uint32_t(hostile.size() - 16));
  const SoundBank bank = parse_bank(hostile);
  ASSERT_EQ(bank.sounds.size(), std::size_t{sound_count});
  // Equal data pointers prove that the first and last sounds view one buffer instead of holding
  // copies.
  EXPECT_EQ(bank.sounds[0].samples.data(), bank.sounds[sound_count - 1].samples.data());
  EXPECT_EQ(bank.sounds[7].samples.size(), hostile.size() / 2);
  // Sizes count 16-bit words, hence the factor 2. Both word arrays together may take at most twice
  // the file's bytes, however many sounds there are.
  EXPECT_LE((bank.sample_words[0].size() + bank.sample_words[1].size()) * 2, 2 * hostile.size());

  // A sound may start at an odd offset: its words are read from there, little-endian.
  std::vector<BankSound> two(2);
  two[0].samples = {0x0102, 0x0304, 0x0506};
  two[1].samples = {0x0708};
  BankImage odd = write_bank("ASND", two);
  const std::size_t at = odd.header_offsets[1];
  // The samples follow the two headers; sound 1 now starts one byte into sound 0's.
  const std::uint32_t start = std::uint32_t(odd.header_offsets[1] + 24) + 1;
  poke_u32(odd.bytes, at + 8, start);
  poke_u32(odd.bytes, at + 12, start + 4);
  const SoundBank shifted = parse_bank(odd.bytes);
  ASSERT_EQ(shifted.sounds[1].samples.size(), 2u);
  // Sound 0 is stored as 02 01 04 03 06 05. Read from its second byte, 01 04 gives 0x0401 and 03
  // 06 gives 0x0603.
  EXPECT_EQ(std::uint16_t(shifted.sounds[1].samples[0]), 0x0401);
  EXPECT_EQ(std::uint16_t(shifted.sounds[1].samples[1]), 0x0603);
  EXPECT_EQ(shifted.sounds[0].samples[2], 0x0506);
}

class NeovStreams : public NeovSoundTest {
protected:
  std::vector<std::int16_t> block() {
    // Filling with -1 first makes samples that were never written differ from silence, which is 0.
    std::vector<std::int16_t> out(256 * 5, -1);
    bool finished = false;
    EXPECT_TRUE(banks_.read_stream_block(out.data(), finished));
    finished_ = finished;
    return out;
  }
  // Channels of one frame differ by one, as do neighbouring frames: frame 299, channel 2 is 302.
  // The longest song here, 20000 frames, reaches 20004 and still fits in 16 bits.
  static std::int16_t frame_value(std::size_t frame, std::size_t channel) {
    return std::int16_t(frame + 1 + channel);
  }
  bool finished_ = false;

  void open_ahead(const neov::MusicTrack& row) {
    ahead_stream_ = StreamFile::open(store_, row);
    ahead_stream_->set_read_ahead();
  }
  std::unique_ptr<StreamFile> ahead_stream_;
};

TEST_F(NeovStreams, ASongThatDoesNotLoopEndsInSilence) {
  write_audio("select.str", write_stream(counting_frames(300)));
  neov::MusicTrack once{"select", 158, 0, 1};
  banks_.open_stream(once);
  std::vector<std::int16_t> b = block();
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[255 * 5 + 4], frame_value(255, 4));
  EXPECT_FALSE(finished_);
  b = block();
  // The first block took frames 0 to 255, leaving 44 of the 300. Rows 0 to 43 of this block are
  // music and the rest is silence.
  EXPECT_EQ(b[43 * 5], frame_value(299, 0));
  EXPECT_EQ(b[44 * 5], 0);
  EXPECT_EQ(b[255 * 5 + 4], 0);
  EXPECT_TRUE(finished_);
  b = block();
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::int16_t v) { return v == 0; }));
}

TEST_F(NeovStreams, ALoopingSongGoesOnFromItsFirstFrame) {
  write_audio("track1.str", write_stream(counting_frames(300)));
  banks_.open_stream(neov::music_table[1]);
  block();
  std::vector<std::int16_t> b = block();
  EXPECT_EQ(b[43 * 5 + 2], frame_value(299, 2));
  EXPECT_EQ(b[44 * 5 + 2], frame_value(0, 2));
  // The song restarts at row 44 of the block, so row 255 holds frame 255 - 44 = 211.
  EXPECT_EQ(b[255 * 5 + 3], frame_value(211, 3));
  EXPECT_FALSE(finished_);
}

TEST_F(NeovStreams, DamagedStreamsAreRefusedOrCutToWholeFrames) {
  const std::pair<std::string, const char*> bad[] = {
      {write_stream(counting_frames(4), 0, "STRX"), "AUDIO/orvex.str: Invalid stream file header"},
      {write_stream(counting_frames(4), 0, "STRM", 55), "AUDIO/orvex.str: Invalid stream file header"},
      {write_stream(counting_frames(4), 0, "STRM", 54, 81), "AUDIO/orvex.str: Invalid stream file header"},
      {write_stream(counting_frames(4), 1000), "AUDIO/orvex.str: Invalid stream file size"},
      {std::string(7, 'S'), "AUDIO/orvex.str: Invalid stream file header"},
  };
  for (const auto& [bytes, message] : bad) {
    write_audio("orvex.str", bytes);
    try {
      banks_.open_stream(neov::music_table[28]);
      ADD_FAILURE() << message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_FALSE(banks_.has_stream());
  }
  EXPECT_THROW(banks_.open_stream(neov::MusicTrack{"missing", 1, 1, 0}), std::ios_base::failure);

  // A size that ends inside a frame plays the whole frames; a looping song of no whole frame
  // ends at once instead of looping on nothing.
  write_audio("thecrag.str", write_stream(counting_frames(2), 5));
  banks_.open_stream(neov::music_table[26]);
  std::vector<std::int16_t> b = block();
  EXPECT_EQ(b[5], frame_value(1, 0));
  EXPECT_EQ(b[10], frame_value(0, 0)) << "the loop skips the partial frame";
  write_audio("thecrag.str", write_stream({}, 7));
  banks_.open_stream(neov::music_table[26]);
  block();
  EXPECT_TRUE(finished_);
}

// Read ahead, the audio thread gets the blocks the file would give, in order, across the loop
// and the end; silence while the reader is behind, and the read error once the blocks read before
// it have played.
TEST_F(NeovStreams, AStreamReadAheadGivesTheFilesBlocksAndSaysWhenItCannot) {
  std::vector<std::int16_t> out(256 * 5, -1);
  bool finished = false;
  const auto take = [&] { return ahead_stream_->take_block(out.data(), finished); };
  const auto silent = [&] {
    return std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; });
  };

  write_audio("select.str", write_stream(counting_frames(300)));
  open_ahead(neov::MusicTrack{"select", 158, 0, 1});
  // Nothing has been read yet. A late block is silent but does not report the song as finished, so
  // the caller can tell a slow reader from the end.
  EXPECT_EQ(take(), StreamTake::late);
  EXPECT_TRUE(silent());
  EXPECT_FALSE(finished);
  EXPECT_TRUE(ahead_stream_->read_ahead());
  EXPECT_EQ(take(), StreamTake::ready);
  EXPECT_EQ(out[255 * 5 + 4], frame_value(255, 4));
  EXPECT_FALSE(finished);
  EXPECT_EQ(take(), StreamTake::ready);
  EXPECT_EQ(out[43 * 5], frame_value(299, 0));
  EXPECT_TRUE(finished);
  EXPECT_EQ(take(), StreamTake::ready) << "an ended song is silence, not a late block";
  EXPECT_TRUE(silent() && finished);

  // A looping song longer than the read-ahead: the blocks after a refill go on where the ring
  // stopped, and the loop comes back to the first frame.
  write_audio("track1.str", write_stream(counting_frames(20000)));
  open_ahead(neov::music_table[1]);
  std::size_t frame = 0;
  int late = 0;
  // A hundred blocks are 25600 frames, enough to pass the loop once. Block 78 starts at frame
  // 19968 and wraps after 32 frames, so its last row is frame 223.
  for (int n = 0; n < 100; ++n) {
    if (take() == StreamTake::late) {
      // A late take uses up no music: after the refill the same block is expected, and frame has
      // not moved. The first take is late by nature, so a second one proves the ring ran dry.
      ++late;
      ASSERT_TRUE(ahead_stream_->read_ahead());
      ASSERT_EQ(take(), StreamTake::ready);
    }
    ASSERT_EQ(out[0], frame_value(frame % 20000, 0)) << n;
    ASSERT_EQ(out[255 * 5 + 4], frame_value((frame + 255) % 20000, 4)) << n;
    frame += 256;
  }
  EXPECT_GE(late, 2) << "the reader fills a ring, not the whole song";

  // The file shrinks under the stream: the read fails on the reader, the audio thread is told.
  write_audio("track2.str", write_stream(counting_frames(20000)));
  open_ahead(neov::music_table[2]);
  // The file is cut after opening, so the header checks have already passed. The 1000 bytes left
  // are less than one block of 2560, so no good block comes before the error.
  std::filesystem::resize_file(folder() / "AUDIO" / "track2.str", 1000);
  EXPECT_FALSE(ahead_stream_->read_ahead());
  EXPECT_EQ(take(), StreamTake::failed);
  EXPECT_TRUE(silent() && finished);
}

} // namespace
