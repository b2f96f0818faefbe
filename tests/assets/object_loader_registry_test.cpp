// Asset handles and the loader registry: loading, finding and unloading groups by folder name.
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include <spdlog/spdlog.h>

#include <sstream>

#include "asset_test_fixture.hpp"
#include "assets/asset_banks.hpp"

namespace tvl {
namespace {

using test::RomGroup;

// Checks handle packing, then the registry that maps folder names to numbered object loaders. The
// registry tests write small groups into the asset folder, load them by name and look up their
// objects and textures by name or handle. A handle carries its loader's index, so the order of
// loads fixes the handles a test expects, and a loader that gets a new index must renumber its
// contents. Further tests follow the registry through unloads, adopted loaders, failed loads and a
// full table.
TEST(AssetHandleTest, PacksLoaderLowAndIndexHigh) {
  struct Case {
    std::int32_t loader, index;
    AssetHandle packed;
    bool valid;
  };
  // The loader fills the low 32 bits and the index the high 32: loader 139 is 0x8B and index 4095
  // is 0xFFF, giving 0x00000FFF0000008B. A negative half makes the handle invalid, whichever half
  // it is.
  const Case cases[] = {
      {0, 0, 0x0000000000000000ull, true},
      {5, 3, 0x0000000300000005ull, true},
      {139, 4095, 0x00000FFF0000008Bull, true},
      {-1, -1, no_asset, false},
      {2, -1, 0xFFFFFFFF00000002ull, false},
      {-1, 7, 0x00000007FFFFFFFFull, false},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF7FFFFFFFull, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_asset_handle(c.loader, c.index), c.packed);
    EXPECT_EQ(asset_handle_loader(c.packed), c.loader);
    EXPECT_EQ(asset_handle_index(c.packed), c.index);
    EXPECT_EQ(asset_handle_valid(c.packed), c.valid);
  }
  EXPECT_EQ(no_asset, AssetHandle(-1));
  // Only the low half is replaced; index 9 stays.
  EXPECT_EQ(with_asset_loader(make_asset_handle(0, 9), 5), make_asset_handle(5, 9));
}

// A 2 x 2 texture of one byte per texel. The four values differ, so a test can tell from a decoded
// byte which texel it came from.
test::RomTexture texture(std::string name) {
  test::RomTexture t;
  t.name = std::move(name);
  t.width = 2;
  t.height = 2;
  t.texels = {10, 20, 30, 40};
  return t;
}

RomGroup group(std::vector<std::string> objects, std::vector<std::string> textures) {
  RomGroup g;
  for (auto& o : objects) g.objects.push_back(test::make_triangle_object(o));
  for (auto& t : textures) g.textures.push_back(texture(t));
  return g;
}

class RegistryTest : public test::AssetFolderTest {
protected:
  void add_group(std::string_view dir, std::vector<std::string> objects,
                 std::vector<std::string> textures = {"TX"}) {
    RomGroup g = group(std::move(objects), std::move(textures));
    write(dir, g);
  }
};

TEST_F(RegistryTest, LoadsGroupsAndFindsThemByFolderName) {
  add_group("STATIC", {"AAANULLOBJ", "SHARED"}, {"FONT"});
  add_group("TRACKS/T1", {"ROAD", "SHARED"}, {"ASPHALT", "FONT"});
  EXPECT_EQ(load_asset_group("STATIC", false), 0);
  EXPECT_EQ(load_asset_group("TRACKS/T1", false), 1);
  // Loading a folder again returns the index it already has and adds no loader, so the count stays
  // at 2.
  EXPECT_EQ(load_asset_group("STATIC", false), 0);
  EXPECT_EQ(object_loader_count(), 2);
  EXPECT_EQ(get_or_create_object_loader("STATIC"), get_object_loader(0));
  EXPECT_TRUE(get_object_loader(1)->has_records());
  // Loading with false reads the group's records but leaves its models unread until something asks
  // for them.
  EXPECT_FALSE(get_object_loader(1)->is_model_loaded(0));

  // Names: index order, the first loader wins.
  ObjectRecord* shared = find_object_record("SHARED");
  ASSERT_NE(shared, nullptr);
  // SHARED is in both groups, at index 1 each time; loader 0 is searched first, so its handle
  // comes back.
  EXPECT_EQ(shared->handle, make_asset_handle(0, 1));
  EXPECT_EQ(find_object_record("ROAD")->handle, make_asset_handle(1, 0));
  EXPECT_EQ(find_object_record("NOTHING"), nullptr);

  AssetHandle h = 0;
  DecodedTexture* font = find_texture_handle("FONT", &h);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(h, make_asset_handle(0, 0));
  // A lookup gives the size and handle without reading the texels: the game looks textures up
  // by name in its frames, after their group is on the GPU.
  EXPECT_EQ(font->width, 2);
  EXPECT_EQ(font->handle, h);
  EXPECT_TRUE(font->texels.empty());
  EXPECT_FALSE(get_object_loader(0)->texture_loader().is_loaded(0));
  // FONT in loader 0 does not match, so the search goes on to loader 1, where ASPHALT is texture
  // 0.
  get_texture_handle(h, "ASPHALT");
  EXPECT_EQ(h, make_asset_handle(1, 0));

  // Handles resolve to the records, models and textures they name.
  EXPECT_EQ(get_object_by_handle(make_asset_handle(1, 1)), &get_object_loader(1)->object_record_at(1));
  EXPECT_EQ(get_object_radius(make_asset_handle(1, 1)), 1.0f);
  EXPECT_EQ(get_texture_descriptor(make_asset_handle(1, 1))->name, "FONT");
  // Unlike the lookup by name, access by handle delivers the texels. Each source byte becomes four
  // decoded bytes, so byte 4 starts the second texel, whose value is 20.
  DecodedTexture* t = game::texture_by_key(make_asset_handle(1, 1));
  EXPECT_EQ(t->handle, make_asset_handle(1, 1));
  EXPECT_EQ(t->texels[4], 20);
  // A model that was never read is the default slot.
  ObjectModel* unread = get_model_by_handle(make_asset_handle(1, 0));
  EXPECT_EQ(unread->handle, no_asset);
  EXPECT_TRUE(unread->parts.empty());
  // Finding a model by name reads it into its slot. The handle that gave the default slot just
  // before now resolves to this same object.
  ObjectModel& road = find_model_by_name("ROAD");
  EXPECT_EQ(road.handle, make_asset_handle(1, 0));
  EXPECT_EQ(get_model_by_handle(make_asset_handle(1, 0)), &road);

  // This lookup also reads the model, although it hands back only a handle.
  find_object_handle(h, "SHARED");
  EXPECT_EQ(h, make_asset_handle(0, 1));
  EXPECT_TRUE(get_object_loader(0)->is_model_loaded(1));
}

// Each kind of lookup reports a miss in its own way. Textures set the handle to 0, which is also
// the packed form of loader 0, index 0, while objects set it to no_asset. The handle starts at 123
// so that a lookup that left it alone would show up.
TEST_F(RegistryTest, MissingNamesGiveThePartsAnswers) {
  add_group("A", {"ONE"}, {"TX"});
  load_asset_group("A", false);
  AssetHandle h = 123;
  EXPECT_EQ(find_texture_handle("NONE", &h), nullptr);
  EXPECT_EQ(h, 0u);
  h = 123;
  get_texture_handle(h, "NONE");
  EXPECT_EQ(h, 0u);
  // The second argument picks the answer to a miss: 0 returns null, 1 returns null and logs a
  // warning, 2 throws.
  EXPECT_EQ(find_texture("NONE", 0), nullptr);
  test::expect_runtime_error([] { find_texture("NONE", 2); },
                             "Unable to find texture \"NONE\" in any loaded texture loader");
  find_object_handle(h, "NONE");
  EXPECT_EQ(h, no_asset);
  // An empty name looks for the placeholder, which this group does not have.
  find_object_handle(h, "");
  EXPECT_EQ(h, no_asset);
  test::expect_runtime_error([] { find_model_by_name("NONE"); },
                             "Unable to find object \"NONE\" in any loaded object loader");

  test::LogCapture log("%l %v");
  // The same miss is looked up twice because the warning is expected each time, not just for the
  // first miss of a name.
  EXPECT_EQ(find_texture("NONE", 1), nullptr);
  EXPECT_EQ(find_texture("NONE", 1), nullptr);
  EXPECT_EQ(log.text(), "warning Was unable to find texture \"NONE\" in any loaded texture loader\n"
                        "warning Was unable to find texture \"NONE\" in any loaded texture loader\n");
}

TEST_F(RegistryTest, EmptyObjectNameFindsThePlaceholder) {
  add_group("STATIC", {"X", "AAANULLOBJ"});
  load_asset_group("STATIC", false);
  AssetHandle h = 0;
  find_object_handle(h, "");
  EXPECT_EQ(h, make_asset_handle(0, 1));
}

// Folder names are compared as plain text, so a trailing slash makes another loader. None of these
// folders is written: creating a loader reads nothing from disk, which is why its header is still
// unread.
TEST_F(RegistryTest, SameNameSameLoaderTrailingSlashAnother) {
  auto a = get_or_create_object_loader("CARS/CAR1");
  auto b = get_or_create_object_loader("CARS/CAR1");
  auto c = get_or_create_object_loader("CARS/CAR1/");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->index(), 0);
  EXPECT_EQ(c->index(), 1);
  EXPECT_FALSE(a->header_read());
}

