// Player record checksum, texts, found items and the minute and day codes.
#include "neov/player_profile.hpp"

#include "game/record_checksum.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tvl::neov {

namespace {

// Zero-pads a fixed text field after its terminator when one lies within the first limit + 1 bytes.
template <std::size_t N>
void pad_text(std::array<char, N>& field) {
  // Bytes left over after a shorter text would change the checksum, the hash and key comparisons,
  // which read the whole field.
  const auto end = std::find(field.begin(), field.end(), '\0');
  if (end != field.end()) std::fill(end, field.end(), '\0');
}

// The view points into the record itself and is valid only as long as it; without a terminator it
// covers all N characters.
template <std::size_t N>
std::string_view field_text(const std::array<char, N>& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

// Days from 1 January 1970 to a proleptic Gregorian date (day 0 is the last of the month before).
std::int64_t days_from_civil(std::int64_t y, unsigned m, std::int64_t d) {
  // Counting years from March puts the leap day last. For 1 January 1999: y 1998, era 4, yoe 398,
  // doy 306, doe 145672, so day 10592.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const std::int64_t doe = static_cast<std::int64_t>(yoe) * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe + d - 1 - 719468;
}

// Years before 2000 count as 1999, so no code falls below those of 1999.
int code_year(const std::tm& local) { return local.tm_year < 100 ? 99 : local.tm_year; }

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

} // namespace

// At most 10 characters go into a zeroed key, so byte 10 stays zero; digits are not checked.
PhoneKey make_phone_key(std::string_view text) {
  PhoneKey key{};
  const std::size_t n = std::min<std::size_t>(text.size(), 10);
  std::copy_n(text.begin(), n, key.begin());
  pad_text(key);
  return key;
}

std::size_t phone_hash(const PhoneKey& phone) {
  // FNV-1a over the 11 bytes.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : phone) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return static_cast<std::size_t>(h);
}

// Pads the texts in the record itself, so that equal texts give equal sums; the stored checksum in
// bytes 0..7 stays out.
std::uint64_t PlayerProfile::compute_checksum() {
  pad_text(name);
  pad_text(phone);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(this);
  return game::record_checksum(bytes + 8, sizeof(PlayerProfile) - 8);
}

void PlayerProfile::terminate_texts() {
  name[12] = '\0';
  phone[10] = '\0';
}

bool PlayerProfile::is_unusable() {
  if (compute_checksum() != checksum) return true;
  if (name[0] == '\0' || phone[0] == '\0') return true;
  if (name[0] == '.' && name[1] == '\0') return true;
  return last_used == deleted_profile_stamp;
}

bool read_v24_profile(const std::uint8_t* record, PlayerProfile& out) {
  std::uint64_t stored = 0;
  std::memcpy(&stored, record, sizeof stored);
  // On failure out is untouched: the loader's zeroed slot then counts as damaged, since its
  // checksum field of 0 is not that of a zero body.
  if (game::record_checksum(record + 8, v24_profile_size - 8) != stored) return false;
  std::memcpy(&out, record, sizeof out);
  out.update_checksum();
  return true;
}

std::string_view PlayerProfile::name_text() const { return field_text(name); }
std::string_view PlayerProfile::phone_text() const { return field_text(phone); }

void PlayerProfile::mark_track_item(PlayerProfile* profile, int track, int item) {
  if (profile == nullptr || track < 0 || track >= profile_track_count || item < 0 || item > 99) return;
  std::uint8_t* bits = profile->found_items[track];
  // Item 42 is bit 2 of byte 5. The stored checksum is left stale, which is how
  // save_players_if_changed notices the find.
  bits[item / 8] |= static_cast<std::uint8_t>(1u << (item % 8));
  const bool full =
      std::all_of(bits, bits + 12, [](std::uint8_t b) { return b == 0xFF; }) && (bits[12] & 0x0F) == 0x0F;
  const unsigned sets = bits[12] >> 4;
  // The hundredth item completes a set: the bits clear, so track_item_found is false again even
  // for the item just marked, and the high nibble grows by one. At 15 sets the bits stay full,
  // since 16 would not fit.
  if (full && sets < 15) {
    std::fill(bits, bits + 12, 0);
    bits[12] = static_cast<std::uint8_t>((sets + 1) << 4);
  }
}

bool PlayerProfile::track_item_found(const PlayerProfile* profile, int track, int item) {
  if (profile == nullptr || track < 0 || track >= profile_track_count || item < 0 || item > 99) return false;
  return (profile->found_items[track][item / 8] >> (item % 8) & 1) != 0;
}

int PlayerProfile::count_track_items(const PlayerProfile* profile, int track) {
  if (profile == nullptr || track < 0 || track >= profile_track_count) return 0;
  const std::uint8_t* bits = profile->found_items[track];
  int n = 0;
  for (int i = 0; i < 12; ++i) n += std::popcount(bits[i]);
  n += std::popcount(static_cast<unsigned>(bits[12] & 0x0F));
  return n + 100 * (bits[12] >> 4);
}

std::uint32_t minute_code(const std::tm& local) {
  const std::int64_t y = code_year(local);
  // 53032320 is 36828 days of 1440 minutes, so day_code equals this code divided by 1440. 2
  // February 1999 00:10 gives 33 * 1440 + 10 = 47530. Numbers are skipped after short months, so
  // differences across months are not elapsed time.
  const std::int64_t code =
      ((((y * 12 + local.tm_mon) * 31 + local.tm_mday) * 24 + local.tm_hour) * 60 + local.tm_min) - 53032320;
  return static_cast<std::uint32_t>(code);
}

std::uint32_t current_minute_code() { return minute_code(local_now()); }

std::int32_t day_code(const std::tm& local) {
  const std::int64_t y = code_year(local);
  return static_cast<std::int32_t>((y * 12 + local.tm_mon) * 31 + local.tm_mday - 36828);
}

std::int32_t today_day_code() { return day_code(local_now()); }

std::chrono::sys_seconds minute_code_to_time(std::uint32_t code) {
  const std::int64_t day_index = code / 1440;
  const std::int64_t minutes = code % 1440;
  // The 31st lands on day 0 of the next month: 31 January 1999 has day_index 31, so month_index 1
  // and day 0, which days_from_civil turns back into 31 January.
  const std::int64_t month_index = day_index / 31;
  const std::int64_t day = day_index - month_index * 31;
  const std::int64_t year = 1999 + month_index / 12;
  const auto month = static_cast<unsigned>(month_index % 12 + 1);
  const std::int64_t days = days_from_civil(year, month, day);
  return std::chrono::sys_seconds(std::chrono::seconds(days * 86400 + minutes * 60));
}

} // namespace tvl::neov
