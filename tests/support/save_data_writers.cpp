// Writers of the newer game's save files for tests.
#include "support/save_data_writers.hpp"

#include "game/record_checksum.hpp"
#include "neov/ghost_files.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov::test {

// A name over 12 bytes or a phone over 10 is cut, and a shorter one keeps the zeros of the value
// initialisation behind it. A text of exactly full length therefore has no terminator.
PlayerProfile make_profile(std::string_view name, std::string_view phone, std::uint32_t last_used,
                           std::int32_t mileage, std::uint32_t races) {
  PlayerProfile p{};
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12), p.name.begin());
  std::copy_n(phone.begin(), std::min<std::size_t>(phone.size(), 10), p.phone.begin());
  p.last_used = last_used;
  p.mileage = mileage;
  p.races = races;
  for (auto& w : p.last_race) w = new_profile_last_race;
  // Comes after the last field is set: a field changed on the returned profile needs
  // update_checksum again.
  p.update_checksum();
  return p;
}

PlayerProfile deleted_profile() {
  PlayerProfile p{};
  p.last_used = deleted_profile_stamp;
  p.update_checksum();
  return p;
}

Bytes players_file(std::uint8_t version, const std::vector<PlayerProfile>& records, std::int32_t count) {
  Bytes out;
  out.push_back(version);
  // The cast keeps the count at four bytes, as put writes as many bytes as its argument's type
  // has.
  put(out, count == -1 ? static_cast<std::int32_t>(records.size()) : count);
  for (const PlayerProfile& r : records) {
    if (version != 24) {
      put(out, r);
      continue;
    }
    // The profile's bytes go in first and the tail from byte 516 is then filled with a pattern
    // that wraps at 256: byte 516 holds 3612 mod 256 = 28, byte 517 holds 35.
    Bytes record(572, 0);
    std::memcpy(record.data(), &r, sizeof r);
    for (std::size_t i = 516; i < 572; ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    // The sum skips its own 8 bytes at the front (8 + 564 = 572) and is taken after the tail is
    // filled, replacing the one the profile carried.
    const std::uint64_t sum = game::record_checksum(record.data() + 8, 564);
    std::memcpy(record.data(), &sum, 8);
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

Bytes scores_file(const ScoreTables& tables) {
  Bytes out;
  out.push_back(31);
  put(out, tables);
  // The sum covers the tables alone and follows them; the version byte lies outside it.
  put(out, game::record_checksum(&tables, sizeof tables));
  return out;
}

Bytes teams_file(const RecentTimesTable& table, std::int32_t percentage) {
  Bytes out;
  put(out, std::int32_t{4});
  // Here the sum goes before the table it covers, and the percentage after the table is not part
  // of it.
  put(out, game::record_checksum(&table, sizeof table));
  put(out, table);
  put(out, percentage);
  return out;
}

std::unique_ptr<GhostRecord> make_ghost(const char* name, std::uint8_t role, std::uint32_t time,
                                        std::uint8_t laps, std::int32_t samples) {
  auto g = std::make_unique<GhostRecord>();
  std::strncpy(g->driver_name.data(), name, 12);
  g->role = role;
  g->race_time = time;
  g->laps = laps;
  g->date_code = 9000;
  g->colour = 2;
  g->car_model = 5;
  // Must come before the fill below, which runs over whatever size path.samples has by then.
  reserve_zpath(g->path, 4, samples, 0, 1);
  g->path.sample_count = samples;
  for (std::size_t i = 0; i < g->path.samples.size(); ++i)
    g->path.samples[i] = static_cast<std::uint8_t>(i * 13);
  g->path.path_start[1] = samples;
  g->path.path_state[0] = 0x55;
  g->path.current_path = 1;
  return g;
}

// Each temporary ghost lives until its write_ghost_record call has returned, so the raw pointer
// stays valid for the call. With no race times the file is the four zero bytes of the end word.
Bytes phantom_file(std::initializer_list<std::uint32_t> race_times, std::uint8_t laps, std::int32_t samples) {
  Bytes out;
  for (const std::uint32_t time : race_times)
    write_ghost_record(make_ghost("BEST", best_role, time, laps, samples).get(), out);
  put(out, std::int32_t{0});
  return out;
}

} // namespace tvl::neov::test
