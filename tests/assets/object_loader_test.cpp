// objects.rom in both games' layouts: index, models, names, the texture fix-up and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "asset_test_fixture.hpp"
#include "assets/object_loader.hpp"

namespace tvl {
namespace {

using test::RomGroup;
using test::RomObject;
using test::RomPart;

// Builds small object groups in memory, has the fixture write them out as objects.rom, and
// compares what the loader hands back with the values put in. In each test that reads models
// through ObjectLoader itself, read_index() comes first, since it fills the records from which
// models and textures are then fetched. The damage tests start from a sound file, change or cut
// its bytes, and check which exception comes out and what state the loader is left in.
// sample_group() feeds most of this; fixup_group() serves the texture renumbering, which depends
// on directory, mode and texture count.
test::RomTexture tiny_texture(std::string name) {
  test::RomTexture t;
  t.name = std::move(name);
  t.width = 2;
  t.height = 2;
  t.texels = {1, 2, 3, 4};
  return t;
}

// The four objects cover different cases: one with two parts, normals and handlers, one with a
// 16-character name, one without parts, and a second CAR to test duplicate names. The damage tests
// rely on this order and on the counts of four objects, two textures and three handlers when they
// work out byte offsets.
RomGroup sample_group(std::uint8_t mode) {
  RomGroup g;
  g.mode = mode;
  RomObject car = test::make_triangle_object("CAR", 1);
  car.radius = 2.5f;
  car.draw_distance = 500;
  // The range ends exactly at the table's end: 1 + 2 = 3 handlers. Moving first_handler up by one
  // is therefore enough to make it invalid, which the damage tests use.
  car.handler_count = 2;
  car.first_handler = 1;
  car.parts[0].flags = 0;
  car.parts[0].normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  car.parts[0].with_normals = true;
  // Copied after the normals are set, so the second part keeps the same geometry and only has its
  // normals taken away again below.
  RomPart far = car.parts[0];
  far.switch_distance = 40;
  // Only this second part has a flag set, so a needs_ordered_draw of 1 for the car shows that the
  // loader looks beyond the first part.
  far.flags = 1;
  far.normals.clear();
  far.with_normals = false;
  car.parts.push_back(far);
  RomObject tree = test::make_triangle_object("TREE_WITH_A_LONG", 0);
  RomObject empty;
  empty.name = "EMPTY";
  empty.draw_distance = -1;
  g.objects = {car, tree, empty, test::make_triangle_object("CAR", 0)};
  g.textures = {tiny_texture("T0"), tiny_texture("T1")};
  // The fourth value of a row reads back as the record's handler. The -1 in the middle row checks
  // that a negative one survives the round trip.
  g.handlers = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, -1, 10, 11}, {12, 13, 14, 2, 15, 16}};
  return g;
}

class ObjectLoaderTest : public test::AssetFolderTest {};

