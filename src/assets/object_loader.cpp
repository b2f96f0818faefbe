// Reading one asset group's objects.rom: the index once, models on demand.
#include "assets/object_loader.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "assets/bounded_read.hpp"
#include "assets/little_endian.hpp"

namespace tvl {
namespace {

// Loads one asset group's objects.rom in two stages. read_index reads the header, then handler
// records, objects and textures, and skips what an earlier call has already kept. Models follow on
// demand: read_model fetches the raw arrays of each part, decodes them into vertices, triangles
// and normals, stores the result in models_ and marks it in loaded_. The header decides the mode,
// 1 or 2, which selects the vertex layout. Counts from the file are tested before they size a
// table.
constexpr std::size_t vertex_size_mode1 = 24;
constexpr std::size_t vertex_size_mode2 = 28;
constexpr std::size_t triangle_size = 8;
constexpr std::size_t normal_size = 12;

// A negative count cannot size a table: the standard length error.
[[noreturn]] void throw_negative_count(std::int64_t count, std::string_view what, const std::string& file) {
  throw std::length_error(fmt::format("{}: negative {} {:d}", file, what, count));
}

// A table that would run past the end of the file is a short read: the standard stream failure.
[[noreturn]] void throw_table_past_end(std::int64_t count, std::uint64_t file_size, std::string_view what,
                                       const std::string& file) {
  throw std::ios_base::failure(
      fmt::format("{}: {} of {:d} entries does not fit the {}-byte file", file, what, count, file_size));
}

// The limit itself is allowed. A negative count raises std::length_error, one above the limit
// std::runtime_error.
void check_count(std::int32_t count, std::int64_t limit, std::string_view what, const std::string& file) {
  if (count < 0) throw_negative_count(count, what, file);
  if (count > limit)
    throw std::runtime_error(fmt::format("{}: {} {:d} is outside 0 to {:d}", file, what, count, limit));
}

// Reads count records of record_size bytes at offset, all range-checked against the file.
std::vector<std::uint8_t> read_table(std::istream& in, std::int64_t offset, std::int64_t count,
                                     std::size_t record_size, std::uint64_t file_size, std::string_view what,
                                     const std::string& file) {
  if (count < 0) throw_negative_count(count, std::string(what) + " count", file);
  const std::uint64_t bytes = std::uint64_t(count) * record_size;
  // Tested before the buffer is sized, so a damaged count cannot ask for a huge allocation. The
  // product cannot wrap, because the counts come from 32-bit fields.
  if (bytes > file_size) throw_table_past_end(count, file_size, what, file);
  std::vector<std::uint8_t> buf(bytes);
  read_bounded(in, offset, bytes, file_size, buf.data(), what, file);
  return buf;
}

// Reused for the parts of one model. make_model_part derives its element counts from the buffer
// sizes, so these must be exact, and normals must be emptied for a part without any or it would
// inherit those of the part before.
struct PartBytes {
  std::vector<std::uint8_t> vertices, triangles, normals;
};

// Reads one part's three arrays; normal_count is how many normals the mode says to read.
void read_part_bytes(std::istream& in, const ObjectPartRecord& p, std::size_t vertex_size,
                     std::int64_t normal_count, std::int64_t normal_offset, std::uint64_t file_size,
                     const std::string& file, PartBytes& out) {
  auto read_into = [&](std::vector<std::uint8_t>& buf, std::int64_t offset, std::int64_t count,
                       std::size_t record_size, std::string_view what) {
    if (count < 0) throw_negative_count(count, std::string(what) + " count", file);
    const std::uint64_t bytes = std::uint64_t(count) * record_size;
    if (bytes > file_size) throw_table_past_end(count, file_size, what, file);
    buf.resize(bytes);
    read_bounded(in, offset, bytes, file_size, buf.data(), what, file);
  };
  read_into(out.vertices, p.vertex_offset, p.vertex_count, vertex_size, "vertex array");
  read_into(out.triangles, p.triangle_offset, p.triangle_count, triangle_size, "triangle array");
  // A negative count is damage like any other; only zero means the part has no normals.
  if (normal_count != 0)
    read_into(out.normals, normal_offset, normal_count, normal_size, "normal array");
  else
    out.normals.clear();
}

ModelPart make_model_part(const ObjectPartRecord& p, std::uint8_t mode, const PartBytes& b, bool fixup,
                          const std::string& file) {
  ModelPart part;
  // Mode 1 distances are squared here, 20 becoming 400. Mode 2 values stay as stored;
  // read_model_mode2 takes a square root to get a distance from them.
  part.switch_distance = mode == 1 ? p.switch_distance * p.switch_distance : p.switch_distance;
  part.flags = p.flags;
  part.mode = mode;
  const std::size_t vsize = mode == 1 ? vertex_size_mode1 : vertex_size_mode2;
  const std::size_t nv = b.vertices.size() / vsize;
  part.vertices.resize(nv);
  for (std::size_t i = 0; i < nv; ++i) {
    const std::uint8_t* v = b.vertices.data() + i * vsize;
    ModelVertex& mv = part.vertices[i];
    mv.x = le::f32(v);
    mv.y = le::f32(v + 4);
    mv.z = le::f32(v + 8);
    mv.s = le::f32(v + 12);
    mv.t = le::f32(v + 16);
    mv.link = le::u16(v + 20);
    if (mode == 1) {
      // Mode 1 has one inverted brightness byte, spread over the three low bytes with the top one
      // zero: 0x40 gives 255 - 64 = 191, so 0xBFBFBF.
      const std::uint32_t c = 255u - v[22];
      mv.colour = c | (c << 8) | (c << 16);
    } else {
      // Offset 22 is not a multiple of four, which the memcpy load allows. The value ends at byte
      // 26 of the 28.
      mv.colour = le::u32(v + 22);
    }
  }
  const std::size_t nt = b.triangles.size() / triangle_size;
  part.triangles.resize(nt);
  for (std::size_t i = 0; i < nt; ++i) {
    const std::uint8_t* t = b.triangles.data() + i * triangle_size;
    ModelTriangle& mt = part.triangles[i];
    for (int k = 0; k < 3; ++k) {
      mt.v[k] = le::u16(t + 2 * k);
      // A vertex index past the part's array would send the GPU conversion out of bounds.
      if (mt.v[k] >= nv)
        throw std::runtime_error(
            fmt::format("{}: triangle {} names vertex {} of a {}-vertex part", file, i, mt.v[k], nv));
    }
    mt.texture = le::u16(t + 6);
    // Keeps triangles in step with the order in which read_textures stores the group's textures.
    // Whether the number lies inside the group is tested later, by check_model.
    if (fixup) mt.texture = remap_fixup_triangle_texture(mt.texture);
  }
  const std::size_t nn = b.normals.size() / normal_size;
  part.normals.resize(nn);
  for (std::size_t i = 0; i < nn; ++i) {
    const std::uint8_t* n = b.normals.data() + i * normal_size;
    part.normals[i] = {le::f32(n), le::f32(n + 4), le::f32(n + 8)};
  }
  return part;
}

} // namespace

// The comparison is exact, so the directory must be passed in this case and with these separators.
bool needs_texture_fixup(std::uint8_t mode, std::string_view directory) {
  return mode == 1 && directory == "CARS/CAR4/COL7";
}

// Maps a texture's position in the file to its position in the loader. 0, 1 and 15 to 19 stay, 2
// to 13 become 3 to 14, 20 fills the gap at 2, and 21 to 26 become 20 to 25. With 14 dropped, 27
// entries fill 0 to 25 without a hole or a clash.
int remap_fixup_texture(int i) {
  if (i >= 2 && i <= 13) return i + 1;
  if (i == 14) return -1;
  if (i == 20) return 2;
  if (i >= 21 && i <= 26) return i - 1;
  return i;
}

// Triangles that name the dropped texture 14 use 9 instead, which is already a remapped position,
// the one file texture 8 moves to. This also keeps -1 from being cast to 65535.
std::uint16_t remap_fixup_triangle_texture(std::uint16_t t) {
  return t == 14 ? 9 : std::uint16_t(remap_fixup_texture(t));
}

// The active game is read once, at construction. Files this loader opens later use the stored
// value, even if active_game has changed by then.
ObjectLoader::ObjectLoader(int index, std::string_view directory)
    : ObjectLoader(index, directory, active_game.load()) {}

ObjectLoader::ObjectLoader(int index, std::string_view directory, std::uint8_t game)
    : index_(index),
      game_(game),
      directory_(directory),
      path_(std::string(directory) + "/objects.rom"),
      textures_(index, directory, 0) {}

void ObjectLoader::open_file(std::ifstream& in) const {
  if (AssetStore* store = AssetStore::instance())
    store->open_required_asset(in, path_, std::ios::binary, game_);
  else
    in.setstate(std::ios::failbit);
  // Setting the mask throws at once if one of these bits is already up, so a failed open, or the
  // failbit set above when there is no store, surfaces here as std::ios_base::failure. Later short
  // reads throw the same way.
  in.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
}

void ObjectLoader::read_index() {
  noting_file(AssetStore::instance(), path_, [&] {
    std::ifstream in;
    open_file(in);
    read_header(in);
    // The handler table first: objects are checked against it before any of them is kept, so a
    // refused group stays refused the next time it is loaded.
    read_handler_records(in);
    read_objects(in);
    read_textures(in);
  });
}

void ObjectLoader::read_header(std::ifstream& in) {
  // header_read_ is set last, so a header that fails a check is read afresh on the next call.
  if (header_read_) return;
  std::uint8_t raw[ObjectsRomHeader::size];
  read_bounded(in, 0, sizeof raw, stream_size(in), raw, "header", path_);
  const ObjectsRomHeader h = parse_objects_rom_header(raw);
  check_count(h.object_count, max_objects, "object count", path_);
  check_count(h.texture_count, TextureLoader::max_textures, "texture count", path_);
  // This limit only turns away negative counts; read_table tests the size against the file.
  check_count(h.handler_count, INT32_MAX, "handler-record count", path_);
  mode_ = h.layout_flag == 0 ? 2 : 1;
  textures_.set_mode(mode_);
  // The fix-up table describes the group's file of 27 textures; any other count is left as is.
  texture_fixup_ = needs_texture_fixup(mode_, directory_) ? 1 : 0;
  if (texture_fixup_ && h.texture_count != fixup_file_texture_count) {
    spdlog::warn("Assets: \"{}\" holds {:d} textures instead of {:d}; texture fix-up skipped", directory_,
                 h.texture_count, fixup_file_texture_count);
    texture_fixup_ = 0;
  }
  textures_.set_texture_fixup(texture_fixup_);
  handler_table_offset_ = h.handler_table_offset;
  handler_count_ = h.handler_count;
  object_name_table_offset_ = h.object_name_table_offset;
  object_count_ = h.object_count;
  texture_name_table_offset_ = h.texture_name_table_offset;
  texture_count_ = h.texture_count;
  header_read_ = 1;
}

void ObjectLoader::read_objects(std::ifstream& in) {
  read_header(in);
  // A filled records_ means the objects were read before. Reading them again would replace models
  // that are already loaded.
  if (object_count_ == 0 || !records_.empty()) return;
  const std::uint64_t file_size = stream_size(in);
  const std::vector<std::uint8_t> names =
      read_table(in, object_name_table_offset_, object_count_, ObjectNameEntry::size, file_size,
                 "object-name table", path_);
  // The object records start directly after the 104-byte header, so they need no offset field.
  const std::vector<std::uint8_t> raw = read_table(
      in, ObjectsRomHeader::size, object_count_, ObjectFileRecord::size, file_size, "object records", path_);
  std::vector<ObjectRecord> records;
  records.reserve(std::size_t(object_count_));
  for (int i = 0; i < object_count_; ++i) {
    const ObjectNameEntry e = parse_object_name_entry(names.data() + std::size_t(i) * ObjectNameEntry::size);
    const ObjectFileRecord f = parse_object_file_record(raw.data() + std::size_t(i) * ObjectFileRecord::size);
    if (f.part_count < 0)
      throw_negative_count(f.part_count, "part count of object \"" + e.name + "\"", path_);
    if (f.part_count > ObjectFileRecord::max_parts)
      throw std::runtime_error(fmt::format("{}: object \"{}\" has {:d} parts, outside 0 to {:d}", path_,
                                           e.name, f.part_count, ObjectFileRecord::max_parts));
    ObjectRecord r;
    r.handle = make_asset_handle(index_, i);
    r.name = e.name;
    r.radius = e.radius;
    r.handler_count = e.handler_count;
    r.first_handler = e.first_handler;
    r.draw_distance = f.draw_distance;
    // Only the first part_count of the four parsed slots are real; the checks above keep the count
    // within 0 to 4.
    r.parts.assign(f.parts, f.parts + f.part_count);
    records.push_back(std::move(r));
  }
  // Needs handler_records_ filled already. With that table still empty, an object that names
  // handlers would be refused.
  check_handler_ranges(records);
  // Only a fully checked table is kept, so a damaged file leaves the loader as it was.
  names_.reserve(std::size_t(object_count_));
  // try_emplace keeps the first entry, so if objects 2 and 5 share a name, a lookup finds 2.
  for (int i = 0; i < object_count_; ++i) names_.try_emplace(records[std::size_t(i)].name, i);
  records_ = std::move(records);
  models_.assign(std::size_t(object_count_), ObjectModel{});
}

void ObjectLoader::read_textures(std::ifstream& in) {
  read_header(in);
  if (texture_count_ == 0 || textures_.has_descriptors()) return;
  const int n = texture_count_;
  const std::uint64_t file_size = stream_size(in);
  const std::vector<std::uint8_t> names = read_table(
      in, texture_name_table_offset_, n, TextureNameEntry::size, file_size, "texture-name table", path_);
  // The texture records follow the object records without an offset of their own: with 10 objects
  // they start at 104 + 140 * 10 = 1504.
  const std::int64_t records_offset =
      std::int64_t(ObjectsRomHeader::size) + std::int64_t(ObjectFileRecord::size) * object_count_;
  const std::vector<std::uint8_t> raw =
      read_table(in, records_offset, n, TextureFileRecord::size, file_size, "texture records", path_);
  // Filled on the side and moved in at the end, so a failure on the way leaves textures_ as it
  // was.
  TextureLoader fresh(index_, directory_, texture_fixup_);
  fresh.set_mode(mode_);
  fresh.resize(texture_fixup_ ? n - 1 : n);
  for (int i = 0; i < n; ++i) {
    const int target = texture_fixup_ ? remap_fixup_texture(i) : i;
    // The one dropped texture; the remaining 26 exactly fill the n - 1 places.
    if (target < 0) continue;
    const TextureNameEntry e =
        parse_texture_name_entry(names.data() + std::size_t(i) * TextureNameEntry::size);
    fresh.set_texture(target, e.name, e,
                      parse_texture_file_record(raw.data() + std::size_t(i) * TextureFileRecord::size));
  }
  // Lowered only once the loop is through, next to the move, so a throw leaves the count matching
  // the file for another attempt.
  if (texture_fixup_) --texture_count_;
  textures_ = std::move(fresh);
}

void ObjectLoader::read_handler_records(std::ifstream& in) {
  read_header(in);
  if (handler_count_ == 0 || !handler_records_.empty()) return;
  const std::vector<std::uint8_t> raw =
      read_table(in, handler_table_offset_, handler_count_, ObjectHandlerRecord::size, stream_size(in),
                 "handler-record table", path_);
  handler_records_.reserve(std::size_t(handler_count_));
  for (int i = 0; i < handler_count_; ++i)
    handler_records_.push_back(
        parse_object_handler_record(raw.data() + std::size_t(i) * ObjectHandlerRecord::size));
}

// The range must end inside the table: first 30 with count 5 needs records 30 to 34, so a table of
// 34 is refused. An object with no handlers may hold anything in first_handler.
void ObjectLoader::check_handler_ranges(const std::vector<ObjectRecord>& records) const {
  for (const ObjectRecord& r : records) {
    if (r.handler_count == 0) continue;
    if (r.first_handler < 0 ||
        std::int64_t(r.first_handler) + r.handler_count > std::int64_t(handler_records_.size()))
      throw std::runtime_error(fmt::format(
          "{}: object \"{}\" names handler records {:d} to {:d} of a table of {:d}", path_, r.name,
          r.first_handler, std::int64_t(r.first_handler) + r.handler_count - 1, handler_records_.size()));
  }
}

// Before the objects are read records_ is empty and every index is refused, so models can be asked
// for only after read_index.
void ObjectLoader::check_object_index(int object_index) const {
  if (object_index < 0 || object_index >= std::int32_t(records_.size()))
    throw std::runtime_error(fmt::format("Object index {:d} is outside the {:d} objects of \"{}\"",
                                         object_index, records_.size(), directory_));
}

// One open stream serves the whole group, where get_model opens the file for each model it has to
// read.
void ObjectLoader::read_all_models() {
  noting_file(AssetStore::instance(), path_, [&] {
    std::ifstream in;
    open_file(in);
    for (int i = 0; i < object_count(); ++i) read_model(i, in);
  });
}

ObjectModel& ObjectLoader::get_model(int object_index) {
  check_object_index(object_index);
  if (loaded_.test(std::size_t(object_index))) return models_[std::size_t(object_index)];
  return noting_file(AssetStore::instance(), path_, [&]() -> ObjectModel& {
    std::ifstream in;
    open_file(in);
    return read_model(object_index, in);
  });
}

// The fields a model takes from its object record, in either layout.
ObjectModel ObjectLoader::model_header(const ObjectRecord& r, std::uint8_t mode) const {
  ObjectModel m;
  m.handle = r.handle;
  // Points into this loader, so the model must not be used after the loader is gone.
  m.directory = &directory_;
  m.name = r.name;
  m.radius = r.radius;
  m.mode = mode;
  m.handler_count = r.handler_count;
  m.first_handler = r.first_handler;
  m.draw_distance = r.draw_distance;
  return m;
}

ObjectModel& ObjectLoader::read_model(int object_index, std::ifstream& in) {
  check_object_index(object_index);
  // Repeated here because read_all_models arrives without passing through get_model.
  if (loaded_.test(std::size_t(object_index))) return models_[std::size_t(object_index)];
  if (mode_ == 2) return read_model_mode2(object_index, in);

  const ObjectRecord& r = records_[std::size_t(object_index)];
  const std::uint64_t file_size = stream_size(in);
  ObjectModel m = model_header(r, 1);
  PartBytes bytes;
  for (const ObjectPartRecord& p : r.parts) {
    // Mode 1 stores its own normal count, which may differ from the vertex count.
    read_part_bytes(in, p, vertex_size_mode1, p.normal_count, p.normal_offset, file_size, path_, bytes);
    m.parts.push_back(make_model_part(p, 1, bytes, texture_fixup_ != 0, path_));
    // Bit 0 on a single part marks the whole model.
    if (p.flags & 1) m.needs_ordered_draw = 1;
  }
  // Stored and flagged only after the last part is decoded. A throw before this leaves the slot
  // empty and not loaded, so the next request reads it again.
  models_[std::size_t(object_index)] = std::move(m);
  loaded_.set(std::size_t(object_index));
  return models_[std::size_t(object_index)];
}

// Relies on read_model having tested the index and loaded_.
ObjectModel& ObjectLoader::read_model_mode2(int object_index, std::ifstream& in) {
  const ObjectRecord& r = records_[std::size_t(object_index)];
  const std::uint64_t file_size = stream_size(in);
  ObjectModel m = model_header(r, 2);
  PartBytes bytes;
  for (const ObjectPartRecord& p : r.parts) {
    // The newer layout keeps one normal per vertex whenever it has normals at all.
    const std::int64_t normals = p.normal_offset > 0 ? p.vertex_count : 0;
    read_part_bytes(in, p, vertex_size_mode2, normals, p.normal_offset, file_size, path_, bytes);
    // No fix-up here: needs_texture_fixup grants it to mode 1 alone.
    m.parts.push_back(make_model_part(p, 2, bytes, false, path_));
    if (p.flags & 1) m.needs_ordered_draw = 1;
  }
  // The negated test also catches NaN. The last part's value is a square, so 2500 gives a draw
  // distance of 50. Without parts there is nothing to derive it from and the stored value stays.
  if (!(m.draw_distance > 0.0f) && !m.parts.empty())
    m.draw_distance = std::sqrt(m.parts.back().switch_distance);
  models_[std::size_t(object_index)] = std::move(m);
  loaded_.set(std::size_t(object_index));
  return models_[std::size_t(object_index)];
}

int ObjectLoader::find_object_index(std::string_view name) const {
  const auto it = names_.find(std::string(asset_lookup_name(name)));
  return it == names_.end() ? -1 : it->second;
}

bool ObjectLoader::has_object(std::string_view name) const { return find_object_index(name) >= 0; }

// Null for an unknown name. The pointer leads into records_, so changes through it alter the
// loader's own record.
ObjectRecord* ObjectLoader::find_object(std::string_view name) {
  const int i = find_object_index(name);
  return i < 0 ? nullptr : &records_[std::size_t(i)];
}

// An unknown name throws here instead of giving null, and a known one may open and read the file.
ObjectModel& ObjectLoader::get_model_by_name(std::string_view name) {
  const int i = find_object_index(name);
  if (i < 0)
    throw std::runtime_error(
        fmt::format("Unable to find object \"{}\" in loader \"{}\"", asset_lookup_name(name), directory_));
  return get_model(i);
}

// Handles carry the loader number, so those in records, loaded models and textures have to change
// together. Copies held elsewhere keep the old number.
void ObjectLoader::set_index(int index) {
  index_ = index;
  // Default model slots keep "no asset" until their model is read.
  for (ObjectRecord& r : records_) r.handle = with_asset_loader(r.handle, index);
  for (ObjectModel& m : models_)
    if (m.handle != no_asset) m.handle = with_asset_loader(m.handle, index);
  textures_.set_index(index);
}

} // namespace tvl
