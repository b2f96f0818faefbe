// Analog axis bindings: calibrated ranges, response curves and their configuration tables.
#include "core/axis_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/config_error.hpp"
#include "core/toml_value.hpp"

namespace tvl {
namespace {

// Limits of 0.2 and 5 keep both response exponents finite: steering_response uses linearity as it
// is and pedal_response uses 1 / linearity, which then stays within 0.2 to 5 as well.
float clamp_linearity(float linearity) {
  // NaN is caught first because std::clamp would hand it back unchanged; 1 selects the
  // straight-line branch in both responses.
  if (std::isnan(linearity)) return 1.0f;
  return std::clamp(linearity, 0.2f, 5.0f);
}

float clamp_unit(float value) {
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

// The result is 32 bits wide because the magnitude of -32768 is 32768, one more than a signed
// 16-bit value can hold.
std::uint32_t magnitude16(std::int16_t v) {
  return v < 0 ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(v)) : static_cast<std::uint32_t>(v);
}

// A hand-edited range can make a divisor zero; such a raw value counts as the rest position.
float ratio(std::int32_t raw, float divisor) {
  if (divisor == 0.0f) return 0.0f;
  return static_cast<float>(raw) / divisor;
}

// Deadzone amounts: a float as it is; an integer above 1 is a raw axis amount out of 32767.
float read_deadzone(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  // A missing key means no dead zone, as does a value that is neither a float nor an integer.
  if (v == nullptr) return 0.0f;
  float amount = 0.0f;
  if (v->is_floating()) {
    amount = static_cast<float>(v->as_floating());
  } else if (v->is_integer()) {
    // The low 32 bits count. Integers 0 and 1 stay fractions, so 1 means the whole travel, while
    // 3277 becomes 3277 / 32767, about 0.1. A negative such as -1 is large as an unsigned number,
    // so it is divided too, and clamp_unit then raises it to 0.
    auto low = static_cast<std::uint32_t>(v->as_integer());
    amount = static_cast<float>(static_cast<std::int32_t>(low));
    if (low > 1) amount /= 32767.0f;
  }
  return clamp_unit(amount);
}

} // namespace

std::string_view axis_input_key_name(AxisInput input) {
  switch (input) {
    case AxisInput::accelerator: return "accelerator";
    case AxisInput::brake: return "brake";
    case AxisInput::clutch: return "clutch";
    case AxisInput::steering: return "steering";
    default: break;
  }
  throw config_parse_error("Invalid configuration value provided");
}

AxisInput parse_axis_input(std::string_view text) {
  if (text == "accelerator") return AxisInput::accelerator;
  if (text == "brake") return AxisInput::brake;
  if (text == "clutch") return AxisInput::clutch;
  if (text == "steering" || text == "wheel") return AxisInput::steering;
  return AxisInput::none;
}

std::string_view axis_input_display_name(AxisInput input) {
  switch (input) {
    case AxisInput::accelerator: return "Accelerator";
    case AxisInput::brake: return "Brake";
    case AxisInput::clutch: return "Clutch";
    case AxisInput::steering: return "Steering";
    default: return "Invalid";
  }
}

std::string_view axis_range_type_name(AxisRangeType type) {
  switch (type) {
    case AxisRangeType::negative_to_positive: return "Negative to Positive";
    case AxisRangeType::positive_to_negative: return "Positive to Negative";
    case AxisRangeType::zero_to_positive: return "Zero to Positive";
  }
  return "Unknown";
}

AxisRange default_axis_range(AxisRangeType type) {
  switch (type) {
    case AxisRangeType::positive_to_negative: return {32767, -32768, 65535};
    case AxisRangeType::zero_to_positive: return {0, 32767, 32767};
    default: return {-32768, 32767, 65535};
  }
}

// Adds the distances of both ends from zero, so their order does not matter: -32768 and 32767 give
// 65535 either way round.
std::uint32_t axis_span(std::int16_t start, std::int16_t end) {
  return magnitude16(start) + magnitude16(end);
}

// Only linearity is limited here; the dead zones are stored as given, and read_toml has already
// brought its own into 0 to 1. The range type is derived after the fallback, from the ends that
// are finally kept.
AxisMapping::AxisMapping(AxisInput input, AxisRange range, float linearity, float rest_deadzone,
                         float end_deadzone)
    : input(input),
      start(range.start),
      end(range.end),
      span(range.span),
      rest_deadzone(rest_deadzone),
      end_deadzone(end_deadzone),
      linearity(clamp_linearity(linearity)) {
  // A range with no travel (a table without "start"/"end") or one running from negative to
  // negative has no direction to derive; it takes the full default range instead.
  if (span == 0 || (start < 0 && end <= 0)) {
    AxisRange full = default_axis_range(AxisRangeType::negative_to_positive);
    start = full.start;
    end = full.end;
    span = full.span;
  }
  // The signs of the ends decide the type: 500 to 32767 counts as zero to positive, while 32767 to
  // -32768 fails both tests and ends up as positive to negative.
  if (start >= 0 && end > 0) {
    range_type = AxisRangeType::zero_to_positive;
  } else if (start < 0 && end > 0) {
    range_type = AxisRangeType::negative_to_positive;
  } else {
    range_type = AxisRangeType::positive_to_negative;
  }
  is_pedal =
      (input == AxisInput::accelerator || input == AxisInput::brake || input == AxisInput::clutch) ? 1 : 0;
}

// Scales raw by the end on its own side of zero, works on the magnitude and puts the sign back
// last. With the full range, linearity 2 and both dead zones 0.1, raw 16384 gives d = 0.5 and e =
// 0.9, so the result is 0.4² / 0.8² = 0.25; raw -16384 gives about -0.25.
float AxisMapping::steering_response(std::int32_t raw) const {
  const float divisor = static_cast<float>(raw >= 0 ? end : start);
  const float d = std::fabs(ratio(raw, divisor));
  // These two tests must come before the division. Past them rest_deadzone < d < e holds, so the
  // divisor is above zero. Dead zones that overlap, such as 0.6 and 0.6, leave no curve: the
  // output jumps from 0 to full once d passes 0.6.
  if (rest_deadzone >= d) return 0.0f;
  const float e = 1.0f - end_deadzone;
  if (d >= e) return raw >= 0 ? 1.0f : -1.0f;
  float f;
  if (linearity == 1.0f) {
    f = (d - rest_deadzone) / (e - rest_deadzone);
  } else {
    f = std::pow(d - rest_deadzone, linearity) / std::pow(e - rest_deadzone, linearity);
  }
  return raw < 0 ? -f : f;
}

// A one-sided range maps straight to 0..1. In a two-sided range each half is scaled to -1..1 by
// its own end and then shifted, so for 32767 to -32768 raw 32767 gives 0, raw 0 gives 0.5 and raw
// -32768 gives 1.
float AxisMapping::pedal_response(std::int32_t raw) const {
  float divisor;
  switch (range_type) {
    case AxisRangeType::zero_to_positive: divisor = static_cast<float>(end); break;
    case AxisRangeType::positive_to_negative:
      divisor = raw <= 0 ? static_cast<float>(end) : -static_cast<float>(start);
      break;
    case AxisRangeType::negative_to_positive:
      divisor = raw < 0 ? -static_cast<float>(start) : static_cast<float>(end);
      break;
    default: throw std::invalid_argument("type");
  }
  float x = ratio(raw, divisor);
  if (range_type != AxisRangeType::zero_to_positive) {
    x = static_cast<float>((static_cast<double>(x) + 1.0) * 0.5);
  }
  if (rest_deadzone >= x) return 0.0f;
  const float e = 1.0f - end_deadzone;
  if (x >= e) return 1.0f;
  if (linearity == 1.0f) return (x - rest_deadzone) / (e - rest_deadzone);
  // Pedals use the inverse exponent of steering: with linearity 2 and no dead zones, x = 0.5 gives
  // about 0.71 here, where steering would give 0.25.
  const float p = 1.0f / linearity;
  return std::pow(x - rest_deadzone, p) / std::pow(e - rest_deadzone, p);
}

void AxisMapping::read_toml(AxisMapping& out, const TomlTable& table, bool has_range,
                            bool full_range_default) {
  const std::string* input_name = toml_string(table, "input");
  AxisInput input = input_name != nullptr ? parse_axis_input(*input_name) : AxisInput::none;
  if (input == AxisInput::none) {
    out = AxisMapping{};
    return;
  }

  // The range starts with span 0. If has_range is set but "start" or "end" is missing, it stays
  // so, and the constructor puts in the full range.
  AxisRange range;
  if (has_range) {
    auto s = toml_integer(table, "start");
    auto e = toml_integer(table, "end");
    if (s && e) {
      // The casts keep the low 16 bits rather than limiting the value, so 40000 reads as -25536.
      range.start = static_cast<std::int16_t>(static_cast<std::uint16_t>(*s));
      range.end = static_cast<std::int16_t>(static_cast<std::uint16_t>(*e));
      range.span = axis_span(range.start, range.end);
    }
  } else {
    range = default_axis_range(full_range_default ? AxisRangeType::negative_to_positive
                                                  : AxisRangeType::zero_to_positive);
  }

  float linearity = 1.0f;
  if (toml_find(table, "linearity") != nullptr) {
    auto l = toml_number(table, "linearity");
    linearity = l ? static_cast<float>(*l) : 1.0f;
  }

  float rest = 0.0f;
  float end = 0.0f;
  if (const TomlTable* dz = toml_table(table, "deadzones")) {
    rest = read_deadzone(*dz, "rest");
    end = read_deadzone(*dz, "end");
  }
  out = AxisMapping(input, range, linearity, rest, end);
}

void AxisMapping::write_toml(TomlValue& out, const AxisMapping& mapping, bool with_range) {
  TomlTable table;
  // An unset binding throws here, before out is assigned, so out keeps its earlier value.
  table["input"] = TomlValue(std::string(axis_input_key_name(mapping.input)));
  if (with_range) {
    table["start"] = TomlValue(static_cast<std::int64_t>(mapping.start));
    table["end"] = TomlValue(static_cast<std::int64_t>(mapping.end));
  }
  table["linearity"] = TomlValue(static_cast<double>(mapping.linearity));
  TomlTable deadzones;
  // Dead zones are stored as floating values, which read_deadzone takes unscaled. Span and range
  // type are not stored, since the constructor derives them again.
  deadzones["rest"] = TomlValue(static_cast<double>(mapping.rest_deadzone));
  deadzones["end"] = TomlValue(static_cast<double>(mapping.end_deadzone));
  table["deadzones"] = TomlValue(std::move(deadzones));
  out = TomlValue(std::move(table));
}

} // namespace tvl
