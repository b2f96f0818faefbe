// Ghost file names, record and path formats, loading, ranking and the default phantom files.
#include "neov/ghost_files.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "core/asset_store.hpp"
#include "core/save_data_folder.hpp"
#include "core/user_folders.hpp"
#include "core/app_globals.hpp"
#include "game/record_checksum.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/record_globals.hpp"
#include "neov/save_file.hpp"
#include "platform/atomic_file.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tvl::neov {

// Ghosts travel between ghost_table and two file kinds here. load_track_ghosts appends the clamp
// file's records to the table, then those of the player's phantom file for the current track and
// lap count. After a race, save_track_ghosts closes the recorded path, ranks the recording against
// the loaded ghosts by role and rewrites the phantom file. Reader and writer share one field order
// and one checksum over record and path, so a change to either side must be made in both. The
// loaded roles decide the ranking, so loading has to come before saving.
GhostTable ghost_table;
const game::BootValues ghost_table_boot_values{boot_resets(), ghost_table};

namespace {

// Hashes a's 8 bytes followed by b's, so the order of the arguments counts: swapping them in a
// caller would make stored ghosts fail their checksum.
std::uint64_t checksum_pair(std::uint64_t a, std::uint64_t b) {
  std::uint8_t block[16];
  std::memcpy(block, &a, 8);
  std::memcpy(block + 8, &b, 8);
  return game::record_checksum(block, sizeof block);
}

// Needs role and driver_name already set, because a role without a fixed word shows the driver's
// name.
void set_label(GhostRecord& g) {
  g.label.fill('\0');
  const char* fixed = g.role == free_role      ? "Free"
                      : g.role == clamp_role   ? "Clamp"
                      : g.role == qualify_role ? "Qualify"
                                               : nullptr;
  // strlen leaves out the terminator; the zeros filled in above end the text.
  if (fixed != nullptr)
    std::memcpy(g.label.data(), fixed, std::strlen(fixed));
  else
    g.label = g.driver_name;
}

// The file's bytes per sample for a version and kind; 0 for a kind no reader knows.
std::uint32_t file_sample_size(std::int32_t version, std::uint8_t kind) {
  // Versions 4 and 5 carry no kind byte and come here with kind 0, so their size follows from the
  // version alone: 28 and 32 bytes.
  if (version >= 7) return kind < 3 ? zpath_sample_size[kind] : 0;
  if (version == 6) return kind == 0 ? 28 : (kind < 3 ? 36 : 0);
  return version == 5 ? 32 : 28;
}

// Reads one zpath into a path of the given memory sample kind, converting each file sample into
// one memory sample (the shorter of the two layouts is copied, the rest zero), within limits.
void read_zpath_as(ZPath& z, GhostReader& in, std::uint8_t memory_kind, std::int32_t sample_limit) {
  if (in.at_end()) return;
  const auto version = in.get<std::int32_t>();
  // A version outside 4 to 8 is not an error: the path is left with no paths or samples and the
  // rest of the block stays unread.
  if (version < 4 || version > 8) {
    z.current_path = 0;
    z.sample_count = 0;
    z.min_spacing_sq = 0.0f;
    return;
  }
  const auto m = in.get<std::int32_t>();
  if (m == 0) return;
  // The 1 taken off leaves room for the entry that closes the last path. Comparing with what is
  // left, instead of adding m to current_path, cannot overflow on a huge m.
  if (m < 0 || m > zpath_path_limit - 1 - z.current_path)
    throw std::runtime_error(fmt::format("Exceeded limit of {:d} zpaths", z.current_path));
  const std::uint8_t kind = version >= 6 ? in.get<std::uint8_t>() : 0;
  const std::uint32_t file_size = file_sample_size(version, kind);
  if (file_size == 0) throw std::runtime_error(fmt::format("Unknown zpath sample kind {:d}", kind));

  // m paths need m + 1 starts, the last one being the end of the last path. With m = 3 there are 4
  // entries of 8 bytes, so 32 bytes must remain; testing this before the vectors are made keeps a
  // damaged count from asking for a huge allocation.
  const auto entries = static_cast<std::size_t>(m) + 1;
  if (entries * 8 > in.remaining()) throw std::runtime_error("Ghost file ends early");
  std::vector<std::int32_t> starts(entries), states(entries);
  // From version 6 on the starts come as one array followed by the states; older files store them
  // as start and state pairs.
  if (version >= 6) {
    in.read(starts.data(), entries * 4);
    in.read(states.data(), entries * 4);
  } else {
    for (std::size_t i = 0; i < entries; ++i) {
      starts[i] = in.get<std::int32_t>();
      states[i] = in.get<std::int32_t>();
    }
  }
  const auto c = in.get<std::int32_t>();
  if (c < 0 || c > sample_limit - z.sample_count)
    throw std::runtime_error(fmt::format("Exceeded limit of {:d} total samples in zpath", sample_limit));
  // The product is formed in 64 bits, so a large count cannot wrap round and pass the test.
  if (static_cast<std::uint64_t>(c) * file_size > in.remaining())
    throw std::runtime_error("Ghost file ends early");

  const std::uint32_t memory_size = zpath_sample_size[memory_kind];
  const std::size_t held = static_cast<std::size_t>(z.sample_count);
  // Samples are appended behind those held, which must already have this memory size. The new
  // bytes are zero, so whatever a shorter file sample lacks reads as zero.
  z.samples.resize((held + static_cast<std::size_t>(c)) * memory_size, 0);
  // Version 5 and 6's extra bytes are skipped; a 36-byte sample leaves the state word clear.
  const std::uint32_t kept = version == 5 ? 28 : file_size;
  for (std::int32_t i = 0; i < c; ++i) {
    std::uint8_t* dst = z.samples.data() + (held + static_cast<std::size_t>(i)) * memory_size;
    // For a version 5 sample read as a ghost, 28 bytes are copied, 4 of its 32 are skipped and the
    // last 12 of the 40 in memory stay zero.
    const std::uint32_t n = std::min(kept, memory_size);
    in.read(dst, n);
    in.skip(file_size - n);
  }
  z.min_spacing_sq = in.get<float>();

  // Starts index samples of this block: they must rise within it.
  for (std::size_t i = 0; i < entries; ++i) {
    // A start equal to c is allowed, since the closing entry points just past the last sample. The
    // path and sample counts are raised after this test, so a throw leaves them as they were,
    // though samples has already grown; load_ghost_file then resets the record.
    if (starts[i] < 0 || starts[i] > c || (i > 0 && starts[i] < starts[i - 1]))
      throw std::runtime_error("Invalid zpath path start");
  }
  // The block's first entry lands on the closing entry of the paths held, and both name the same
  // sample. With starts 0, 20, 50 held, a block with starts 0, 30 gives 0, 20, 50, 80: two paths
  // become three.
  const auto first = static_cast<std::size_t>(z.current_path);
  z.path_start.resize(first + entries, 0);
  z.path_state.resize(first + entries, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    z.path_start[first + i] = starts[i] + static_cast<std::int32_t>(held);
    z.path_state[first + i] = states[i];
  }
  z.current_path += m;
  z.path_capacity = std::max(z.path_capacity, static_cast<std::int32_t>(z.path_start.size()));
  z.sample_count += c;
  z.sample_capacity = std::max(z.sample_capacity, z.sample_count);
  // A reference path read as a ghost is timed like one; a position-only path stays untimed.
  z.sample_kind = kind == 0 ? 0 : memory_kind;
}

// Private from its creation, as every save file; a file that cannot be written is skipped.
void write_file_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // A failed write ends in a warning, so write_default_phantom_files goes on with its next file.
  try {
    platform::FileWriter out(path, path);
    out.write(bytes.data(), bytes.size());
    out.close();
  } catch (const platform::file_write_error& e) {
    spdlog::warn("Ghosts: {}", e.what());
  }
}

} // namespace

