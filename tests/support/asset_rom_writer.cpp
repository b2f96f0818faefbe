// Builds objects.rom and textures.rom byte images from group descriptions.
#include "support/asset_rom_writer.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tvl::test {
namespace {

// Serialises a group description into two byte images and can write them to disk. The texture
// image is the texel data laid end to end, and building it stores each texture's offset back into
// the group. The object image has a 104-byte header, then fixed-size tables, then geometry of
// varying length that the tables point to by offset. Bytes is the growing buffer behind the object
// image: writing past its end extends it with zeros, and its current size serves as the place for
// the next geometry.
class Bytes {
public:
  std::vector<std::uint8_t> data;

  std::size_t size() const { return data.size(); }
  void pad_to(std::size_t n) {
    if (data.size() < n) data.resize(n, 0);
  }
  template <typename T>
  void put(std::size_t at, T v) {
    pad_to(at + sizeof v);
    std::memcpy(data.data() + at, &v, sizeof v);
  }
  template <typename T>
  void append(T v) {
    put(data.size(), v);
  }
  // Names longer than max are cut, and one that fills the field has no terminating zero.
  void put_name(std::size_t at, const std::string& s, std::size_t max) {
    pad_to(at + max);
    std::memcpy(data.data() + at, s.data(), std::min(s.size(), max));
  }
};

// Packs three 9-bit fields with red on top: red 1, green 2 and blue 3 give 0x40403. The mask keeps
// a negative component from spilling into its neighbours.
std::uint32_t pack9(const NccEntry& e) {
  return (std::uint32_t(e.red & 0x1FF) << 18) | (std::uint32_t(e.green & 0x1FF) << 9) |
         std::uint32_t(e.blue & 0x1FF);
}

} // namespace

PackedNccTable pack_ncc_table(const std::uint8_t (&y)[16], const NccEntry (&i)[4], const NccEntry (&q)[4]) {
  PackedNccTable t{};
  std::memcpy(t.data(), y, 16);
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t wi = pack9(i[k]), wq = pack9(q[k]);
    std::memcpy(t.data() + 16 + 4 * k, &wi, 4);
    std::memcpy(t.data() + 32 + 4 * k, &wq, 4);
  }
  return t;
}

// The offset is taken after the gap filler, so it points at the first texel. A 32-byte texture
// followed by one with gap_before 8 gives offsets 0 and 40.
std::vector<std::uint8_t> build_textures_rom(RomGroup& group) {
  std::vector<std::uint8_t> out;
  for (RomTexture& t : group.textures) {
    out.resize(out.size() + t.gap_before, 0xEE);
    t.offset = std::int32_t(out.size());
    out.insert(out.end(), t.texels.begin(), t.texels.end());
  }
  return out;
}

// An object record is 140 bytes: 12 of its own and four part slots of 32. Index 2 therefore starts
// at 104 + 280 = 384.
std::size_t object_record_offset(int index) { return 104 + 140 * std::size_t(index); }

std::size_t texture_record_offset(const RomGroup& group, int index) {
  return 104 + 140 * group.objects.size() + 80 * std::size_t(index);
}