TEST_F(ObjectLoaderTest, ReadsTheIndexInEitherLayout) {
  for (std::uint8_t mode : {1, 2}) {
    RomGroup g = sample_group(mode);
    write("GRP", g);
    ObjectLoader l(7, "GRP");
    // The mode is unknown until the index has been read, and is 0 up to then.
    EXPECT_EQ(l.mode(), 0);
    l.read_index();
    EXPECT_EQ(l.mode(), mode);
    EXPECT_EQ(l.texture_loader().mode(), mode);
    ASSERT_EQ(l.object_count(), 4);
    EXPECT_EQ(l.texture_count(), 2);
    EXPECT_EQ(l.path(), "GRP/objects.rom");
    const ObjectRecord& car = l.object_record_at(0);
    // A handle combines the loader's group number, here 7, with the object's index, so the
    // duplicate CAR at index 3 still has a handle of its own.
    EXPECT_EQ(car.handle, make_asset_handle(7, 0));
    EXPECT_EQ(car.name, "CAR");
    EXPECT_EQ(car.radius, 2.5f);
    EXPECT_EQ(car.draw_distance, 500.f);
    EXPECT_EQ(car.handler_count, 2);
    EXPECT_EQ(car.first_handler, 1);
    ASSERT_EQ(car.parts.size(), 2u);
    EXPECT_EQ(car.parts[1].switch_distance, 40.f);
    EXPECT_EQ(l.object_record_at(3).handle, make_asset_handle(7, 3));
    ASSERT_EQ(l.handler_records().size(), 3u);
    const ObjectHandlerRecord& h = l.object_handler_record_at(2);
    EXPECT_EQ(h.a, 12);
    EXPECT_EQ(h.handler, 2);
    EXPECT_EQ(h.e, 16u);
    EXPECT_EQ(l.object_handler_record_at(1).handler, -1);
    // Names: duplicates keep the first object; long queries are cut to 15 characters.
    EXPECT_EQ(l.find_object("CAR"), &l.object_record_at(0));
    EXPECT_EQ(l.find_object("TREE_WITH_A_LONG_NAME"), &l.object_record_at(1));
    EXPECT_EQ(l.object_record_at(1).name, "TREE_WITH_A_LON");
    // Lookup is case-sensitive and compares whole names, so neither "car" nor the prefix "TREE"
    // finds anything.
    EXPECT_EQ(l.find_object("car"), nullptr);
    EXPECT_FALSE(l.has_object("TREE"));
    // Reading the index loads no geometry. object_model_at() only looks at the slot, which holds
    // no_asset until a model has been read into it.
    EXPECT_FALSE(l.is_model_loaded(0));
    EXPECT_EQ(l.object_model_at(0).handle, no_asset);
    // A second index read reopens the file and changes nothing.
    l.read_index();
    EXPECT_EQ(l.object_count(), 4);
    EXPECT_EQ(l.handler_records().size(), 3u);
  }
}

TEST_F(ObjectLoaderTest, ReadsOlderGameModels) {
  RomGroup g = sample_group(1);
  write("GRP", g);
  ObjectLoader l(2, "GRP");
  l.read_index();
  // get_model() reads the geometry on first use. The reference is kept so that the end of the test
  // can check that a later call returns the same object.
  const ObjectModel& m = l.get_model(0);
  EXPECT_TRUE(l.is_model_loaded(0));
  EXPECT_EQ(m.handle, make_asset_handle(2, 0));
  EXPECT_EQ(m.directory, &l.directory());
  EXPECT_EQ(m.name, "CAR");
  EXPECT_EQ(m.mode, 1);
  EXPECT_EQ(m.needs_ordered_draw, 1);
  EXPECT_EQ(m.draw_distance, 500.f);
  EXPECT_EQ(m.handler_count, 2);
  ASSERT_EQ(m.parts.size(), 2u);
  const ModelPart& p = m.parts[0];
  // In mode 1 the model holds squared switch distances: 10 becomes 100 and 40 becomes 40 * 40 =
  // 1600. The index record keeps the plain 40, and mode 2 models are not squared.
  EXPECT_EQ(p.switch_distance, 100.f);
  EXPECT_EQ(m.parts[1].switch_distance, 1600.f);
  EXPECT_EQ(p.mode, 1);
  ASSERT_EQ(p.vertices.size(), 3u);
  EXPECT_EQ(p.vertices[1].x, 1.f);
  EXPECT_EQ(p.vertices[1].s, 1.f);
  EXPECT_EQ(p.vertices[2].t, 1.f);
  // Shade 20 -> 235 in bytes 0 to 2, byte 3 zero.
  EXPECT_EQ(p.vertices[1].colour, 0x00EBEBEBu);
  ASSERT_EQ(p.triangles.size(), 1u);
  EXPECT_EQ(p.triangles[0].v[1], 1);
  // The texture index is the second argument sample_group() gave make_triangle_object() for this
  // object.
  EXPECT_EQ(p.triangles[0].texture, 1);
  ASSERT_EQ(p.normals.size(), 3u);
  EXPECT_EQ(p.normals[2].z, 1.f);
  EXPECT_TRUE(m.parts[1].normals.empty());
  EXPECT_TRUE(all_parts_have_three_vertices(m.parts));
  // The empty object has no parts and keeps its draw distance.
  EXPECT_TRUE(l.get_model(2).parts.empty());
  // With no parts there is nothing to contradict the check, so it holds for an empty list.
  EXPECT_TRUE(all_parts_have_three_vertices(l.get_model(2).parts));
  // Loaded models come back without the file.
  std::filesystem::remove(folder("GRP") / "objects.rom");
  EXPECT_EQ(&l.get_model(0), &m);
  // Object 1 was not read before the file went away, so its load has to open the file and fails.
  // The slot must stay unloaded afterwards, with no half-filled model left in it.
  EXPECT_THROW(l.get_model(1), std::runtime_error);
  EXPECT_FALSE(l.is_model_loaded(1));
  EXPECT_EQ(l.object_model_at(1).handle, no_asset);
}