TEST_F(RegistryTest, SceneUnloadKeepsTheResidentGroups) {
  for (const char* d : {"G0", "G1", "G2", "G3", "G4"}) add_group(d, {std::string("O") + d});
  load_asset_group("G0", false);
  load_asset_group("G1", false);
  load_asset_group("G2", false);
  // The mark is the number of loaders registered so far. G0 to G2 hold indices 0 to 2, so G3 and
  // G4, loaded later, are the ones a scene unload drops.
  EXPECT_EQ(mark_resident_asset_groups(), 3);
  load_asset_group("G3", false);
  auto kept = get_or_create_object_loader("G4");
  load_asset_group("G4", false);

  // Static because the handlers are plain function pointers: a lambda that captured a local could
  // not convert to one.
  static int calls = 0;
  const ObjectHandlerFn handlers[] = {[](AssetHandle, int, const ObjectHandlerRecord&) { ++calls; },
                                      [](AssetHandle, int, const ObjectHandlerRecord&) { calls += 10; }};
  unload_scene_asset_groups(app_, handlers, 2);
  // The object sets are not all thrown away: the renderer rewrites those of changed banks alone.
  EXPECT_EQ(app_.descriptor_reset_frames, 0);
  EXPECT_EQ(object_loader_count(), 3);
  ASSERT_EQ(object_loader_registry().object_handler_table.size(), 2u);
  // The unload also installs the next scene's handlers. Entry 1 adds 10 where entry 0 adds 1, so
  // the total shows which one ran.
  object_loader_registry().object_handler_table[1](0, 0, {});
  EXPECT_EQ(calls, 10);
  EXPECT_THROW(get_object_loader(3), std::runtime_error);
  EXPECT_EQ(find_object_record("OG3"), nullptr);
  EXPECT_NE(find_object_record("OG2"), nullptr);
  // An outside owner keeps its loader alive after the unload.
  EXPECT_EQ(kept->directory(), "G4");
  // The freed index is reused, and the folder name maps again.
  EXPECT_EQ(load_asset_group("G4", false), 3);
  // The old G4 loader is still alive through kept, so the reload must have built a new one rather
  // than found the old.
  EXPECT_NE(get_object_loader(3), kept);
  EXPECT_EQ(load_asset_group("G0", false), 0);

  // The mark outlasts the first scene unload, so the reloaded G4 goes again and three loaders
  // stay. A null table with count 0 clears the handlers.
  unload_scene_asset_groups(app_, nullptr, 0);
  EXPECT_TRUE(object_loader_registry().object_handler_table.empty());
  EXPECT_EQ(object_loader_count(), 3);

  // This drops the resident groups and the mark as well, so numbering starts over and G2, once at
  // index 2, loads at 0.
  unload_all_asset_groups(app_);
  EXPECT_EQ(object_loader_count(), 0);
  EXPECT_EQ(object_loader_registry().resident_mark, 0);
  EXPECT_EQ(app_.descriptor_reset_frames, 0);
  EXPECT_EQ(load_asset_group("G2", false), 0);
}