// The length is tested before anything is copied, so a failed read leaves both out and pos
// unchanged.
void GhostReader::read(void* out, std::size_t n) {
  if (n == 0) return;
  if (n > remaining()) throw std::runtime_error("Ghost file ends early");
  std::memcpy(out, bytes.data() + pos, n);
  pos += n;
}

void GhostReader::skip(std::size_t n) {
  if (n > remaining()) throw std::runtime_error("Ghost file ends early");
  pos += n;
}

std::string format_clamp_file_name(std::string_view prefix, int number) {
  return fmt::format("{}clamp{:d}.rom", prefix, number);
}

// The callers pass the track counted from 1: ghost_track 2 with 3 laps gives phan3_3.rom.
std::string format_phantom_file_name(std::string_view prefix, std::string_view middle, int number, int laps) {
  return fmt::format("{}{}phan{:d}_{:d}.rom", prefix, middle, number, laps);
}

std::string format_xpath_file_name(std::string_view prefix, int number) {
  return fmt::format("{}xpath{:d}.rwm", prefix, number);
}

// Keeps the lap part of the file name to one digit from 1 to 9: a setting of 0 gives 1, and 12
// gives 9.
std::int32_t ghost_lap_count() { return std::clamp(track_lap_setting, 1, 9); }

fs::path clamp_file_path(const AssetStore& assets) {
  fs::path out;
  assets.asset_path(out, "PHAN/" + format_clamp_file_name("", ghost_track + 1), 2);
  return out;
}