TEST_F(ObjectLoaderTest, ReadsNewerGameModels) {
  RomGroup g = sample_group(2);
  g.objects[1].parts[0].switch_distance = 0;
  // A draw distance of 0 makes the loader derive one from the parts. With the switch distance of
  // 144 set below, that gives sqrt(144) = 12, which a float holds exactly.
  g.objects[1].draw_distance = 0;
  g.objects[1].parts[0].switch_distance = 144;
  write("GRP", g);
  ObjectLoader l(0, "GRP");
  l.read_index();
  // Needed before the object_model_at() calls below, since those do not load anything themselves.
  l.read_all_models();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(l.is_model_loaded(i));
  const ObjectModel& m = l.object_model_at(0);
  EXPECT_EQ(m.mode, 2);
  EXPECT_EQ(m.parts[0].switch_distance, 10.f);
  EXPECT_EQ(m.parts[1].switch_distance, 40.f);
  // Mode 2 vertices bring a full 32-bit colour instead of a shade. Its four bytes all differ, so a
  // changed byte order would show.
  EXPECT_EQ(m.parts[0].vertices[0].colour, 0x11223344u);
  EXPECT_EQ(m.parts[0].vertices[1].colour, 0x55667788u);
  ASSERT_EQ(m.parts[0].normals.size(), 3u);
  EXPECT_EQ(m.parts[0].normals[1].y, 1.f);
  // A part without a normal offset has none, even after a part that had them.
  EXPECT_TRUE(m.parts[1].normals.empty());
  EXPECT_EQ(m.needs_ordered_draw, 1);
  // Draw distance 0: the square root of the last part's switch distance.
  EXPECT_EQ(l.object_model_at(1).draw_distance, 12.f);
  EXPECT_EQ(l.object_model_at(1).needs_ordered_draw, 0);
  // No parts: the file's draw distance stays.
  EXPECT_EQ(l.object_model_at(2).draw_distance, -1.f);
  // Lookup by name also picks the first of the two CAR objects.
  EXPECT_EQ(&l.get_model_by_name("CAR"), &l.object_model_at(0));
  // The message quotes the name as searched for, cut from 19 to 15 characters, together with the
  // loader's directory.
  test::expect_runtime_error([&] { l.get_model_by_name("NOPE_NOPE_NOPE_NOPE"); },
                             "Unable to find object \"NOPE_NOPE_NOPE_\" in loader \"GRP\"");
}

TEST_F(ObjectLoaderTest, EmptyGroupHasNoRecords) {
  RomGroup g;
  write("EMPTY", g);
  ObjectLoader l(0, "EMPTY");
  l.read_index();
  l.read_index();
  // A header that was read and records that exist are separate states: an empty group has the
  // first without the second. The closing read_all_models() has no expectation of its own, but a
  // throw from it would fail the test.
  EXPECT_TRUE(l.header_read());
  EXPECT_FALSE(l.has_records());
  EXPECT_EQ(l.object_count(), 0);
  EXPECT_FALSE(l.texture_loader().has_descriptors());
  l.read_all_models();
}