// No mark was set, so no group counts as resident. Names and used slots must be cleared along with
// the loaders, or later loads would meet stale entries.
TEST_F(RegistryTest, SceneUnloadWithoutMarkUnloadsEverything) {
  add_group("G0", {"A"});
  add_group("G1", {"B"});
  load_asset_group("G0", false);
  load_asset_group("G1", false);
  unload_scene_asset_groups(app_, nullptr, 0);
  EXPECT_EQ(object_loader_count(), 0);
  EXPECT_TRUE(object_loader_registry().paths.empty());
  EXPECT_FALSE(object_loader_registry().used.any());
}

// An adopted loader is built and read outside the registry under index 0, then given the first
// free slot. The five SLOT loaders take 0 to 4, so it becomes 5 and every handle already stored in
// it has to change from loader 0 to loader 5.
TEST_F(RegistryTest, AdoptedLoadersAreRenumbered) {
  for (int i = 0; i < 5; ++i) get_or_create_object_loader("SLOT" + std::to_string(i));
  add_group("BG", {"CAR", "WHEEL"}, {"PAINT", "RIM"});
  auto loader = std::make_unique<ObjectLoader>(0, "BG");
  loader->read_index();
  // Only model 1 and texture 1 are read before the adoption, so the test covers read and unread
  // slots.
  loader->get_model(1);
  loader->texture_loader().get_texture(1);
  EXPECT_EQ(register_object_loader(std::move(loader)), 5);
  auto l = get_object_loader(5);
  EXPECT_EQ(l->index(), 5);
  EXPECT_EQ(l->texture_loader().index(), 5);
  EXPECT_EQ(l->object_record_at(1).handle, make_asset_handle(5, 1));
  EXPECT_EQ(l->object_model_at(1).handle, make_asset_handle(5, 1));
  // An unread model has no handle to renumber. It must stay no_asset and not turn into loader 5,
  // index 0.
  EXPECT_EQ(l->object_model_at(0).handle, no_asset);
  EXPECT_EQ(l->texture_loader().texture_descriptor_at(0).handle, make_asset_handle(5, 0));
  EXPECT_EQ(l->texture_loader().decoded_texture_at(1).handle, make_asset_handle(5, 1));
  EXPECT_EQ(find_object_record("WHEEL")->handle, make_asset_handle(5, 1));
  EXPECT_EQ(get_or_create_object_loader("BG"), l);

  // A second adoption of the same folder keeps the first mapping.
  auto again = std::make_unique<ObjectLoader>(0, "BG");
  again->read_index();
  // The second loader gets its own slot, 6, yet the name BG still leads to 5; loader 6 can be
  // reached only by its index.
  EXPECT_EQ(register_object_loader(std::move(again)), 6);
  EXPECT_EQ(get_or_create_object_loader("BG"), l);
  EXPECT_EQ(load_asset_group("BG", false), 5);
}

