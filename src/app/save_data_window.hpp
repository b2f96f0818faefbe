// The Save Data window: the profiles imported from an arcade drive in a sortable table, each
// with a Keep box that marks it in the newer game's save-data store.
#pragma once

#include "ui/ui_window.hpp"
#include "neov/player_profile.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tvl {

namespace neov {
class SaveDataStore;
}

// One sort key: a column's sort id (0 name, 1 PIN, 2 last used, 3 mileage, 4 races) and whether
// it sorts descending.
struct SaveDataSortKey {
  int column = 2;
  bool descending = true;
};

class SaveDataWindow final : public UiWindow {
public:
  SaveDataWindow(UiContext* ctx, neov::SaveDataStore* store);

  void draw(bool* open) override;

  // Orders the profiles by the keys in priority order; later keys break ties of earlier ones.
  static void sort_profiles(std::vector<neov::PlayerProfile>& profiles,
                            const std::vector<SaveDataSortKey>& keys);
  // The PIN as shown: all but its last two digits hidden.
  static std::string masked_pin(std::string_view phone);

  neov::SaveDataStore* store;
  // The store's profiles when the window was built, in display order.
  std::vector<neov::PlayerProfile> profiles;

private:
  void draw_profile_area(float scale);
  void draw_action_row();
};

} // namespace tvl