// Each texture is named after its original index, so a lookup by name tells where the fix-up moved
// it. The five triangles use textures 14, 20, 2, 26 and 1, which covers the dropped texture, the
// moved one, both shifted runs and one that stays.
RomGroup fixup_group(std::uint8_t mode, int textures) {
  RomGroup g;
  g.mode = mode;
  for (int i = 0; i < textures; ++i) g.textures.push_back(tiny_texture("F" + std::to_string(i)));
  RomObject o = test::make_triangle_object("BODY", 14);
  for (std::uint16_t t : {20, 2, 26, 1}) o.parts[0].triangles.push_back({0, 1, 2, t});
  g.objects = {o};
  return g;
}

TEST_F(ObjectLoaderTest, AppliesTheTextureFixUpToItsOneGroup) {
  RomGroup g = fixup_group(1, 27);
  write("CARS/CAR4/COL7", g);
  ObjectLoader l(0, "CARS/CAR4/COL7");
  l.read_index();
  // The fix-up drops texture 14 and moves 20 to index 2. The textures from 2 to 13 go up by one to
  // make room, those from 21 to 26 go down by one, and the rest stay, leaving 27 - 1 = 26.
  ASSERT_EQ(l.texture_fixup(), 1);
  EXPECT_EQ(l.texture_count(), 26);
  const TextureLoader& t = l.texture_loader();
  EXPECT_EQ(t.texture_count(), 26);
  EXPECT_EQ(t.find_texture_index("F20"), 2);
  EXPECT_EQ(t.find_texture_index("F2"), 3);
  EXPECT_EQ(t.find_texture_index("F13"), 14);
  EXPECT_EQ(t.find_texture_index("F14"), -1);
  EXPECT_EQ(t.find_texture_index("F21"), 20);
  EXPECT_EQ(t.find_texture_index("F26"), 25);
  EXPECT_EQ(t.find_texture_index("F19"), 19);
  EXPECT_EQ(t.find_texture_index("F1"), 1);
  const ModelPart& p = l.get_model(0).parts[0];
  // Triangles are renumbered along with the textures: 20 to 2, 2 to 3, 26 to 25, and 1 unchanged.
  // Texture 14 no longer exists, so its triangle is sent to index 9.
  const std::uint16_t want[] = {9, 2, 3, 25, 1};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p.triangles[i].texture, want[i]) << i;
}

TEST_F(ObjectLoaderTest, NoFixUpElsewhereOrForOtherTextureCounts) {
  struct Case {
    const char* dir;
    std::uint8_t mode;
    int textures;
  };
  // Each case misses one condition: letter case, a trailing slash, the mode, or a count other than
  // 27. The directory is thus compared character by character. 26 is the count a fixed group ends
  // up with, and 15 is the smallest that still contains texture 14, which the checks below look
  // up.
  for (Case c :
       {Case{"cars/car4/col7", 1, 27}, Case{"CARS/CAR4/COL7/", 1, 27}, Case{"CARS/CAR4/COL7", 2, 27},
        Case{"CARS/CAR4/COL7", 1, 15}, Case{"CARS/CAR4/COL7", 1, 26}, Case{"CARS/CAR4/COL7", 1, 40}}) {
    RomGroup g = fixup_group(c.mode, c.textures);
    write(c.dir, g);
    ObjectLoader l(0, c.dir);
    l.read_index();
    EXPECT_EQ(l.texture_fixup(), 0) << c.dir << " " << c.textures;
    EXPECT_EQ(l.texture_loader().texture_count(), c.textures);
    EXPECT_EQ(l.texture_loader().find_texture_index("F14"), 14);
    EXPECT_EQ(l.get_model(0).parts[0].triangles[0].texture, 14);
    for (int i = 0; i < c.textures; ++i)
      EXPECT_EQ(l.texture_loader().texture_descriptor_at(i).handle, make_asset_handle(0, i));
  }
}