// Loading and saving both build the name here from the current track and lap setting, so changing
// either between the two makes the save go to another file than the one loaded.
fs::path phantom_file_path(const SaveDataFolder& folder) {
  return save_subfolder(folder, "PHAN") /
         format_phantom_file_name("", "", ghost_track + 1, ghost_lap_count());
}

std::string xpath_asset_name() { return "XPATH/" + format_xpath_file_name("", ghost_track + 1); }

fs::path xpath_file_path(const AssetStore& assets) {
  fs::path out;
  assets.asset_path(out, xpath_asset_name(), 2);
  return out;
}

// Empties the path and restores the scales but leaves role, laps, times and driver name as they
// were; a caller that reuses the record has to overwrite those.
void reset_ghost_record(GhostRecord& ghost) {
  free_zpath(ghost.path);
  ghost.path.min_spacing_sq = 900.0f;
  ghost.time_scale = 1.0f;
  ghost.inverse_scale = 1.0f;
}

// min_spacing_sq and sample_kind keep their values. Clearing the vectors keeps their memory for
// the next path read into this record.
void free_zpath(ZPath& z) {
  z.path_start.clear();
  z.path_state.clear();
  z.samples.clear();
  z.current_path = 0;
  z.path_capacity = 0;
  z.sample_count = 0;
  z.sample_capacity = 0;
}

// Paths and samples are sized separately: a zero leaves that part alone, and two zeros free the
// whole path. The paths argument counts entries including the closing one, so 10 entries hold 9
// paths. What was held in a part that is sized is lost.
void reserve_zpath(ZPath& z, std::int32_t paths, std::int32_t samples, std::int32_t hint, std::uint8_t kind) {
  if (paths != 0) {
    z.path_start.assign(static_cast<std::size_t>(paths), 0);
    z.path_state.assign(static_cast<std::size_t>(paths), 0);
    z.current_path = 0;
    z.path_capacity = paths;
    if (samples == 0) return;
  } else if (samples == 0) {
    free_zpath(z);
    return;
  }
  if (kind > 2) return;
  const std::uint32_t size = zpath_sample_size[kind];
  std::int32_t n = samples;
  // A sample count of 1 asks for a size from hint, given in bytes: 4000 bytes at 40 a sample make
  // 100 samples. A larger capacity already held is kept.
  if (samples == 1) n = std::max(hint / static_cast<std::int32_t>(size), z.sample_capacity);
  z.samples.assign(static_cast<std::size_t>(n) * size, 0);
  z.sample_count = 0;
  z.sample_capacity = n;
  z.sample_kind = kind;
}