// Expects build_textures_rom() to have run on the same group, because the texture records copy the
// offsets it stored.
std::vector<std::uint8_t> build_objects_rom(const RomGroup& g) {
  Bytes b;
  const std::size_t n_obj = g.objects.size(), n_tex = g.textures.size();
  // Each section starts where the one before ends. With one object, one texture and one handler,
  // the object names start at 324, the texture names at 348, the handlers at 368 and the geometry
  // at 384.
  const std::size_t obj_names = 104 + 140 * n_obj + 80 * n_tex;
  const std::size_t tex_names = obj_names + 24 * n_obj;
  const std::size_t handlers = tex_names + 20 * n_tex;
  std::size_t geometry = handlers + 16 * g.handlers.size();

  b.put<std::uint8_t>(0, g.mode == 2 ? 0 : 1);
  b.put<std::int32_t>(76, std::int32_t(handlers));
  b.put<std::int32_t>(80, std::int32_t(g.handlers.size()));
  b.put<std::int32_t>(88, std::int32_t(obj_names));
  b.put<std::int32_t>(92, std::int32_t(tex_names));
  b.put<std::int32_t>(96, std::int32_t(n_obj));
  b.put<std::int32_t>(100, std::int32_t(n_tex));
  // Reserves all the tables before any geometry is added. Vertices go to the end of the buffer, so
  // without this they would land in table space and be overwritten.
  b.pad_to(geometry);

  for (std::size_t i = 0; i < n_obj; ++i) {
    const RomObject& o = g.objects[i];
    const std::size_t rec = object_record_offset(int(i));
    b.put<float>(rec, o.draw_distance);
    b.put<std::int32_t>(rec + 8, std::int32_t(o.parts.size()));
    // A fifth part slot would run into the next record, so parts past the fourth are not written.
    for (std::size_t p = 0; p < o.parts.size() && p < 4; ++p) {
      const RomPart& part = o.parts[p];
      const std::size_t pr = rec + 12 + 32 * p;
      b.put<float>(pr, part.switch_distance);
      b.put<std::uint16_t>(pr + 4, part.flags);
      b.put<std::int32_t>(pr + 8, std::int32_t(part.vertices.size()));
      b.put<std::int32_t>(pr + 12, std::int32_t(b.size()));
      for (const RomVertex& v : part.vertices) {
        const std::size_t at = b.size();
        b.put(at, v.x);
        b.put(at + 4, v.y);
        b.put(at + 8, v.z);
        b.put(at + 12, v.s);
        b.put(at + 16, v.t);
        b.put(at + 20, v.link);
        // The padding fixes the vertex stride at 24 bytes in mode 1 and 28 otherwise.
        if (g.mode == 1) {
          b.put(at + 22, v.shade);
          b.pad_to(at + 24);
        } else {
          b.put(at + 22, v.colour);
          b.pad_to(at + 28);
        }
      }
      b.put<std::int32_t>(pr + 16, std::int32_t(part.triangles.size()));
      b.put<std::int32_t>(pr + 20, std::int32_t(b.size()));
      for (const RomTriangle& t : part.triangles) {
        b.append(t.v0);
        b.append(t.v1);
        b.append(t.v2);
        b.append(t.texture);
      }
      // Mode 1 writes the normals it is given and their count. Other modes write one per vertex
      // and a count of 0, filling in zeros where the list is short: three vertices with one normal
      // still give 36 bytes. An offset of 0 means there are none.
      const bool normals = g.mode == 1 ? !part.normals.empty() : part.with_normals;
      b.put<std::int32_t>(pr + 24, g.mode == 1 ? std::int32_t(part.normals.size()) : 0);
      b.put<std::int32_t>(pr + 28, normals ? std::int32_t(b.size()) : 0);
      if (normals) {
        const std::size_t count = g.mode == 1 ? part.normals.size() : part.vertices.size();
        for (std::size_t k = 0; k < count; ++k) {
          const auto n = k < part.normals.size() ? part.normals[k] : std::array<float, 3>{};
          b.append(n[0]);
          b.append(n[1]);
          b.append(n[2]);
        }
      }
    }
    const std::size_t ne = obj_names + 24 * i;
    b.put_name(ne, o.name, 16);
    b.put<float>(ne + 16, o.radius);
    b.put<std::uint16_t>(ne + 20, o.handler_count);
    b.put<std::int16_t>(ne + 22, o.first_handler);
  }
  for (std::size_t i = 0; i < n_tex; ++i) {
    const RomTexture& t = g.textures[i];
    const std::size_t rec = texture_record_offset(g, int(i));
    b.put<std::uint8_t>(rec, t.small_lod);
    b.put<std::uint8_t>(rec + 1, t.large_lod);
    b.put<std::uint8_t>(rec + 2, t.format);
    b.put<std::uint8_t>(rec + 3, t.byte3);
    b.put<std::int32_t>(rec + 8, t.offset);
    b.put<std::int32_t>(rec + 16, t.sampler_flags);
    b.put<std::int32_t>(rec + 24, t.chroma_key);
    // This copy does not grow the buffer; it relies on the space reserved by pad_to(geometry).
    std::memcpy(b.data.data() + rec + 32, t.ncc.data(), t.ncc.size());
    const std::size_t ne = tex_names + 20 * i;
    b.put_name(ne, t.name, 16);
    b.put<std::uint16_t>(ne + 16, t.width);
    b.put<std::uint16_t>(ne + 18, t.height);
  }
  for (std::size_t i = 0; i < g.handlers.size(); ++i) {
    const ObjectHandlerRecord& h = g.handlers[i];
    const std::size_t at = handlers + 16 * i;
    b.put(at, h.a);
    b.put(at + 2, h.b);
    b.put(at + 4, h.c);
    b.put(at + 6, h.handler);
    b.put(at + 8, h.d);
    b.put(at + 12, h.e);
  }
  return b.data;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // One check covers both steps, since a stream that failed to open also fails the write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty vector, the same result as an empty file. Opening at
// the end lets tellg() report the size.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::filesystem::path write_group(const std::filesystem::path& root, std::string_view directory,
                                  RomGroup& group) {
  const std::filesystem::path folder = root / "unknown" / directory;
  // Must come before build_objects_rom(), which reads the texture offsets this call sets.
  const std::vector<std::uint8_t> textures = build_textures_rom(group);
  write_file(folder / "textures.rom", textures);
  write_file(folder / "objects.rom", build_objects_rom(group));
  return folder;
}

RomTexture solid_rom_texture(std::string name, std::uint16_t width, std::uint16_t height,
                             std::uint16_t texel) {
  RomTexture t;
  t.name = std::move(name);
  t.width = width;
  t.height = height;
  t.format = 10;
  // Each texel takes two bytes, low byte first, so an 8 by 8 texture holds 128 bytes.
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    t.texels.push_back(static_cast<std::uint8_t>(texel & 0xFF));
    t.texels.push_back(static_cast<std::uint8_t>(texel >> 8));
  }
  return t;
}

RomObject make_triangle_object(std::string name, std::uint16_t texture) {
  RomObject o;
  o.name = std::move(name);
  RomPart p;
  p.switch_distance = 10;
  p.vertices = {
      {0, 0, 0, 0, 0, 0, 10, 0x11223344}, {1, 0, 0, 1, 0, 0, 20, 0x55667788}, {0, 1, 0, 0, 1, 0, 30, 0}};
  p.triangles = {{0, 1, 2, texture}};
  o.parts.push_back(std::move(p));
  return o;
}

} // namespace tvl::test