// How a damaged objects.rom is refused: a short read or a seek past the end is the standard
// stream failure, a negative count the standard length error, anything else a runtime error of
// our own.
enum class Refusal { stream, length, damaged };

const char* refusal_name(Refusal r) {
  switch (r) {
    case Refusal::stream: return "std::ios_base::failure";
    case Refusal::length: return "std::length_error";
    case Refusal::damaged: return "std::runtime_error";
  }
  // Reached only for a value outside the enumerators; it gives that path a return value.
  return "";
}

// The refusal an exception stands for, or nothing for an unexpected type.
std::optional<Refusal> refusal_of(const std::exception& e) {
  // The order matters: std::ios_base::failure derives from std::runtime_error, so testing for the
  // latter first would report stream failures as damaged. std::length_error is a logic error and
  // belongs to neither.
  if (dynamic_cast<const std::ios_base::failure*>(&e) != nullptr) return Refusal::stream;
  if (dynamic_cast<const std::length_error*>(&e) != nullptr) return Refusal::length;
  if (dynamic_cast<const std::runtime_error*>(&e) != nullptr) return Refusal::damaged;
  return std::nullopt;
}

// Writes the group, lets patch damage objects.rom, and expects the group's load (the index read,
// then every model) to be refused the given way, and to be refused again when loaded again.
class DamagedObjectsRomTest : public test::AssetFolderTest {
protected:
  void expect_failure(const std::function<void(std::vector<std::uint8_t>&, const RomGroup&)>& patch,
                      const char* what, Refusal expected) {
    SCOPED_TRACE(what);
    // Each call reuses the name BAD, so groups loaded by an earlier call are dropped before the
    // new file is tried.
    unload_all_asset_groups(app_);
    RomGroup g = sample_group(1);
    write("BAD", g);
    // The patch works on the bytes of a sound file, so the damage it makes is the only reason for
    // a refusal.
    std::vector<std::uint8_t> bytes = test::read_file(folder("BAD") / "objects.rom");
    patch(bytes, g);
    test::write_file(folder("BAD") / "objects.rom", bytes);
    // The second attempt shows that the first failure left nothing behind that would pass for a
    // loaded group.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        load_asset_group("BAD", true);
        ADD_FAILURE() << "load " << attempt << " succeeded, expected " << refusal_name(expected);
      } catch (const std::exception& e) {
        const std::optional<Refusal> got = refusal_of(e);
        // An empty optional equals no Refusal, so an exception of an unexpected type fails here
        // too.
        EXPECT_TRUE(got == expected) << "load " << attempt << ": " << e.what() << ", expected "
                                     << refusal_name(expected);
      }
    }
  }
};

