// The newer game's "Cheats" page: a cheat's code typed here unlocks it at once (as the race
// keypad does), and unlocked cheats are switched on and off under the working-copy rule.
#pragma once

#include "core/cheat_registry.hpp"
#include "settings/settings_page.hpp"

#include <array>

namespace tvl::neov {

// The code field's filter: a typed character as it is stored, or 0 when it is dropped.
char filter_code_char(char c);
// A cheat's tooltip text.
std::string_view cheat_description(std::size_t row);

class CheatsPage final : public SettingsPage {
public:
  CheatsPage(UiContext* ctx, Config* config);
  ~CheatsPage() override;

  void load() override;
  void draw() override;
  void commit() override;
  void revert() override;
  void update_dirty() override;

  // Unlocks the cheat whose code (all digits) or name the field holds.
  void submit_code();
  void unlock(std::int32_t code);
  void set_cheat_enabled(std::int32_t code, bool car_modifier, bool enable);
  bool all_unlocked() const { return unlocked.size() >= cheat_count; }

  CheatCodeSet unlocked;
  CheatCodeSet enabled;
  std::array<char, 11> code_text{};

private:
  void copy_from_config();
  void draw_cheat_table(bool car_modifiers);
  void draw_cheat_rows(bool car_modifiers);
};

} // namespace tvl::neov
