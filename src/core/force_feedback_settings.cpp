// Force-feedback settings of a joystick and their configuration table.
#include "core/force_feedback_settings.hpp"

#include "core/toml_value.hpp"

#include <algorithm>

namespace tvl {
namespace {

// Copies force-feedback settings from and to a configuration table. Reading overwrites only the
// fields the table supplies, so the others keep the values the caller's record already had. Gains
// go through one helper that takes the low 16 bits and clamps them to 1..100: 0 becomes 1 and 250
// becomes 100.
std::int16_t gain_percent(std::int64_t value) {
  auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return std::clamp<std::int16_t>(low, 1, 100);
}

} // namespace

ForceFeedbackSettings::ForceFeedbackSettings(bool enabled) : enabled(enabled ? 1 : 0) {}

void ForceFeedbackSettings::read_toml(ForceFeedbackSettings& settings, const TomlTable& table) {
  if (auto e = toml_bool(table, "enabled")) settings.enabled = *e ? 1 : 0;
  if (auto g = toml_integer(table, "global_gain")) settings.global_gain = gain_percent(*g);
  if (const TomlArray* levels = toml_array(table, "gain_levels")) {
    // A list with more than three levels is ignored as a whole. A shorter one sets the leading
    // levels, and an entry that is not an integer leaves its level as it was.
    if (!levels->empty() && levels->size() <= settings.gain_levels.size()) {
      for (std::size_t i = 0; i < levels->size(); ++i) {
        const TomlValue& level = (*levels)[i];
        if (level.is_integer()) settings.gain_levels[i] = gain_percent(level.as_integer());
      }
    }
  }
  if (auto r = toml_integer(table, "wheel_range")) {
    settings.wheel_range = static_cast<std::uint16_t>(*r);
  }
  // Values fresh from the file count as unchanged; write_toml does not store this flag.
  settings.changed = 0;
}

void ForceFeedbackSettings::write_toml(const ForceFeedbackSettings& settings, TomlTable& table) {
  table["enabled"] = TomlValue(settings.enabled != 0);
  table["global_gain"] = TomlValue(static_cast<std::int64_t>(settings.global_gain));
  TomlArray levels;
  for (std::int16_t level : settings.gain_levels) levels.emplace_back(static_cast<std::int64_t>(level));
  table["gain_levels"] = TomlValue(std::move(levels));
  table["wheel_range"] = TomlValue(static_cast<std::int64_t>(settings.wheel_range));
}

} // namespace tvl