template <typename T>
void put(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  // Copies bytes because the target offset need not be aligned for T. There is no range check: at
  // + sizeof(T) must lie within the vector.
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Fixed offsets address the 104-byte header: 76 and 80 hold the handler table's offset and count,
// 88 and 92 the offsets of the object and texture names, 96 and 100 the object and texture counts.
TEST_F(DamagedObjectsRomTest, CountsOffsetsAndIndexesOutOfRangeAreRefused) {
  using B = std::vector<std::uint8_t>;
  using enum Refusal;
  expect_failure([](B& b, const RomGroup&) { b.resize(50); }, "short header", stream);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 96, -1); }, "negative object count",
                 length);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 96, 4097); }, "too many objects", damaged);
  // 1000 passes the limit that stops 4097, but needs 1000 * 140 bytes of records, so the read runs
  // off the file instead.
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 96, 1000); }, "object count past the file",
                 stream);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 100, -5); }, "negative texture count",
                 length);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 100, 5000); }, "too many textures",
                 damaged);
  // The stream failure has to come before memory for such a count is requested: refusal_of() does
  // not know std::bad_alloc, so that would fail the case.
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 80, 0x7FFFFFFF); }, "huge handler count",
                 stream);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 80, -3); }, "negative handler count",
                 length);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 76, -16); },
                 "handler table before the file", stream);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 88, 0x10000000); },
                 "object names past the end", stream);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, 92, int(b.size()) - 10); },
                 "texture names cut", stream);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, test::object_record_offset(1) + 8, 5); },
                 "five parts", damaged);
  expect_failure([](B& b, const RomGroup&) { put<std::int32_t>(b, test::object_record_offset(1) + 8, -1); },
                 "negative part count", length);
  // Object 0's first part starts 12 bytes into its record. Within the part, 8 and 12 are the
  // vertex count and offset, 20 the triangle offset and 24 the normal count.
  const std::size_t part = test::object_record_offset(0) + 12;
  expect_failure([&](B& b, const RomGroup&) { put<std::int32_t>(b, part + 8, -2); }, "negative vertex count",
                 length);
  expect_failure([&](B& b, const RomGroup&) { put<std::int32_t>(b, part + 8, 0x40000000); },
                 "huge vertex count", stream);
  expect_failure([&](B& b, const RomGroup&) { put<std::int32_t>(b, part + 12, int(b.size()) - 8); },
                 "vertex array cut", stream);
  expect_failure([&](B& b, const RomGroup&) { put<std::int32_t>(b, part + 20, -8); },
                 "triangle offset negative", stream);
  expect_failure([&](B& b, const RomGroup&) { put<std::int32_t>(b, part + 24, 0x7FFFFFFF); },
                 "huge normal count", stream);
  expect_failure([&](B& b, const RomGroup&) { put<std::int32_t>(b, part + 24, -1); }, "negative normal count",
                 length);
  expect_failure(
      [&](B& b, const RomGroup&) {
        std::int32_t tri;
        std::memcpy(&tri, b.data() + part + 20, 4);
        // Follows the part's triangle offset and overwrites a vertex index in the first triangle.
        // The part has three vertices, so 3 is the first invalid index.
        put<std::uint16_t>(b, std::size_t(tri) + 2, 3);
      },
      "triangle vertex past the part", damaged);
  // The name entry of object 0 names handler records 1 and 2 of 3; move it past the table. The
  // group must stay refused: nothing of it may be kept half-read.
  expect_failure(
      [](B& b, const RomGroup& g) {
        // Skips header, object records and texture records: 104 + 140 * 4 + 80 * 2 = 824, where
        // the name entries begin. Its first handler is at +22, and 2 + 2 = 4 exceeds the three
        // handlers.
        put<std::int16_t>(b, 104 + 140 * g.objects.size() + 80 * g.textures.size() + 22, 2);
      },
      "handler range past the table", damaged);
  expect_failure(
      [](B& b, const RomGroup& g) {
        put<std::int16_t>(b, 104 + 140 * g.objects.size() + 80 * g.textures.size() + 22, -1);
      },
      "negative first handler", damaged);
}

// A group whose object table is refused holds no objects, and counts none, whatever its header
// announced: a caller walking the count never reaches past the records.
TEST_F(DamagedObjectsRomTest, ARefusedObjectTableCountsNoObjects) {
  using B = std::vector<std::uint8_t>;
  // The second patch damages the last object, so three good records come before the failure; the
  // count must still be 0.
  const std::function<void(B&, const RomGroup&)> patches[] = {
      [](B& b, const RomGroup&) { put<std::int32_t>(b, test::object_record_offset(1) + 8, 5); },
      [](B& b, const RomGroup&) { put<std::int32_t>(b, test::object_record_offset(3) + 8, -1); },
      [](B& b, const RomGroup& g) {
        put<std::int16_t>(b, 104 + 140 * g.objects.size() + 80 * g.textures.size() + 22, 2);
      },
  };
  for (const auto& patch : patches) {
    RomGroup g = sample_group(1);
    write("BAD", g);
    B bytes = test::read_file(folder("BAD") / "objects.rom");
    patch(bytes, g);
    test::write_file(folder("BAD") / "objects.rom", bytes);
    ObjectLoader l(0, "BAD");
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_ANY_THROW(l.read_index());
      EXPECT_TRUE(l.header_read());
      EXPECT_EQ(l.object_count(), 0);
      // Asking about an index beyond the empty table answers false and does not throw.
      EXPECT_FALSE(l.is_model_loaded(0));
      l.read_all_models();
    }
  }
}

