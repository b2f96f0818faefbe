// Small writers of the newer game's save files for tests: player records, players.rwm of each
// version, scores.rwm, teams.rwm, ghosts and phantom files.
#pragma once

#include "neov/ghost_record.hpp"
#include "neov/player_profile.hpp"
#include "neov/score_tables.hpp"

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tvl::neov::test {

using Bytes = std::vector<std::uint8_t>;

// A profile with a valid checksum.
PlayerProfile make_profile(std::string_view name, std::string_view phone, std::uint32_t last_used = 1440,
                           std::int32_t mileage = 0, std::uint32_t races = 0);
// A deleted slot as the game leaves it: zero with last_used 0x80000001 and a valid checksum.
PlayerProfile deleted_profile();

// players.rwm: version byte, count, records (version 24 records get 56 trailing bytes and
// the checksum over 564 bytes). A count other than -1 is written as given,
// whatever records follow.
Bytes players_file(std::uint8_t version, const std::vector<PlayerProfile>& records, std::int32_t count = -1);
// scores.rwm of version 31 with a valid checksum (the version byte may be changed after).
Bytes scores_file(const ScoreTables& tables);
// teams.rwm of version 4 with a valid checksum.
Bytes teams_file(const RecentTimesTable& table, std::int32_t percentage);

// A ghost with one path of `samples` timed samples.
std::unique_ptr<GhostRecord> make_ghost(const char* name, std::uint8_t role, std::uint32_t time,
                                        std::uint8_t laps, std::int32_t samples = 4);
// A phantom file as the game writes it: a best ghost of `laps` laps per race time given, each
// with a path of `samples` samples, then the end word.
Bytes phantom_file(std::initializer_list<std::uint32_t> race_times, std::uint8_t laps = 3,
                   std::int32_t samples = 4);

template <class T>
void put(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

} // namespace tvl::neov::test
