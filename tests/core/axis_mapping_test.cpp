// Axis response curves, axis tables and force-feedback tables.
#include "core/axis_mapping.hpp"
#include "core/force_feedback_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/config_error.hpp"
#include "core/toml_value.hpp"

namespace tvl {
namespace {

// Checks how raw axis values become steering and pedal responses, and how axis and force-feedback
// settings are read from and written to TOML tables. Mappings are built either directly from a
// start, end and span or from TOML text, which is parsed and then read into an output object.
// Reading is lenient: wrong kinds leave defaults and numbers are clamped. Writing an unset mapping
// or evaluating an invalid range type throws.
AxisMapping steering(float rest = 0, float end = 0, float linearity = 1) {
  return AxisMapping(AxisInput::steering, {-32768, 32767, 65535}, linearity, rest, end);
}

// With has_range false the table's start and end are ignored, and full_range picks -32768 to 32767
// or 0 to 32767 instead.
AxisMapping read_axis(const char* text, bool has_range = true, bool full_range = true) {
  AxisMapping out;
  AxisMapping::read_toml(out, parse_toml_text(text).as_table(), has_range, full_range);
  return out;
}

TEST(AxisMapping, SteeringResponse) {
  AxisMapping s = steering();
  EXPECT_EQ(s.steering_response(-32768), -1.0f);
  EXPECT_EQ(s.steering_response(0), 0.0f);
  EXPECT_EQ(s.steering_response(32767), 1.0f);
  EXPECT_NEAR(s.steering_response(16384), 0.5f, 1e-4);

  AxisMapping rest = steering(0.1f);
  // The deadzone ends at 0.1 * 32767 = 3276.7, so 3276 is still inside and 3300 just outside.
  EXPECT_EQ(rest.steering_response(3276), 0.0f);
  EXPECT_EQ(rest.steering_response(-3276), 0.0f);
  EXPECT_GT(rest.steering_response(3300), 0.0f);
  // The response begins near zero at the edge of the deadzone. Without that rescaling 3300 would
  // give about 0.1 and the wheel would jump.
  EXPECT_LT(rest.steering_response(3300), 0.01f);

  AxisMapping end = steering(0, 0.2f);
  // Full response starts at 0.8 of the travel. That is 26213.6 on the positive side and 26214.4 on
  // the negative, hence the two different raw values.
  EXPECT_EQ(end.steering_response(26214), 1.0f);
  EXPECT_EQ(end.steering_response(-26215), -1.0f);
  EXPECT_LT(end.steering_response(20000), 1.0f);

  // The sign follows raw whatever the range's direction.
  AxisMapping reversed(AxisInput::steering, {32767, -32768, 65535}, 1, 0, 0);
  EXPECT_GT(reversed.steering_response(1000), 0.0f);
  EXPECT_LT(reversed.steering_response(-1000), 0.0f);
}

TEST(AxisMapping, PedalResponse) {
  AxisMapping zero(AxisInput::accelerator, {0, 32767, 32767}, 1, 0, 0);
  EXPECT_EQ(zero.range_type, AxisRangeType::zero_to_positive);
  EXPECT_EQ(zero.is_pedal, 1);
  // A raw value before the start of the range is held at 0 rather than going negative.
  EXPECT_EQ(zero.pedal_response(-100), 0.0f);
  EXPECT_EQ(zero.pedal_response(32767), 1.0f);

  AxisMapping reversed(AxisInput::brake, {32767, -32768, 65535}, 1, 0, 0);
  EXPECT_EQ(reversed.range_type, AxisRangeType::positive_to_negative);
  EXPECT_EQ(reversed.pedal_response(32767), 0.0f);
  EXPECT_EQ(reversed.pedal_response(-32768), 1.0f);
  EXPECT_NEAR(reversed.pedal_response(0), 0.5f, 1e-6);

  AxisMapping full(AxisInput::clutch, {-32768, 32767, 65535}, 1, 0, 0);
  EXPECT_EQ(full.range_type, AxisRangeType::negative_to_positive);
  EXPECT_EQ(full.pedal_response(-32768), 0.0f);
  EXPECT_EQ(full.pedal_response(32767), 1.0f);

  // Pedals use the reciprocal exponent: half travel with linearity 2 gives sqrt(0.5).
  AxisMapping curved(AxisInput::accelerator, {0, 32767, 32767}, 2, 0, 0);
  EXPECT_NEAR(curved.pedal_response(16384), std::sqrt(0.5f), 1e-3);

  AxisMapping broken = zero;
  // The stored range type selects the formula, so changing this field alone, with start and end
  // still valid, is enough to make the response throw.
  broken.range_type = static_cast<AxisRangeType>(7);
  EXPECT_THROW(broken.pedal_response(5), std::invalid_argument);
}

TEST(AxisMapping, RangesWithoutTravelFallBackToTheFullRange) {
  // A joystick axis table without "start"/"end", and one running negative to negative.
  for (AxisMapping m :
       {read_axis("input = 'accelerator'\n"), read_axis("input = 'steering'\nstart = -100\nend = -50\n"),
        read_axis("input = 'brake'\nstart = 0\nend = 0\n")}) {
    // All three tables end in the same full range. The one from -100 to -50 is replaced too,
    // although its ends differ.
    EXPECT_EQ(m.start, -32768);
    EXPECT_EQ(m.end, 32767);
    EXPECT_EQ(m.span, 65535u);
    EXPECT_EQ(m.range_type, AxisRangeType::negative_to_positive);
    EXPECT_TRUE(std::isfinite(m.pedal_response(1000)));
    EXPECT_TRUE(std::isfinite(m.steering_response(-1000)));
  }
  // Ends of zero in a range that still has travel never divide by zero.
  AxisMapping half(AxisInput::brake, {5, 0, 5}, 1, 0, 0);
  EXPECT_EQ(half.range_type, AxisRangeType::positive_to_negative);
  EXPECT_TRUE(std::isfinite(half.pedal_response(-7)));
  EXPECT_TRUE(std::isfinite(half.steering_response(7)));
  // The unset binding has defined fields.
  AxisMapping unset(AxisInput::none, {-32768, 32767, 65535}, 1, 0, 0);
  EXPECT_EQ(unset.is_pedal, 0);
}

TEST(AxisMapping, ReadsAxisTables) {
  AxisMapping m = read_axis("input = 'wheel'\nstart = 40000\nend = 5\nlinearity = 10\n"
                            "deadzones = { rest = 1638, end = 0.5 }\n");
  EXPECT_EQ(m.input, AxisInput::steering);
  EXPECT_EQ(m.is_pedal, 0);
  // Read as a signed 16-bit value, 40000 wraps to -25536. The span is then 25536 + 5 = 25541.
  EXPECT_EQ(m.start, 40000 - 65536);
  EXPECT_EQ(m.end, 5);
  EXPECT_EQ(m.span, static_cast<std::uint32_t>(65536 - 40000 + 5));
  // Linearity is limited to 0.2 up to 5: 10 becomes 5, and 0.1 below becomes 0.2.
  EXPECT_EQ(m.linearity, 5.0f);
  // A deadzone above 1 counts as raw axis units, so 1638 / 32767 is about 0.05. Values up to 1 are
  // fractions, which is why rest = 1 below means the whole travel.
  EXPECT_NEAR(m.rest_deadzone, 1638.0f / 32767.0f, 1e-6);
  EXPECT_EQ(m.end_deadzone, 0.5f);

  EXPECT_EQ(read_axis("input = 'brake'\nlinearity = 0.1\n").linearity, 0.2f);
  EXPECT_EQ(read_axis("input = 'brake'\nlinearity = 'x'\n").linearity, 1.0f);
  EXPECT_EQ(read_axis("input = 'brake'\ndeadzones = { rest = 1, end = -5 }\n").rest_deadzone, 1.0f);
  EXPECT_EQ(read_axis("input = 'brake'\ndeadzones = { rest = 1, end = -5 }\n").end_deadzone, 0.0f);
  EXPECT_EQ(read_axis("input = 'brake'\ndeadzones = { rest = -1.0 }\n").rest_deadzone, 0.0f);

  // Unset bindings: no input, an unknown input, an input of another type.
  for (const char* text : {"linearity = 2\n", "input = 'Steering'\n", "input = 3\n"}) {
    EXPECT_EQ(read_axis(text), AxisMapping{}) << text;
  }

  // Gamepad axes carry no range: triggers 0..32767, sticks the full range.
  AxisMapping trigger = read_axis("input = 'brake'\nstart = 5\nend = 6\n", false, false);
  EXPECT_EQ(trigger.start, 0);
  EXPECT_EQ(trigger.end, 32767);
  EXPECT_EQ(trigger.range_type, AxisRangeType::zero_to_positive);
  AxisMapping stick = read_axis("input = 'steering'\n", false, true);
  EXPECT_EQ(stick.start, -32768);
}

TEST(AxisMapping, WriteAndReadBack) {
  AxisMapping m(AxisInput::clutch, {32767, -32768, 65535}, 1.5f, 0.125f, 0.25f);
  TomlValue v;
  AxisMapping::write_toml(v, m, true);
  AxisMapping back;
  AxisMapping::read_toml(back, v.as_table(), true, true);
  EXPECT_EQ(back, m);

  AxisMapping::write_toml(v, m, false);
  // The value still held the table from the first write, so writing has to leave no old range
  // behind.
  EXPECT_FALSE(v.as_table().contains("start"));
  EXPECT_THROW(AxisMapping::write_toml(v, AxisMapping{}, true), config_parse_error);
}

TEST(AxisMapping, Names) {
  // "wheel" is accepted when reading, but the name written back is "steering".
  EXPECT_EQ(parse_axis_input("wheel"), AxisInput::steering);
  EXPECT_EQ(parse_axis_input("Brake"), AxisInput::none);
  EXPECT_EQ(axis_input_key_name(AxisInput::steering), "steering");
  EXPECT_EQ(axis_input_display_name(static_cast<AxisInput>(4)), "Invalid");
  EXPECT_EQ(axis_range_type_name(AxisRangeType::zero_to_positive), "Zero to Positive");
  EXPECT_EQ(axis_range_type_name(static_cast<AxisRangeType>(3)), "Unknown");
  EXPECT_EQ(default_axis_range(AxisRangeType::positive_to_negative).start, 32767);
  EXPECT_EQ(axis_span(-32768, 32767), 65535u);
}

TEST(ForceFeedbackSettings, ReadClampsAndIgnoresWrongKinds) {
  ForceFeedbackSettings s(false);
  // Set beforehand to show that reading clears it.
  s.changed = 1;
  ForceFeedbackSettings::read_toml(
      s, parse_toml_text("enabled = true\nglobal_gain = 0\ngain_levels = [10, 0, 500]\nwheel_range = 900\n")
             .as_table());
  EXPECT_EQ(s.enabled, 1);
  EXPECT_EQ(s.global_gain, 1);
  // Gains are held between 1 and 100, so 0 becomes 1 and 500 becomes 100.
  EXPECT_EQ(s.gain_levels, (std::array<std::int16_t, 3>{10, 1, 100}));
  EXPECT_EQ(s.wheel_range, 900);
  EXPECT_EQ(s.changed, 0);

  ForceFeedbackSettings t(true);
  ForceFeedbackSettings::read_toml(
      t, parse_toml_text("enabled = 1\nglobal_gain = 'x'\ngain_levels = [1, 2, 3, 4]\n").as_table());
  // The integer 1 is not taken as a boolean, and an array with more than three levels is ignored
  // as a whole.
  EXPECT_EQ(t, ForceFeedbackSettings(true));
  ForceFeedbackSettings::read_toml(t, parse_toml_text("gain_levels = [50, 'x']\n").as_table());
  // A shorter array is accepted and applied by element: 50 is taken, 'x' leaves 80 in place, and
  // the absent third keeps 100.
  EXPECT_EQ(t.gain_levels, (std::array<std::int16_t, 3>{50, 80, 100}));
}

TEST(ForceFeedbackSettings, WriteKeepsOtherKeysAndReadsBack) {
  ForceFeedbackSettings s(true);
  s.global_gain = 70;
  s.gain_levels = {20, 40, 90};
  s.wheel_range = 540;
  // The table already has an unrelated key, which must stay, and an old gain, which must be
  // replaced.
  TomlTable table = parse_toml_text("custom = 'kept'\nglobal_gain = 5\n").as_table();
  ForceFeedbackSettings::write_toml(s, table);
  EXPECT_EQ(table.at("custom").as_string().str, "kept");
  // Starts from the opposite flag, so equality has to come from the values in the table.
  ForceFeedbackSettings back(false);
  ForceFeedbackSettings::read_toml(back, table);
  EXPECT_EQ(back, s);
}

} // namespace
} // namespace tvl
