// Sign-in, creation, eviction, deletion and merge over the player table.
#include "neov/player_table.hpp"

#include "core/config.hpp"
#include "neov/link_slots.hpp"
#include "neov/players_file.hpp"
#include "neov/score_tables.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tvl::neov {

namespace {

std::size_t key_length(const PhoneKey& key) {
  return static_cast<std::size_t>(std::find(key.begin(), key.end(), '\0') - key.begin());
}

// The last n characters of a phone, zero-padded to 11 bytes; empty when the phone is shorter.
PhoneKey phone_suffix(const PhoneKey& phone, std::size_t n) {
  // A phone shorter than n gives the empty key, which equals no key of four or more characters.
  // "5551234" with n = 4 gives "1234".
  PhoneKey out{};
  const std::size_t length = key_length(phone);
  if (length < n || length > 11) return out;
  std::copy_n(phone.begin() + static_cast<std::ptrdiff_t>(length - n), n, out.begin());
  return out;
}

bool in_use(const PlayerProfile* p) {
  return p >= player_table.slots.data() && p < player_table.slots.data() + player_table.count;
}

void remember_phone(const PhoneKey& phone) {
  Config* config = Config::instance();
  if (config == nullptr) return;
  std::lock_guard lock(config->mutex());
  config->neov_gameplay.remember_profile_phone(std::string_view(phone.data(), key_length(phone)));
}

} // namespace

bool is_player_signed_in() { return current_profile != &player_table.guest; }

SignInMethod sign_in_method() { return current_sign_in_method; }

PlayerProfile* player_profile_at(std::int32_t index) {
  load_players_file();
  // The cast turns a negative index into a huge one, so one comparison rejects both ends; the
  // result is never null.
  if (static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(player_table.count))
    return &player_table.slots[static_cast<std::size_t>(index)];
  return &player_table.guest;
}

std::int32_t player_index_of(const PlayerProfile* profile) {
  load_players_file();
  if (player_table.count == 0 || profile == nullptr || !in_use(profile)) return -1;
  return static_cast<std::int32_t>(profile - player_table.slots.data());
}

// Compares all 11 bytes, so both keys must be zero-padded. A deleted slot has an empty phone and
// cannot match; of duplicates the lowest slot wins.
PlayerProfile* find_player_by_phone(const PhoneKey& key) {
  load_players_file();
  if (key[0] == '\0') return nullptr;
  for (std::int32_t i = 0; i < player_table.count; ++i) {
    PlayerProfile& p = player_table.slots[static_cast<std::size_t>(i)];
    if (p.phone == key) return &p;
  }
  return nullptr;
}

PlayerProfile* find_player_for_login(const PhoneKey& key) {
  load_players_file();
  if (key[0] == '\0') return nullptr;
  // Set before the searches so that each failure below reports None; an empty key has already
  // returned and leaves the method as it was.
  current_sign_in_method = SignInMethod::None;
  if (key[0] == '7' && key[1] == '\0') {
    // Nobody remembered signs nobody in (not whoever holds the first slot).
    if (remembered_profile == nullptr) return nullptr;
    current_sign_in_method = SignInMethod::Remembered;
    return remembered_profile;
  }
  if (PlayerProfile* exact = find_player_by_phone(key)) {
    current_sign_in_method = SignInMethod::ExactPhone;
    return exact;
  }
  const std::size_t n = key_length(key);
  if (n < 4) return nullptr;
  PlayerProfile* match = nullptr;
  for (std::int32_t i = 0; i < player_table.count; ++i) {
    PlayerProfile& p = player_table.slots[static_cast<std::size_t>(i)];
    if (phone_suffix(p.phone, n) != key) continue;
    // A second match makes the suffix ambiguous: with 5551234 and 9991234 in the table, "1234"
    // finds nobody.
    if (match != nullptr) return nullptr;
    match = &p;
  }
  if (match != nullptr) current_sign_in_method = SignInMethod::UniqueSuffix;
  return match;
}

PlayerProfile* sign_in_player(const PhoneKey& key) {
  PlayerProfile* p = find_player_for_login(key);
  if (p == nullptr) return nullptr;
  current_profile = p;
  remembered_profile = p;
  std::memcpy(shown_player_name(), p->name.data(), p->name.size());
  // The account's own number, whatever was typed: a suffix or "7" would match no profile when
  // the remembered player is looked up at the next start.
  remember_phone(p->phone);
  return p;
}

