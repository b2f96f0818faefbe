// The newer game's player accounts: sign-in lookups, creation with eviction, deletion, sign-out
// and the merge of a profile from a linked cabinet.
#pragma once

#include "neov/player_profile.hpp"
#include "neov/record_globals.hpp"

#include <cstdint>

namespace tvl::neov {

bool is_player_signed_in();
SignInMethod sign_in_method();
// The slot for 0 <= index < count, else the guest profile. Loads players.rwm when needed.
PlayerProfile* player_profile_at(std::int32_t index);
// -1 for the guest, null, an empty table or a pointer outside the slots in use.
std::int32_t player_index_of(const PlayerProfile* profile);
PlayerProfile* find_player_by_phone(const PhoneKey& key);
// "7" alone: the remembered profile (none when nobody is remembered); an exact phone; else, for
// four or more characters, the one profile whose phone ends with the key.
PlayerProfile* find_player_for_login(const PhoneKey& key);
PlayerProfile* sign_in_player(const PhoneKey& key);
// A zeroed profile made current and remembered; the caller fills name and phone.
PlayerProfile* create_player_profile();
std::int32_t allocate_player_profile();
std::int32_t eviction_score(const PlayerProfile& profile);
std::int32_t choose_profile_to_evict();
void sign_out_player();
void save_players_if_changed();
void delete_player_profile(std::int32_t index);
PlayerProfile* merge_player_profile(const PlayerProfile& received);

} // namespace tvl::neov