TEST_F(RegistryTest, LoadAllReadsEveryModelAndTexture) {
  add_group("ALL", {"A", "B"}, {"T1", "T2"});
  EXPECT_EQ(load_asset_group("ALL", true), 0);
  auto l = get_object_loader(0);
  EXPECT_TRUE(l->is_model_loaded(0));
  EXPECT_TRUE(l->is_model_loaded(1));
  EXPECT_TRUE(l->texture_loader().is_loaded(0));
  EXPECT_TRUE(l->texture_loader().is_loaded(1));
}

// The folder is registered before it is read, so a failed load leaves an empty loader at index 0.
// Once the folder exists, loading the same name again reads into that loader and keeps the index.
TEST_F(RegistryTest, MissingGroupFailsAndStaysRegistered) {
  EXPECT_THROW(load_asset_group("MISSING", false), std::ios_base::failure);
  EXPECT_EQ(object_loader_count(), 1);
  EXPECT_FALSE(get_object_loader(0)->header_read());
  add_group("MISSING", {"NOW_HERE"});
  EXPECT_EQ(load_asset_group("MISSING", false), 0);
  EXPECT_NE(find_object_record("NOW_HERE"), nullptr);
}

TEST_F(RegistryTest, FindObjectModelRangesDifferByGame) {
  for (const char* d : {"G0", "G1", "G2", "G3"}) add_group(d, {std::string("O") + d});
  // NULLS is written here but loaded only near the end, so the placeholder search can be seen to
  // fail first and then succeed.
  add_group("NULLS", {"AAANULLOBJ"});
  for (const char* d : {"G0", "G1", "G2", "G3"}) load_asset_group(d, false);

  AssetHandle h = 0;
  for (std::uint8_t game : {1, 2}) {
    active_game = game;
    // The arguments after the name are the first loader, the last loader and the answer to a miss.
    // Here 2 to 2 searches G2 alone.
    ObjectModel* m = find_object_model(h, "OG2", 2, 2, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(h, make_asset_handle(2, 0));
    EXPECT_EQ(m->name, "OG2");
    // G1 lacks the name. With -1 as the last argument a miss gives null and no_asset, while 2
    // throws, in both games.
    EXPECT_EQ(find_object_model(h, "OG2", 1, 1, -1), nullptr);
    EXPECT_EQ(h, no_asset);
    test::expect_runtime_error([&] { find_object_model(h, "OG2", 0, 1, 2); },
                               "Unable to find object \"OG2\" in any loaded object loader");
  }

  // Older game: the range is used as given, so index 99 names a free slot.
  active_game = 1;
  test::expect_runtime_error([&] { find_object_model(h, "OG1", 99, 99, 1); },
                             "Unable to determine object loader by index 99");
  test::expect_runtime_error([&] { find_object_model(h, "OG1", 0, 0, 1); }, "TODO");

  // Newer game: first stays 99, last is clamped to 3, nothing is searched; mode 1 falls back
  // to the placeholder over every slot.
  active_game = 2;
  EXPECT_EQ(find_object_model(h, "OG1", 99, 99, -1), nullptr);
  EXPECT_EQ(h, no_asset);
  test::expect_runtime_error(
      [&] { find_object_model(h, "OG1", 99, 99, 1); },
      "After full search, unable to find object \"AAANULLOBJ\" in any loaded object loader");
  load_asset_group("NULLS", false);
  // NULLS took index 4. The named range still searches nothing, so the result comes from the
  // fallback over every slot.
  ObjectModel* m = find_object_model(h, "OG1", 99, 99, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(h, make_asset_handle(4, 0));
  EXPECT_EQ(m->name, "AAANULLOBJ");
  // Negative bounds do not leave the range empty in the newer game: OG3 is found in loader 3.
  EXPECT_EQ(find_object_model(h, "OG3", -5, -1, 2)->name, "OG3");
}

// Fills indices 0 to max_loaders - 1, then checks that all three ways of adding a loader throw.
TEST_F(RegistryTest, LoaderIndicesStopAtTheManagersBankCount) {
  for (int i = 0; i < ObjectLoaderRegistry::max_loaders; ++i)
    EXPECT_EQ(get_or_create_object_loader("D" + std::to_string(i))->index(), i);
  EXPECT_THROW(get_or_create_object_loader("ONE_TOO_MANY"), std::runtime_error);
  EXPECT_THROW(load_asset_group("ONE_TOO_MANY", false), std::runtime_error);
  EXPECT_THROW(register_object_loader(std::make_unique<ObjectLoader>(0, "ADOPTED")), std::runtime_error);
  // A refused loader must leave no trace: the count is unchanged, and the name has no path entry
  // that would point at a slot it never got.
  EXPECT_EQ(object_loader_count(), ObjectLoaderRegistry::max_loaders);
  EXPECT_EQ(object_loader_registry().paths.count("ONE_TOO_MANY"), 0u);
  // Existing folders still resolve.
  EXPECT_EQ(get_or_create_object_loader("D139")->index(), 139);
}

TEST_F(RegistryTest, HandleAccessorsRangeTestBothHalves) {
  add_group("G", {"A", "B"}, {"T"});
  load_asset_group("G", false);
  // Loader 0 is the one in use. The list takes the values on either side of it, -1 and 1, and
  // others further out, up to 1000.
  for (std::int32_t loader : {-1, 1, 139, 140, 191, 192, 1000}) {
    const AssetHandle h = make_asset_handle(loader, 0);
    test::expect_runtime_error([&] { get_object_by_handle(h); },
                               "Unable to determine object loader by index " + std::to_string(loader));
    EXPECT_THROW(get_model_by_handle(h), std::runtime_error);
    EXPECT_THROW(game::texture_by_key(h), std::runtime_error);
    EXPECT_THROW(get_texture_descriptor(h), std::runtime_error);
  }
  // The group has two objects, so 0 and 1 are valid and 2 is the first index past the end.
  for (std::int32_t index : {-1, 2, 4096, 0x7FFFFFFF}) {
    const AssetHandle h = make_asset_handle(0, index);
    EXPECT_THROW(get_object_by_handle(h), std::runtime_error) << index;
    EXPECT_THROW(get_object_radius(h), std::runtime_error) << index;
    EXPECT_THROW(get_model_by_handle(h), std::runtime_error) << index;
  }
  // Textures have their own count. With one texture, index 1 already fails here although it names
  // an object.
  for (std::int32_t index : {-1, 1, 4096}) {
    const AssetHandle h = make_asset_handle(0, index);
    EXPECT_THROW(game::texture_by_key(h), std::runtime_error) << index;
    EXPECT_THROW(get_texture_descriptor(h), std::runtime_error) << index;
  }
  EXPECT_THROW(get_object_by_handle(no_asset), std::runtime_error);
  EXPECT_NO_THROW(get_object_by_handle(make_asset_handle(0, 1)));
}

// This fixture creates no texture or model manager, so the calls have nothing to act on. The test
// passes if each one returns without failing.
TEST_F(RegistryTest, BankGlueIsSafeWithoutManagers) {
  game::reserve_texture_bank(3, 10);
  game::reserve_model_bank(3, 10);
  game::release_texture(make_asset_handle(3, 1));
  game::release_texture_bank(3);
  game::release_model_bank(3);
  ObjectModel m;
  update_gpu_model(m);
}

// A selector of 0 or more changes the one triangle with that number, and a level with fewer
// triangles stays as it is. -1 changes all of them, and -3 changes the first three: 1, 1, 1, 0 in
// the level with four triangles, both in the level with two.
TEST_F(RegistryTest, PolygonTexturesChangeByTheSelectorInEveryLevelOfDetail) {
  RomGroup g = group({}, {"TX", "FINISH"});
  test::RomObject banner = test::make_triangle_object("BANNER");
  banner.parts[0].triangles.assign(4, banner.parts[0].triangles[0]);
  banner.parts.push_back(banner.parts[0]);
  // The second level starts as a copy of the first and is cut to two triangles, so one selector
  // can be in range for one level and past the end of the other.
  banner.parts[1].triangles.resize(2);
  g.objects.push_back(banner);
  write("BANNERS", g);
  ASSERT_EQ(load_asset_group("BANNERS", true), 0);
  ObjectModel& model = *get_model_by_handle(make_asset_handle(0, 0));
  ASSERT_EQ(model.parts.size(), 2u);
  // Holds the model by reference and collects the texture numbers anew on each call, so it sees
  // the latest change.
  const auto textures = [&model](std::size_t part) {
    std::vector<int> t;
    for (const ModelTriangle& tri : model.parts[part].triangles) t.push_back(tri.texture);
    return t;
  };
  const struct {
    std::int32_t selector, texture;
    std::vector<int> near, far;
  } cases[] = {
      {0, 1, {1, 0, 0, 0}, {1, 0}},  {3, 1, {0, 0, 0, 1}, {0, 0}},   {4, 1, {0, 0, 0, 0}, {0, 0}},
      {-1, 1, {1, 1, 1, 1}, {1, 1}}, {-3, 1, {1, 1, 1, 0}, {1, 1}},  {-9, 1, {1, 1, 1, 1}, {1, 1}},
      {-1, 2, {0, 0, 0, 0}, {0, 0}}, {-1, -1, {0, 0, 0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    // Back to texture 0 before each case, so nothing carries over. The group has textures 0 and 1,
    // so the cases asking for 2 or -1 are out of range and must leave the zeros in place.
    for (ModelPart& part : model.parts)
      for (ModelTriangle& tri : part.triangles) tri.texture = 0;
    set_model_polygon_texture(make_asset_handle(0, 0), c.selector, c.texture);
    EXPECT_EQ(textures(0), c.near) << c.selector << " " << c.texture;
    EXPECT_EQ(textures(1), c.far) << c.selector << " " << c.texture;
  }
}

TEST_F(RegistryTest, CountsTransferResourcesByFlags) {
  // A type local to this test can be counted because the functions are templates that reach each
  // group through its loader member.
  struct Group {
    std::unique_ptr<ObjectLoader> loader;
  };
  add_group("A", {"A1", "A2"}, {"T1", "T2", "T3"});
  add_group("B", {"B1"}, {"T4"});
  std::vector<Group> groups;
  for (const char* d : {"A", "B"}) {
    // These loaders are never registered, and both have index 0, so the totals can come only from
    // the groups passed in.
    groups.push_back({std::make_unique<ObjectLoader>(0, d)});
    groups.back().loader->read_index();
  }
  EXPECT_EQ(total_texture_count(groups), 4);
  EXPECT_EQ(total_object_count(groups), 3);
  // Nothing is counted unless flag 8 is set. With it, flag 1 adds one for each of the 4 textures
  // and flag 2 adds two for each of the 3 objects, so both together give 4 + 6 = 10.
  EXPECT_EQ(count_transfer_resources(groups, 3), 0);
  EXPECT_EQ(count_transfer_resources(groups, 8), 0);
  EXPECT_EQ(count_transfer_resources(groups, 8 | 1), 4);
  EXPECT_EQ(count_transfer_resources(groups, 8 | 2), 6);
  EXPECT_EQ(count_transfer_resources(groups, 8 | 3), 10);
}

} // namespace
} // namespace tvl