TEST_F(DamagedObjectsRomTest, MissingFileThrowsTheStreamFailure) {
  ObjectLoader l(0, "NOWHERE");
  EXPECT_THROW(l.read_index(), std::ios_base::failure);
  EXPECT_FALSE(l.header_read());
}

// Every truncation of both layouts either reads or fails with a runtime error; under
// AddressSanitizer this also proves no read leaves the buffers.
TEST_F(DamagedObjectsRomTest, EveryTruncationFailsCleanly) {
  for (std::uint8_t mode : {1, 2}) {
    RomGroup g = sample_group(mode);
    write("CUT", g);
    const std::vector<std::uint8_t> full = test::read_file(folder("CUT") / "objects.rom");
    // Starts with an empty file. As 3 and 4 share no factor, the cuts fall at each position within
    // a 4-byte field.
    for (std::size_t n = 0; n < full.size(); n += 3) {
      test::write_file(folder("CUT") / "objects.rom",
                       std::vector<std::uint8_t>(full.begin(), full.begin() + long(n)));
      ObjectLoader l(0, "CUT");
      try {
        l.read_index();
        l.read_all_models();
        for (int i = 0; i < l.texture_loader().texture_count(); ++i) l.texture_loader().get_texture(i);
      } catch (const std::runtime_error&) {
      } catch (const std::length_error&) {
      }
    }
  }
}

// Corrupts single bytes of the index and geometry: loads that still pass hand out only tables
// whose indexes stay inside them.
TEST_F(DamagedObjectsRomTest, CorruptedBytesNeverEscapeTheTables) {
  for (std::uint8_t mode : {1, 2}) {
    RomGroup g = sample_group(mode);
    write("FLIP", g);
    const std::vector<std::uint8_t> full = test::read_file(folder("FLIP") / "objects.rom");
    for (std::size_t at = 0; at < full.size(); ++at) {
      if (at > 0 && at < 76) continue;
      {
        std::vector<std::uint8_t> bytes = full;
        // Even bytes are inverted, odd ones lose or gain their top bit. On a little-endian host an
        // object count of 4 becomes 251 through its first byte and 32772 through its second.
        bytes[at] ^= (at & 1) ? 0x80 : 0xFF;
        test::write_file(folder("FLIP") / "objects.rom", bytes);
        ObjectLoader l(0, "FLIP");
        try {
          l.read_index();
          l.read_all_models();
          for (int i = 0; i < l.object_count(); ++i) {
            const ObjectModel& m = l.object_model_at(i);
            for (const ModelPart& p : m.parts)
              for (const ModelTriangle& t : p.triangles)
                for (std::uint16_t v3 : t.v) ASSERT_LT(v3, p.vertices.size());
            const ObjectRecord& r = l.object_record_at(i);
            // first_handler matters only to an object that has handlers, so its value is not
            // checked otherwise.
            if (r.handler_count > 0) {
              ASSERT_LE(std::size_t(r.first_handler + r.handler_count), l.handler_records().size());
            }
          }
          for (int i = 0; i < l.texture_loader().texture_count(); ++i) l.texture_loader().get_texture(i);
        } catch (const std::runtime_error&) {
        } catch (const std::length_error&) {
        } catch (const std::invalid_argument&) {
          // A texture name entry whose size no longer fits the aspect table.
        }
      }
    }
  }
}

} // namespace
} // namespace tvl