void reserve_reference_zpath(ZPath& z, std::int32_t paths, std::int32_t samples, std::int32_t hint) {
  reserve_zpath(z, paths, samples, hint, 2);
}

// Ghosts are held as kind 1 whatever kind the file has, which is why the checksum and the writer
// can step through the samples 40 bytes at a time.
void read_zpath(ZPath& z, GhostReader& in) { read_zpath_as(z, in, 1, ghost_sample_limit); }

// The limit is worked out from a budget in bytes, as the samples held here are of kind 2 and
// differ in layout from a ghost's.
void read_reference_zpath(ZPath& z, GhostReader& in) {
  read_zpath_as(z, in, 2, zpath_sample_bytes / static_cast<std::int32_t>(zpath_sample_size[2]));
}

// A file whose first number is not 2 is ignored without an error and leaves z unchanged.
void read_xpath_file(ZPath& z, GhostReader& in) {
  if (in.at_end()) return;
  if (in.get<std::int32_t>() == 2) read_reference_zpath(z, in);
}

// Hashes the counts and kind, then the starts, then the samples, and chains the three. The counts
// sit at fixed places in a zeroed block; moving one would make stored ghosts fail their checksum.
std::uint64_t zpath_checksum(const ZPath& z) {
  std::uint8_t block[48] = {};
  std::memcpy(block, &z.current_path, 4);
  std::memcpy(block + 16, &z.sample_count, 4);
  block[24] = z.sample_kind;
  const std::uint64_t h1 = game::record_checksum(block, sizeof block);
  // One more than the path count, to cover the closing entry; the smaller of the two sizes keeps a
  // path without a table from being read past its end.
  const std::size_t starts =
      std::min<std::size_t>(static_cast<std::size_t>(z.current_path) + 1, z.path_start.size());
  const std::uint64_t h2 = game::record_checksum(z.path_start.data(), starts * 4);
  const std::uint64_t h = checksum_pair(h1, h2);
  const std::size_t sample_bytes =
      std::min<std::size_t>(static_cast<std::size_t>(z.sample_count) * 40, z.samples.size());
  const std::uint64_t h3 = game::record_checksum(z.samples.data(), sample_bytes);
  return checksum_pair(h, h3);
}

// The fields go to fixed offsets in a zeroed block, so the gaps hash as zeros and the offsets are
// part of the file format. All 13 name bytes are hashed, which is why writer and reader both force
// the last one to zero.
std::uint64_t ghost_checksum(const GhostRecord& g) {
  std::uint8_t header[195] = {};
  header[24] = g.laps;
  std::memcpy(header + 28, &g.race_time, 4);
  std::memcpy(header + 32, &g.date_code, 4);
  header[84] = g.handling_choice;
  header[85] = g.colour;
  header[86] = g.car_model;
  std::memcpy(header + 180, g.driver_name.data(), 13);
  header[193] = g.role;
  const std::uint64_t h = game::record_checksum(header, sizeof header);
  return checksum_pair(zpath_checksum(g.path), h);
}

