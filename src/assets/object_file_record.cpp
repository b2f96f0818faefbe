// Parsing of objects.rom's fixed-size records.
#include "assets/object_file_record.hpp"

#include "assets/little_endian.hpp"
#include "assets/texture_file_record.hpp"

namespace tvl {

// Decodes objects.rom records from raw bytes at fixed offsets. Neither values nor bounds are
// tested here: the caller passes the start of a buffer that holds the whole record, and bytes
// between the listed offsets are skipped.
ObjectsRomHeader parse_objects_rom_header(const std::uint8_t* p) {
  ObjectsRomHeader h;
  h.layout_flag = p[0];
  h.handler_table_offset = le::i32(p + 76);
  h.handler_count = le::i32(p + 80);
  h.object_name_table_offset = le::i32(p + 88);
  h.texture_name_table_offset = le::i32(p + 92);
  h.object_count = le::i32(p + 96);
  h.texture_count = le::i32(p + 100);
  return h;
}

ObjectNameEntry parse_object_name_entry(const std::uint8_t* p) {
  return {read_fixed_name(p, 15), le::f32(p + 16), le::u16(p + 20), le::i16(p + 22)};
}

ObjectPartRecord parse_object_part_record(const std::uint8_t* p) {
  ObjectPartRecord r;
  r.switch_distance = le::f32(p);
  r.flags = le::u16(p + 4);
  r.vertex_count = le::i32(p + 8);
  r.vertex_offset = le::i32(p + 12);
  r.triangle_count = le::i32(p + 16);
  r.triangle_offset = le::i32(p + 20);
  r.normal_count = le::i32(p + 24);
  r.normal_offset = le::i32(p + 28);
  return r;
}

ObjectFileRecord parse_object_file_record(const std::uint8_t* p) {
  ObjectFileRecord r;
  r.draw_distance = le::f32(p);
  r.part_count = le::i32(p + 8);
  // All four slots are parsed whatever part_count says. 12 + 32 * 4 = 140, so the last one ends
  // exactly with the record.
  for (int i = 0; i < ObjectFileRecord::max_parts; ++i)
    r.parts[i] = parse_object_part_record(p + 12 + 32 * i);
  return r;
}

ObjectHandlerRecord parse_object_handler_record(const std::uint8_t* p) {
  // The list fills the members in declaration order, so it must follow the struct: a, b, c,
  // handler, d, e.
  return {le::u16(p), le::u16(p + 2), le::u16(p + 4), le::i16(p + 6), le::u32(p + 8), le::u32(p + 12)};
}

} // namespace tvl
