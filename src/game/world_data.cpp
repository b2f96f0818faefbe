// Reading and checking worlds.rom, shared by both games' world builders.
#include "game/world_data.hpp"

#include "core/asset_store.hpp"
#include "assets/asset_loader.hpp"
#include "assets/little_endian.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/object_tree.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tvl::game {

// Loads a track's scenery file, checks it and lists its object records in the order they are to be
// created. Both read_world_file overloads end in read_world_bytes, which parses first and only
// then keeps the bytes in the globals. Failures are reported by exception, and the globals are
// cleared before parsing so that no earlier track's data remains. reserve_world_nodes is a
// separate check for the caller to make before creating objects from the list.
std::array<std::uint8_t, world_data_capacity> world_data{};
std::size_t world_data_size = 0;
std::int32_t world_root_object = -1;

namespace {

constexpr std::size_t dir_entry_size = sizeof(WorldDirEntry);
constexpr std::size_t record_size = sizeof(WorldObjectRecord);

[[noreturn]] void invalid_world() { throw std::runtime_error("Invalid world data"); }

void forget_world() {
  world_data.fill(0);
  world_data_size = 0;
  world_root_object = -1;
}

} // namespace

std::string_view WorldObjectRecord::object_name() const {
  // A name that uses all 16 characters has no terminator; find then returns the end and the length
  // is 16.
  const auto end = std::find(name.begin(), name.end(), '\0');
  return {name.data(), static_cast<std::size_t>(end - name.begin())};
}

AssetHandle WorldObjectRecord::model() const {
  AssetHandle handle = no_asset;
  find_object_handle(handle, object_name());
  return handle;
}

std::uint32_t template_tag(WorldTemplateList list, std::string_view name) {
  for (const WorldTemplateName& entry : list) {
    if (entry.name == name) return entry.tag;
  }
  return 0;
}

WorldDirEntry world_root_entry(std::span<const std::uint8_t> bytes, std::int32_t count) {
  if (count < 1 || count > max_world_dir_entries) invalid_world();
  // Nine entries need 4 + 9 * 20 = 184 bytes. Checking this first keeps the loop's copies within
  // the data.
  if (4 + static_cast<std::uint64_t>(count) * dir_entry_size > bytes.size()) invalid_world();
  for (std::int32_t i = 0; i < count; ++i) {
    WorldDirEntry entry;
    std::memcpy(&entry, bytes.data() + 4 + static_cast<std::size_t>(i) * dir_entry_size, sizeof entry);
    // The comparison includes the terminator of "TEMP", so a longer name that merely begins with
    // it does not match. The length limit covers names without a terminator.
    if (std::strncmp(entry.name.data(), "TEMP", entry.name.size()) == 0) return entry;
  }
  invalid_world();
}

std::vector<WorldPlacement> parse_world(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) invalid_world();
  const WorldDirEntry root = world_root_entry(bytes, le::i32(bytes.data()));
  // Records lie between the entry's offset and the end of the bytes read.
  if (root.offset > bytes.size()) invalid_world();
  // The offset check above keeps this unsigned subtraction from wrapping. Trailing bytes too few
  // for a record are ignored: 200 bytes hold two records of 76 and leave 48 over.
  const std::size_t record_count = (bytes.size() - root.offset) / record_size;
  if (record_count == 0) invalid_world();
  const std::uint8_t* records = bytes.data() + root.offset;

  std::vector<WorldPlacement> placements;
  std::vector<bool> reached(record_count, false);
  // Each entry: a record still to place (negative: none) and its parent's placement. A record's
  // next sibling waits below its first child, so a branch is finished before the sibling starts.
  std::vector<std::pair<std::int32_t, std::int32_t>> pending{{0, -1}};
  while (!pending.empty()) {
    const auto [index, parent] = pending.back();
    pending.pop_back();
    if (index < 0) continue;
    const auto at = static_cast<std::size_t>(index);
    // A record outside the bytes, or one reached a second time: a branch that holds itself would
    // never end, and a shared one would be placed twice.
    if (at >= record_count || reached[at]) invalid_world();
    reached[at] = true;
    WorldPlacement placement;
    // Copying avoids any need for the record to be aligned within the file's bytes.
    std::memcpy(&placement.record, records + at * record_size, record_size);
    placement.parent = parent;
    placements.push_back(placement);
    // The sibling is pushed first so that the child is popped first. If A has child B and sibling
    // C, the order is A, B, C with parents -1, 0, -1. A parent always comes before its children,
    // which place_world_objects needs to look up the parent's node.
    pending.emplace_back(placement.record.next_sibling, parent);
    pending.emplace_back(placement.record.first_child, static_cast<std::int32_t>(placements.size() - 1));
  }
  return placements;
}

// Call this before creating objects. On refusal it also drops the bytes that read_world_bytes had
// already stored.
void reserve_world_nodes(std::size_t count) {
  if (count > object_tree.free_count()) {
    spdlog::error("Worlds: {} objects do not fit the {} free object nodes", count, object_tree.free_count());
    forget_world();
    invalid_world();
  }
}

std::vector<WorldPlacement> read_world_file(const AssetStore& store, int game, std::int32_t track,
                                            std::string_view folder) {
  // Whatever happens below, nothing of the previous track's world stays reachable.
  forget_world();
  const std::string name = std::string(folder) + "/worlds.rom";
  return read_data_file(store, name, [&] {
    std::ifstream in;
    // Opening at the end lets tellg report the file's size; the seek below returns to the start
    // for reading.
    store.open_asset(in, name, std::ios::binary | std::ios::ate, game);
    if (!in.is_open()) {
      spdlog::error("Worlds: no worlds.rom in \"{}\"", folder);
      invalid_world();
    }
    const std::streamoff end = in.tellg();
    if (end < 0) invalid_world();
    const auto file_size = static_cast<std::uint64_t>(end);
    // The buffer stops at the capacity while file_size keeps the true size, so read_world_bytes
    // can still warn. A file of 200000 bytes fills a buffer of 131072.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, world_data_capacity)));
    in.clear();
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read is refused, since the rest of the buffer would be zeros that could pass for
    // records.
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) invalid_world();
    return read_world_bytes(bytes, file_size, track);
  });
}

std::vector<WorldPlacement> read_world_file(const AssetStore& store, const LoadedAssetFile& file,
                                            std::int32_t track, std::string_view folder) {
  return read_data_file(store, file.name, [&] {
    if (!file.found) {
      // This path never reaches read_world_bytes, so it has to clear the previous world itself.
      forget_world();
      spdlog::error("Worlds: no worlds.rom in \"{}\"", folder);
      invalid_world();
    }
    return read_world_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()), file.size,
        track);
  });
}

std::vector<WorldPlacement> read_world_bytes(std::span<const std::uint8_t> bytes, std::uint64_t file_size,
                                             std::int32_t track) {
  forget_world();
  if (file_size > world_data_capacity)
    spdlog::warn(
        "World data file size for track {} was greater than expected. Only reading up to maximum size.",
        track + 1);
  if (bytes.size() > world_data_capacity) bytes = bytes.first(world_data_capacity);
  // Parsing may throw, so it comes before the copy: a rejected file leaves the globals cleared.
  // Links to records lost by the cut above are rejected here too.
  std::vector<WorldPlacement> placements = parse_world(bytes);
  std::copy(bytes.begin(), bytes.end(), world_data.begin());
  world_data_size = bytes.size();
  return placements;
}

} // namespace tvl::game