// Writes the version 8 layout that read_zpath_as takes apart. Entries missing from the tables go
// out as zero, so the number of entries always matches the path count before them.
void write_zpath(const ZPath& z, std::vector<std::uint8_t>& out) {
  append_bytes(out, std::int32_t{8});
  append_bytes(out, z.current_path);
  append_bytes(out, z.sample_kind);
  const auto entries = static_cast<std::size_t>(z.current_path) + 1;
  for (std::size_t i = 0; i < entries; ++i) append_bytes(out, i < z.path_start.size() ? z.path_start[i] : 0);
  for (std::size_t i = 0; i < entries; ++i) append_bytes(out, i < z.path_state.size() ? z.path_state[i] : 0);
  append_bytes(out, z.sample_count);
  // Each held sample takes 40 bytes; the file gives it the size the reader expects of the kind
  // written, so a position-only path keeps only its first 28 bytes.
  const std::size_t file_size = zpath_sample_size[z.sample_kind == 0 ? 0 : 1];
  for (std::size_t i = 0; i < static_cast<std::size_t>(z.sample_count); ++i) {
    // Memory steps by 40 while the file steps by file_size: sample 2 of a position-only path is
    // taken from byte 80, and 28 bytes of it are written.
    const std::size_t at = i * 40;
    const std::size_t held = at < z.samples.size() ? std::min(file_size, z.samples.size() - at) : 0;
    out.insert(out.end(), z.samples.begin() + static_cast<std::ptrdiff_t>(at),
               z.samples.begin() + static_cast<std::ptrdiff_t>(at + held));
    out.resize(out.size() + (file_size - held), 0);
  }
  append_bytes(out, z.min_spacing_sq);
}

// A null record writes nothing, so a caller can pass a role that nobody holds. The record itself
// is changed: its name is ended and its samples are brought to the form the reader gives back,
// before the checksum is taken.
void write_ghost_record(GhostRecord* g, std::vector<std::uint8_t>& out) {
  if (g == nullptr) return;
  g->driver_name[12] = '\0';
  // The checksum must cover what the reader rebuilds from the file: a ghost's samples are timed
  // (kind 1) or position-only (kind 0), and a position-only sample comes back with the bytes
  // after its first 28 clear.
  ZPath& z = g->path;
  if (z.sample_kind > 1) z.sample_kind = 1;
  if (z.sample_kind == 0) {
    for (std::size_t at = 0; at < z.samples.size(); at += 40)
      std::fill(z.samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + 28, z.samples.size())),
                z.samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + 40, z.samples.size())), 0);
  }
  append_bytes(out, std::int32_t{8});
  append_bytes(out, g->date_code);
  append_bytes(out, g->handling_choice);
  append_bytes(out, g->colour);
  append_bytes(out, g->car_model);
  out.insert(out.end(), g->driver_name.begin(), g->driver_name.end());
  append_bytes(out, g->race_time);
  append_bytes(out, g->laps);
  append_bytes(out, g->role);
  // Stored ahead of the path it also covers, so the reader can compare it only once the path is
  // read.
  append_bytes(out, ghost_checksum(*g));
  write_zpath(g->path, out);
}

namespace {

// As read_ghost_record; damaged tells a record that fails its checksum from one without a path.
bool read_checked(GhostRecord& g, GhostReader& in, std::size_t end, bool& damaged) {
  damaged = false;
  // Too few bytes left for a header means the end of the records, not damage. The zero that closes
  // a phantom file ends the list here or at the version test below.
  if (in.at_end() || in.position() > end || end - in.position() < ghost_header_size) return false;
  if (in.get<std::int32_t>() != 8) return false;
  g.date_code = in.get<std::int32_t>();
  g.handling_choice = in.get<std::uint8_t>();
  g.colour = in.get<std::uint8_t>();
  g.car_model = in.get<std::uint8_t>();
  in.read(g.driver_name.data(), 13);
  g.driver_name[12] = '\0';
  g.race_time = in.get<std::uint32_t>();
  g.laps = in.get<std::uint8_t>();
  g.role = in.get<std::uint8_t>();
  const auto stored = in.get<std::uint64_t>();
  g.time_scale = 1.0f;
  g.inverse_scale = 1.0f;
  // The reader derives the target time, scales and label afresh; they are neither stored nor part
  // of the checksum.
  g.target_time = static_cast<std::int32_t>(g.race_time);
  set_label(g);
  read_zpath(g.path, in);
  damaged = ghost_checksum(g) != stored;
  return !damaged && g.path.current_path > 0;
}

} // namespace

