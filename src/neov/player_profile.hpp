// The newer game's 516-byte player record (the players.rwm record), its checksum and
// found-item bits, and the minute and day codes its dates are kept in.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace tvl::neov {

// The 11-byte account key: up to 10 ASCII digits, zero-terminated and zero-padded.
using PhoneKey = std::array<char, 11>;

// A key from typed text (cut to 10 characters).
PhoneKey make_phone_key(std::string_view text);
// Hash of the 11 key bytes in order.
std::size_t phone_hash(const PhoneKey& phone);

struct PhoneKeyHash {
  std::size_t operator()(const PhoneKey& phone) const { return phone_hash(phone); }
};

inline constexpr std::uint32_t deleted_profile_stamp = 0x80000001u;
inline constexpr std::uint32_t new_profile_last_race = 0x12000000u;
inline constexpr int profile_track_count = 8;

#pragma pack(push, 1)
// {race descriptor, value} of a profile's per-track best.
struct ProfileRecordPair {
  std::uint32_t descriptor;
  std::int32_t value;
};

struct PlayerProfile {
  std::uint64_t checksum;
  std::array<char, 13> name;
  PhoneKey phone;
  // [track][0 solo, 1 linked]
  ProfileRecordPair best_splits[profile_track_count][2];
  ProfileRecordPair best_times[profile_track_count][2];
  std::uint32_t last_used;
  std::uint32_t reserved0;
  std::int32_t mileage;
  std::uint32_t races;
  std::int32_t ranked_races;
  float rank_score;
  std::int32_t linked_wins[profile_track_count];
  std::uint32_t last_race[profile_track_count];
  std::uint8_t reserved1[36];
  std::uint8_t found_items[profile_track_count][13];

  // Zero-pads the texts after their terminators (in place), then the checksum of bytes 8..515.
  std::uint64_t compute_checksum();
  void update_checksum() { checksum = compute_checksum(); }
  bool is_modified() { return compute_checksum() != checksum; }
  // Name byte 12 and phone byte 10 := 0.
  void terminate_texts();
  // Damaged, nameless, phoneless, named ".", or deleted: never listed or written by the store.
  bool is_unusable();

  std::string_view name_text() const;
  std::string_view phone_text() const;

  // Found-item bits: items 0..99 per track 0..7, completed sets in the high nibble of byte 12.
  // Each accepts a null profile.
  static void mark_track_item(PlayerProfile* profile, int track, int item);
  static bool track_item_found(const PlayerProfile* profile, int track, int item);
  static int count_track_items(const PlayerProfile* profile, int track);
};
#pragma pack(pop)

static_assert(sizeof(PlayerProfile) == 516);

// The size of a record of an older (version 24) players file.
inline constexpr std::size_t v24_profile_size = 572;

// A 572-byte record of an older players file: when its own checksum (over bytes 8..571) holds,
// its first 516 bytes with the record checksum restored, and true.
bool read_v24_profile(const std::uint8_t* record, PlayerProfile& out);

// The checksum of an all-zero profile body: what zero records in a players file carry.
inline constexpr std::uint64_t zero_profile_checksum = 0x0807060504030201ull;

// Minutes of local time in 31-day months, 1 January 1999 00:00 being 1440.
std::uint32_t minute_code(const std::tm& local);
std::uint32_t current_minute_code();
// Days in 31-day months, 1 January 1999 being 1.
std::int32_t day_code(const std::tm& local);
std::int32_t today_day_code();
// The calendar time a minute code stands for, as seconds of a local clock: format it as UTC
// (the code holds no time zone) to show the day, hour and minute it was taken at.
std::chrono::sys_seconds minute_code_to_time(std::uint32_t code);

} // namespace tvl::neov