// The lowest score is evicted first. last_used is in minutes, so a unit of mileage is worth 3
// hours of recent use, and 8 units a day. The sum wraps as unsigned and is read as signed, which
// puts a deleted slot's 0x80000001 at -2147483647, far below ordinary scores.
std::int32_t eviction_score(const PlayerProfile& profile) {
  return static_cast<std::int32_t>(profile.last_used + 180u * static_cast<std::uint32_t>(profile.mileage));
}

std::int32_t choose_profile_to_evict() {
  std::int32_t best = -1;
  std::int32_t best_score = 0;
  for (std::int32_t i = 0; i < player_table.count; ++i) {
    const PlayerProfile& p = player_table.slots[static_cast<std::size_t>(i)];
    // Both are pointers into the slots; reusing one of these would leave it pointing at another
    // player's record.
    if (&p == current_profile || &p == remembered_profile) continue;
    const std::int32_t score = eviction_score(p);
    if (best < 0 || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return best < 0 ? 0 : best;
}

std::int32_t allocate_player_profile() {
  load_players_file();
  std::int32_t index;
  if (player_table.count < player_table_size) {
    index = player_table.count++;
  } else {
    index = choose_profile_to_evict();
    // Removal goes by slot index, so it must come before the slot passes to a new player.
    remove_player_scores(index);
  }
  std::memset(&player_table.slots[static_cast<std::size_t>(index)], 0, sizeof(PlayerProfile));
  return index;
}

PlayerProfile* create_player_profile() {
  // Allocation comes first: it may load the players file, which resets current_profile and
  // remembered_profile.
  PlayerProfile* p = &player_table.slots[static_cast<std::size_t>(allocate_player_profile())];
  current_profile = p;
  remembered_profile = p;
  current_sign_in_method = SignInMethod::NewProfile;
  p->last_used = current_minute_code();
  for (auto& w : p->last_race) w = new_profile_last_race;
  return p;
}

void sign_out_player() {
  save_players_if_changed();
  current_sign_in_method = SignInMethod::None;
  // remembered_profile is kept, so "7" still finds the player who leaves. Wiping the guest record
  // below keeps one guest's data from the next.
  current_profile = &player_table.guest;
  std::memset(&player_table.guest, 0, sizeof(PlayerProfile));
  std::memset(shown_player_name(), 0, 13);
}

// A checksum that no longer fits its record is the mark of a change. The first one found is
// enough, because save_players_file recomputes the checksums of all slots in use and writes them
// together.
void save_players_if_changed() {
  load_players_file();
  for (std::int32_t i = 0; i < player_table.count; ++i) {
    if (player_table.slots[static_cast<std::size_t>(i)].is_modified()) {
      save_players_file();
      return;
    }
  }
}

void delete_player_profile(std::int32_t index) {
  if (index < 0 || index >= player_table.count) return;
  remove_player_scores(index);
  PlayerProfile& p = player_table.slots[static_cast<std::size_t>(index)];
  // The slot is emptied but stays counted, so other players' indexes and pointers remain valid;
  // the stamp makes eviction prefer it once the table is full.
  std::memset(&p, 0, sizeof p);
  p.last_used = deleted_profile_stamp;
  if (current_profile == &p) current_profile = &player_table.guest;
  if (remembered_profile == &p) remembered_profile = nullptr;
}

PlayerProfile* merge_player_profile(const PlayerProfile& received) {
  load_players_file();
  if (received.phone[0] == '\0') return nullptr;
  if (PlayerProfile* local = find_player_by_phone(received.phone)) {
    // The record with more races wins: 15 received against 12 local replaces the slot in place,
    // while an equal or lower number keeps the local one.
    if (local->checksum != received.checksum && local->races < received.races) {
      *local = received;
      // The received checksum could fit the new data and hide the change from
      // save_players_if_changed; 0 marks the slot as modified.
      local->checksum = 0;
    }
    return local;
  }
  PlayerProfile* slot = &player_table.slots[static_cast<std::size_t>(allocate_player_profile())];
  *slot = received;
  return slot;
}

} // namespace tvl::neov