// Returns false both for a damaged record and at the end of the records; a record cut short inside
// its path throws instead.
bool read_ghost_record(GhostRecord& g, GhostReader& in, std::size_t end) {
  bool damaged = false;
  return read_checked(g, in, end, damaged);
}

// Appends to the table from its current count and stops at a full table, the end of the records or
// the first bad one. A missing file is no error. save_file marks the player's own file, which may
// be repaired; another file is only reported.
void load_ghost_file(const fs::path& path, bool save_file) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  const auto bytes = read_save_file(path, ghost_file_limit);
  // The player's own file is kept aside and repaired: the records before `sound` stay, ended as
  // a phantom file is, which is what the next race's rewrite would keep of it anyway.
  const auto damaged_file = [&](const std::string& what, std::size_t sound) {
    const std::string told = what + "; the ghosts before it are raced";
    if (!save_file) {
      report_damaged_data_file(path.string(), told);
      return;
    }
    if (!set_aside_damaged_save_file(path, told, "no ghost of this track is saved in this run") || !bytes)
      return;
    // sound is the byte where the bad record begins: if that is 5000, bytes 0 to 4999 are kept and
    // the closing zero makes the file 5004 bytes long.
    std::vector<std::uint8_t> repaired(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(sound));
    append_bytes(repaired, std::int32_t{0});
    try {
      write_save_file(path, repaired);
    } catch (const fs::filesystem_error& e) {
      spdlog::error("Ghosts: Could not write the repaired {}: {}", path.string(), e.what());
    }
  };
  if (!bytes) {
    damaged_file("cannot be read", 0);
    return;
  }
  GhostReader in(*bytes);
  while (ghost_table.count < static_cast<std::int32_t>(ghost_table_size)) {
    auto& slot = ghost_table.ghosts[static_cast<std::size_t>(ghost_table.count)];
    // Slots are made when first needed and used again by later loads.
    if (!slot) slot = std::make_unique<GhostRecord>();
    GhostRecord& g = *slot;
    // Reading appends to the path held: start from an empty record.
    reset_ghost_record(g);
    // Taken before the read, since the reader has moved on by the time damage is found.
    const std::size_t start = in.position();
    bool ok = false;
    bool damaged = false;
    try {
      ok = read_checked(g, in, bytes->size(), damaged);
      if (damaged) damaged_file("stops at a record whose checksum fails", start);
    } catch (const std::runtime_error& e) {
      damaged_file(fmt::format("stops at a damaged record ({})", e.what()), start);
    }
    if (!ok) {
      reset_ghost_record(g);
      return;
    }
    // A clamp ghost counts for any number of laps. The others must match the lap setting, so a
    // 3-lap ghost is passed over at a setting of 5, and a free ghost also needs a free game
    // percentage other than 0. A record passed over leaves the count alone, so the next one is
    // read into the same slot.
    const bool keep = g.role == clamp_role || (g.laps == track_lap_setting && g.path.current_path > 0 &&
                                               (g.role != free_role || free_game_percentage != 0));
    if (keep)
      ++ghost_table.count;
    else
      reset_ghost_record(g);
  }
}

// The clamp ghosts come first, so a long phantom file cannot take their places in the table. The
// count is not cleared here: ghosts already in the table stay in front of the new ones.
void load_track_ghosts(const AssetStore& assets, const SaveDataFolder& folder) {
  load_ghost_file(clamp_file_path(assets), false);
  load_ghost_file(phantom_file_path(folder), true);
}

