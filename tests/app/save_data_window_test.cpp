// The Save Data window's rules without a GPU: sorting by the chosen columns, the masked PIN,
// and the window taking the store's profiles when the UI layer builds it.
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "app/save_data_window.hpp"
#include "app/ui_layer.hpp"
#include "neov/save_data_store.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tvl {
namespace {

neov::PlayerProfile profile(const char* name, const char* phone, std::uint32_t last_used,
                            std::int32_t mileage, std::uint32_t races) {
  neov::PlayerProfile p{};
  std::strncpy(p.name.data(), name, 12);
  std::strncpy(p.phone.data(), phone, 10);
  p.last_used = last_used;
  p.mileage = mileage;
  p.races = races;
  p.update_checksum();
  return p;
}

std::string names(const std::vector<neov::PlayerProfile>& list) {
  std::string out;
  for (const auto& p : list) out += std::string(p.name_text()) + " ";
  return out;
}

TEST(SaveDataWindow, SortingAndTheMaskedPin) {
  std::vector<neov::PlayerProfile> list = {
      profile("CAT", "3000", 500, 10, 1), profile("ANN", "1000", 900, 10, 3),
      profile("BOB", "2000", 700, -5, 3), profile("ABE", "9000", 500, 99, 2)};
  struct Case {
    std::vector<SaveDataSortKey> keys;
    const char* order;
  };
  const Case cases[] = {
      {{{2, true}}, "ANN BOB CAT ABE "},             // the first display: most recently used first
      {{{0, false}}, "ABE ANN BOB CAT "},            // name ascending
      {{{0, true}}, "CAT BOB ANN ABE "},             // and descending
      {{{1, false}}, "ANN BOB CAT ABE "},            // on the real PIN, not the masked one
      {{{3, false}}, "BOB ANN CAT ABE "},            // signed mileage; ties keep their order
      {{{4, true}, {0, false}}, "ANN BOB ABE CAT "}, // later columns break ties
      {{{2, false}, {3, true}}, "ABE CAT BOB ANN "},
  };
  for (const Case& c : cases) {
    SaveDataWindow::sort_profiles(list, c.keys);
    EXPECT_EQ(names(list), c.order);
  }
  EXPECT_EQ(SaveDataWindow::masked_pin("5551234567"), "********67");
  EXPECT_EQ(SaveDataWindow::masked_pin("12"), "12");
  EXPECT_EQ(SaveDataWindow::masked_pin(""), "");
}

TEST(SaveDataWindow, BuiltFromTheLayersStoreAndDrawnWithoutAProfile) {
  test::TempDir dir;
  Config config(dir / "tarnvale.toml", true);
  SaveDataFolder folder(config);
  UiLayer layer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &config, nullptr, &folder,
                nullptr, nullptr);
  bool running = true;
  std::uint8_t requested = 0;
  auto frame = [&] {
    layer.begin_frame();
    layer.process_actions(running, requested);
    layer.render(nullptr);
    layer.end_frame();
  };
  // No import: an empty table.
  layer.open_window(SaveData);
  frame();
  auto* window = dynamic_cast<SaveDataWindow*>(layer.slot(SaveData).window.get());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->profiles.empty());
  layer.close_window(SaveData);
  frame();

  // Marks go straight into the store, so they outlive the window.
  neov::SaveDataStore* store = layer.ensure_save_data();
  store->players.records = {profile("ANN", "1000", 900, 10, 3), profile("BOB", "2000", 700, 5, 3)};
  for (std::int32_t i = 0; i < 2; ++i) store->players.phone_index.emplace(store->players.records[i].phone, i);
  store->players.keep.assign(2, false);
  store->players.set_keep_all(true);
  layer.open_window(SaveData);
  frame();
  frame();
  window = dynamic_cast<SaveDataWindow*>(layer.slot(SaveData).window.get());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->profiles.size(), 2u);
  store->players.set_kept(window->profiles[1].phone, false);
  layer.close_window(SaveData);
  frame();
  layer.open_window(SaveData);
  frame();
  EXPECT_EQ(store->players.kept_count, 1);
  EXPECT_FALSE(store->players.is_kept(neov::make_phone_key("2000")));
}

} // namespace
} // namespace tvl