// Ends the path being recorded and opens the next one. Without a free entry for the end it does
// nothing, and a path without samples stays open.
void close_recording_path(ZPath& z, std::uint32_t state) {
  if (z.current_path >= z.path_capacity - 1 ||
      z.path_start.size() < static_cast<std::size_t>(z.current_path) + 2)
    return;
  const std::int32_t start = z.path_start[static_cast<std::size_t>(z.current_path)];
  const std::int32_t added = z.sample_count - start;
  if (added <= 0) return;
  // One or two samples make no path, so they are taken back: with a start of 100 and a count of
  // 102 the count returns to 100, while 103 would close a path.
  if (added <= 2) {
    z.sample_count = start;
    return;
  }
  z.path_start[static_cast<std::size_t>(z.current_path) + 1] = z.sample_count;
  z.path_state[static_cast<std::size_t>(z.current_path)] = static_cast<std::int32_t>(state);
  // The rotations of a path stay on one side of the sphere, so that blending neighbours never
  // turns the long way round.
  const std::uint32_t size = z.sample_size();
  for (std::int32_t i = start + 1; i < z.sample_count; ++i) {
    float previous[4], current[4];
    // The previous rotation is read back from the samples, so it is already flipped if it had to
    // be, and one flip carries on along the path. The four floats start at byte 12, and negating
    // all four leaves the same rotation.
    std::memcpy(previous, z.samples.data() + static_cast<std::size_t>(i - 1) * size + 12, 16);
    std::memcpy(current, z.samples.data() + static_cast<std::size_t>(i) * size + 12, 16);
    const float dot = previous[0] * current[0] + previous[1] * current[1] + previous[2] * current[2] +
                      previous[3] * current[3];
    if (dot >= 0.0f) continue;
    for (float& v : current) v = -v;
    std::memcpy(z.samples.data() + static_cast<std::size_t>(i) * size + 12, current, 16);
  }
  ++z.current_path;
  // The next path begins where this one ended; giving it the same end as well makes it empty until
  // samples are added.
  if (static_cast<std::size_t>(z.current_path) + 1 < z.path_start.size())
    z.path_start[static_cast<std::size_t>(z.current_path) + 1] = z.sample_count;
}

namespace {

// Whole-number division: 100001 over 3 laps gives 33333, so times that differ by less than a lap's
// rounding compare as equal. Zero laps give 0 instead of a division by zero.
std::uint32_t time_per_lap(const GhostRecord& g) { return g.laps == 0 ? 0 : g.race_time / g.laps; }

} // namespace

// Finds the holder of each role among the loaded ghosts, lets the new one push them down, then
// writes the result. The recording's car and race details are filled in even when the tests below
// keep it from being ranked.
void save_track_ghosts(const SaveDataFolder& folder, std::uint32_t race_time, std::uint8_t laps) {
  if (!ghost_table.recording) return;
  GhostRecord* n = ghost_table.recording.get();
  n->handling_choice = race_handling_choice;
  n->colour = race_colour;
  n->car_model = race_car_model;
  n->laps = laps;
  n->race_time = race_time;
  n->date_code = today_day_code();
  if (!racing_alone() || ghost_recording_enabled == 0 || race_cheat_used != 0 || race_time == 0 || laps == 0)
    return;
  // The path still open at the finish has to be closed here, or its samples would belong to no
  // path in the file.
  close_recording_path(n->path);

  GhostRecord* f = nullptr;
  GhostRecord* b = nullptr;
  GhostRecord* s = nullptr;
  GhostRecord* c = nullptr;
  std::array<GhostRecord*, 5> recent{};
  std::size_t recent_count = 0;
  // The first holder of each role wins; a second one finds no place and drops out of the rewritten
  // file.
  for (std::int32_t i = 0; i < ghost_table.count; ++i) {
    GhostRecord* g = ghost_table.ghosts[static_cast<std::size_t>(i)].get();
    if (g->role == free_role && f == nullptr) f = g;
    if (g->role == best_role && b == nullptr) b = g;
    if (g->role == second_role && s == nullptr) s = g;
    if (g->role == clamp_role && c == nullptr) c = g;
    if (g->role == recent_role && recent_count < recent.size()) recent[recent_count++] = g;
  }
  // The newest goes to the front and the fifth falls off.
  auto push_recent = [&recent](GhostRecord* g) {
    std::move_backward(recent.begin(), recent.end() - 1, recent.end());
    recent[0] = g;
  };
  const std::uint32_t n_lap = time_per_lap(*n);
  // An empty free place is filled before any times are compared, however slow the race was. After
  // that, a guest's race goes to the recent ghosts.
  if (f == nullptr && free_game_percentage != 0 && ghost_track >= 0 && ghost_track < 8) {
    f = n;
  } else if (!is_player_signed_in()) {
    push_recent(n);
  } else if (b != nullptr && b->laps != 0 && b->laps == laps && b->race_time != 0 &&
             time_per_lap(*b) < n_lap) {
    if (s == nullptr) {
      // The 64-bit cast keeps the difference of two day codes from overflowing; a second ghost
      // past the age limit gives way even if it is faster.
      s = n;
    } else if (static_cast<std::int64_t>(today_day_code()) - s->date_code <= 0x3FFFFFFF &&
               s->race_time != 0 && s->laps == laps && time_per_lap(*s) < n_lap) {
      push_recent(n);
    } else {
      if (f == nullptr) f = s;
      s = n;
    }
  } else {
    // The new ghost becomes best, also on a tie. The old best moves to second, and the old second
    // takes the free place if that is empty or else leaves the file.
    if (b != nullptr) {
      if (f == nullptr && s != nullptr) f = s;
      s = b;
    }
    b = n;
  }
  // Roles are set once the ranking is settled, because a record may have moved. The labels in
  // memory are not renewed here; reading the file sets them.
  if (b != nullptr) b->role = best_role;
  if (s != nullptr) s->role = second_role;
  if (f != nullptr) f->role = free_role;
  if (c != nullptr) c->role = clamp_role;
  for (GhostRecord* g : recent)
    if (g != nullptr) g->role = recent_role;

  n->driver_name.fill('\0');
  const std::string_view name = is_player_signed_in() ? current_profile->name_text() : "DRIVER";
  // At most 12 characters are copied, so the last byte of the name stays zero.
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12), n->driver_name.begin());

  std::vector<std::uint8_t> out;
  // Loading follows this order until the table is full, so the better ghosts come first and the
  // recent ones last, newest ahead. The clamp ghost belongs to its own file and is not written
  // here.
  write_ghost_record(b, out);
  write_ghost_record(s, out);
  write_ghost_record(f, out);
  for (GhostRecord* g : recent) write_ghost_record(g, out);
  append_bytes(out, std::int32_t{0});
  write_save_file(phantom_file_path(folder), out);
}

// Builds one record without paths and writes the same bytes under each missing name: 4 prefixes, 8
// tracks and lap numbers 0 to 8 make up to 288 files. Nothing is written without a save folder,
// with read-only save data or without a PHAN folder.
void write_default_phantom_files() {
  if (records_save_folder == nullptr || save_data_read_only) return;
  fs::path phan;
  records_save_folder->game_file_path(phan, "PHAN", 2);
  std::error_code ec;
  if (!fs::is_directory(phan, ec)) return;
  GhostRecord empty;
  reset_ghost_record(empty);
  reserve_zpath(empty.path, 1, 0, 0, 1);
  empty.path.sample_kind = 1;
  empty.path.min_spacing_sq = 0.0f;
  std::vector<std::uint8_t> bytes;
  write_ghost_record(&empty, bytes);
  for (const char* prefix : {"phan", "tphan", "dev_phan", "dev_tphan"}) {
    for (int i = 1; i <= 8; ++i) {
      for (int j = 0; j <= 8; ++j) {
        const fs::path file = phan / fmt::format("{}{}_{}.rom", prefix, i, j);
        // Only where nothing is yet: the player's recorded ghosts are never replaced by empties.
        if (!fs::exists(file, ec)) write_file_bytes(file, bytes);
      }
    }
  }
}

} // namespace tvl::neov
