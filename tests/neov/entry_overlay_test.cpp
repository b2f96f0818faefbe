// The entry overlay's drawing as quads: the fade-in, the seconds' digits and their pulse, the
// wheel's pieces and pointer, the linked cabinets' markers, the option icons, the button lamps,
// the masked phone number, the place marquee and the prompt animations.
#include "game/cabinet_lamps.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_panels.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/select_prompts.hpp"
#include "neov/select_wheel.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tvl::neov {
namespace {

// Records each quad in the order it is pushed, so the tests can check what was drawn, how many
// pieces it took and what lies on top of what.
class QuadList : public ScreenQuadSink {
public:
  // Nothing fills the list, so whatever draws into this sink finds no fonts in it.
  const std::vector<BitmapFont>& fonts() const override { return fonts_; }
  void push_quad(const ScreenQuad& quad) override { quads.push_back(quad); }
  std::size_t count_of(std::size_t texture) const {
    return static_cast<std::size_t>(std::count_if(
        quads.begin(), quads.end(), [&](const ScreenQuad& q) { return q.texture == handle_of(texture); }));
  }
  // The fixture stores these same handles in front_end_textures, so a recorded quad's texture
  // leads straight back to its fe:: index.
  static AssetHandle handle_of(std::size_t texture) {
    return make_asset_handle(7, static_cast<std::uint32_t>(texture));
  }

  std::vector<ScreenQuad> quads;

private:
  std::vector<BitmapFont> fonts_;
};

// Averages the four corners and measures the angle about the point (320, 240). With x passed first
// to atan2, 0 points along +y and -pi/2 along -x: a centre at (220, 240) gives atan2(-100, 0) =
// -pi/2, where the wheel's angles begin.
float centre_angle(const ScreenQuad& q) {
  float x = 0.0f, y = 0.0f;
  for (const ScreenVertex& v : q.vertices) {
    x += v.x / 4.0f;
    y += v.y / 4.0f;
  }
  return std::atan2(x - 320.0f, y - 240.0f);
}

// Puts the globals that the drawing functions read into a state where the overlay appears: track
// select, an active front end and the track phase. The tests then change only what they are about.
class EntryOverlay : public ::testing::Test {
protected:
  void SetUp() override {
    for (std::size_t i = 0; i < front_end_textures.size(); ++i)
      front_end_textures[i] = QuadList::handle_of(i);
    game::millisecond_clock = 100000;
    game::game_mode = mode_track_select;
    front_end_active = 1;
    entry_phase = phase_track;
    // Zero means that no appearance is under way, so the first draw starts the fade at the current
    // clock.
    overlay_start_time = 0;
    for (LinkSlot& slot : link_slots) slot = LinkSlot{};
    link_slots[0].state[link_state_track] = 0xFF;
    select_prompt_state = {};
    options_panel_shown = 0;
  }
  // These globals outlive the test, so the textures, mode and link slots are put back for
  // whichever test runs next.
  void TearDown() override {
    front_end_textures.fill(0);
    front_end_active = 0;
    game::game_mode = mode_attract;
    for (LinkSlot& slot : link_slots) slot = LinkSlot{};
  }
  void at(std::int64_t ms) { game::millisecond_clock = ms; }
  static std::uint32_t alpha(const ScreenQuad& q) { return q.vertices[0].color >> 24; }
};

TEST_F(EntryOverlay, EveryAppearanceFadesInFromBlackOverItsFirst50Ms) {
  const struct {
    std::int64_t after;
    // The fade's alpha is 255 less 255 x after / 50, cut to a whole number: 25 ms gives 127 and 49
    // ms gives 5. -1 stands for no fade quad at all.
    int alpha;
  } cases[] = {{0, 255}, {25, 127}, {49, 5}, {50, -1}, {400, -1}};
  // The rows share one appearance and must stay in rising order: the draw at 0 ms sets the start
  // that the later rows are measured from.
  for (const auto& c : cases) {
    at(100000 + c.after);
    QuadList list;
    draw_entry_overlay(list, {});
    ASSERT_FALSE(list.quads.empty());
    // The fade has to be the last quad to cover everything else, so only that one is tested, by
    // its plain texture and its full 640 width.
    const ScreenQuad& last = list.quads.back();
    const bool fade =
        last.texture == plain_texture && last.vertices[0].x == 0.0f && last.vertices[2].x == 640.0f;
    EXPECT_EQ(fade ? static_cast<int>(alpha(last)) : -1, c.alpha) << c.after;
  }
  // Not drawn: the next appearance starts its fade again.
  game::game_mode = mode_race;
  QuadList none;
  draw_entry_overlay(none, {});
  EXPECT_EQ(overlay_start_time, 0);
  EXPECT_EQ(front_end_active, 0);
}

TEST_F(EntryOverlay, PhaseFiveOrAnInactiveFrontEndDrawsNothing) {
  // Either condition alone is enough to stop the drawing; the last row has both.
  for (const auto& [phase, active] :
       {std::pair{phase_none, 1}, std::pair{phase_track, 0}, std::pair{phase_none, 0}}) {
    entry_phase = phase;
    front_end_active = static_cast<std::uint8_t>(active);
    QuadList list;
    draw_entry_overlay(list, {});
    EXPECT_TRUE(list.quads.empty()) << phase << " " << active;
  }
}

TEST_F(EntryOverlay, SecondsShowTwoDigitsClampedTo99AndPulseOverTheLastFive) {
  const struct {
    std::int32_t remaining;
    std::size_t tens, units;
    // Milliseconds are cut to whole seconds before the digits are chosen: 42500 shows 42, and 900
    // shows 00. The pulse goes by the same whole seconds, so 900 ms no longer pulses while 1200
    // ms, shown as 01, does.
    bool lit;
  } cases[] = {{150000, 9, 9, false}, {42500, 4, 2, false}, {5400, 0, 5, true},
               {1200, 0, 1, true},    {900, 0, 0, false},   {-3000, 0, 0, false}};
  for (const auto& c : cases) {
    game::set_countdown_remaining(c.remaining);
    QuadList list;
    draw_countdown_digits(list);
    ASSERT_GE(list.quads.size(), 2u) << c.remaining;
    EXPECT_EQ(list.quads[0].texture, QuadList::handle_of(fe::t_digit + c.tens)) << c.remaining;
    EXPECT_EQ(list.quads[1].texture, QuadList::handle_of(fe::t_digit + c.units)) << c.remaining;
    // The pulse draws a second quad over each digit, which makes four in place of two.
    EXPECT_EQ(list.quads.size(), c.lit ? 4u : 2u) << c.remaining;
  }
  // The pulse is a triangle that peaks at 500 ms: 250 x 255 / 500 = 127.5 is cut to 127 on the way
  // up, and 750 mirrors it. A negative time gives 0.
  EXPECT_EQ(pulse_alpha(0), 0);
  EXPECT_EQ(pulse_alpha(250), 127);
  EXPECT_EQ(pulse_alpha(500), 255);
  EXPECT_EQ(pulse_alpha(750), 127);
  EXPECT_EQ(pulse_alpha(-250), 0);
}

TEST_F(EntryOverlay, NarrowSegmentsAreTwoCapsAndWideOnesAddTwoMiddlePieces) {
  constexpr float pi = std::numbers::pi_v<float>;
  const AssetHandle frame = QuadList::handle_of(fe::frame);
  QuadList narrow;
  draw_wheel_segment(narrow, frame, -pi / 2.0f, -pi / 2.0f + pi / 4.0f);
  EXPECT_EQ(narrow.quads.size(), 16u);
  QuadList wide;
  draw_wheel_segment(wide, frame, -pi / 2.0f, 0.0f);
  // The middle pieces are pushed before the caps, so quads 0 to 15 are the middle and the caps
  // start at 16. The count must hold before the indexing below.
  ASSERT_EQ(wide.quads.size(), 32u);
  // The middle pieces take the texture's right half.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_GE(wide.quads[i].vertices[0].u, 127.25f) << i;
  EXPECT_LE(wide.quads[16].vertices[0].u, 127.25f);
}

TEST_F(EntryOverlay, ThePointerFollowsTheWheelPositionAndNeedsTwoChoices) {
  select_wheel.choice_count = 1;
  QuadList one;
  draw_wheel_pointer(one, {});
  EXPECT_TRUE(one.quads.empty());
  select_wheel.choice_count = 4;
  select_wheel.position = 1.25f;
  select_wheel.index = 1;
  QuadList four;
  draw_wheel_pointer(four, {.held = 0, .accelerator = 0.5f});
  ASSERT_EQ(four.quads.size(), 2u);
  // Four choices share a half turn, pi/4 each, starting at -pi/2. Position 1.25 gives about
  // -0.589, while the whole index 1 would give -0.785, so this shows that the pointer uses the
  // fractional position.
  const float expected = 1.25f * std::numbers::pi_v<float> / 4.0f - std::numbers::pi_v<float> / 2.0f;
  EXPECT_NEAR(centre_angle(four.quads[0]), expected, 1e-3f);
  // Half pedal gives 0.5 x 255 = 127.5, cut to 127.
  EXPECT_EQ(alpha(four.quads[1]), 127u) << "the accelerator lights the pointer";
}

TEST_F(EntryOverlay, OtherCabinetsOnOneTrackFanOutAroundItsMarker) {
  // The state is a plain byte array, so 16-bit fields are copied in with memcpy, which needs no
  // alignment.
  const auto set_u16 = [](std::size_t slot, std::size_t offset, std::uint16_t v) {
    std::memcpy(link_slots[slot].state.data() + offset, &v, sizeof v);
  };
  for (std::size_t slot = 1; slot <= 3; ++slot) {
    link_slots[slot].time_to_live = 100;
    set_u16(slot, link_state_game_mode, mode_track_select);
    link_slots[slot].state[link_state_track] = 2;
  }
  // A cabinet racing alone shows no marker.
  link_slots[4].time_to_live = 100;
  set_u16(4, link_state_game_mode, mode_track_select);
  set_u16(4, link_state_flags, option_solo);
  link_slots[4].state[link_state_track] = 2;
  QuadList list;
  draw_link_markers(list, 0);
  ASSERT_EQ(list.quads.size(), 3u);
  // Seven tracks share the half turn, and track 2 has its centre at 2.5 sevenths. The first marker
  // sits there and the next two go to either side of it.
  const float middle = 2.5f * std::numbers::pi_v<float> / 7.0f - std::numbers::pi_v<float> / 2.0f;
  const float offsets[] = {0.0f, -0.07363108f, 0.07363108f};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(centre_angle(list.quads[i]) - middle, offsets[i], 1e-3f) << i;
  // Even-numbered markers dim while clock bit 8 is clear; odd ones never do.
  EXPECT_EQ(list.quads[0].vertices[0].color, dimmed(link_slot_colour(1)));
  EXPECT_EQ(list.quads[1].vertices[0].color, link_slot_colour(2));
}

TEST_F(EntryOverlay, OptionIconsShowOnlyWhenChangedOrSlidIn) {
  QuadList defaults;
  draw_option_icons(defaults, 32.0f, -32.0f, 0.0f, 1.0f, default_options, 0xFFFFFFFFu);
  EXPECT_TRUE(defaults.quads.empty());
  QuadList changed;
  // The drones bit is set in the defaults, so clearing it makes this the one changed option.
  draw_option_icons(changed, 32.0f, -32.0f, 0.0f, 1.0f, default_options & ~option_drones, 0xFFFFFFFFu);
  ASSERT_EQ(changed.quads.size(), 1u) << "icons at their defaults stay hidden at rest";
  EXPECT_EQ(changed.quads[0].texture, QuadList::handle_of(fe::no_drones));
  QuadList slid;
  draw_option_icons(slid, 32.0f, -32.0f, 1.0f, 1.0f, default_options & ~option_drones, 0xFFFFFFFFu);
  // Fully slid in, all three icons show whether changed or not, and the drones icon keeps its
  // place between the other two.
  ASSERT_EQ(slid.quads.size(), 3u);
  EXPECT_EQ(slid.quads[0].texture, QuadList::handle_of(fe::catchup));
  EXPECT_EQ(slid.quads[2].texture, QuadList::handle_of(fe::fb_light + 1));
}

TEST_F(EntryOverlay, ButtonLampsFollowTheLampWordAndTheReverseButtonTheGear) {
  std::int32_t previous = 0;
  game::change_lamps(previous, ~0x7FFF);
  game::change_lamps(previous, 0x40);
  QuadList list;
  draw_button_lamps(list, 1u, {no_label, no_label, no_label, no_label, no_label, no_label});
  EXPECT_EQ(list.quads.size(), 6u) << "buttons 6 and 7 are never drawn";
  // Each view has its unlit texture followed by its lit one, so view 2 lit is view_01 + 3 and view
  // 1 unlit is view_01 itself.
  EXPECT_EQ(list.count_of(fe::view_01 + 3), 1u) << "view 2 lit";
  EXPECT_EQ(list.count_of(fe::view_01), 1u) << "view 1 unlit";
  EXPECT_EQ(list.count_of(fe::reverse_dn), 1u) << "reverse held";
  // The lamp word is shared, so it is put back as at the start of the test and view 2 does not
  // stay lit.
  game::change_lamps(previous, ~0x7FFF);
}

TEST_F(EntryOverlay, MaskedPhoneNumbersKeepTheirColumns) {
  // The text is 13 characters long for any input here. The first six digits are shown, the next
  // four become asterisks, absent ones stay blank and an eleventh is dropped.
  EXPECT_EQ(format_masked_phone(""), "(   )   -    ");
  EXPECT_EQ(format_masked_phone("12"), "(12 )   -    ");
  EXPECT_EQ(format_masked_phone("5551234"), "(555)123-*   ");
  EXPECT_EQ(format_masked_phone("5551234567"), "(555)123-****");
  EXPECT_EQ(format_masked_phone("55512345678"), "(555)123-****");
}

TEST_F(EntryOverlay, ThePlaceMarqueeStepsStrictlyAfter100MsAndRestartsForANewPlace) {
  place_marquee = {};
  const std::string place = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(step_place_marquee(place, 1000), std::string(23, ' '));
  // The window is 23 characters wide and starts at -24, wholly before the text, so the place
  // scrolls in from blank.
  EXPECT_EQ(place_marquee.offset, -24);
  step_place_marquee(place, 1100);
  EXPECT_EQ(place_marquee.offset, -24) << "exactly 100 ms is not enough";
  // Steps of 101 ms are the shortest that pass the strict limit, so each call moves the text by
  // one character.
  for (std::int32_t t = 1101; place_marquee.offset < 0; t += 101) step_place_marquee(place, t);
  EXPECT_EQ(place_marquee.offset, 0);
  // Passing the last step time means no time has gone by, so this reads the window without moving
  // it.
  EXPECT_EQ(step_place_marquee(place, place_marquee.step_time), "ABCDEFGHIJKLMNOPQRSTUVW");
  // 25 is the last letter of the 26, so one more step runs off the end.
  place_marquee.offset = 25;
  step_place_marquee(place, place_marquee.step_time + 101);
  EXPECT_EQ(place_marquee.offset, -24) << "back to the start after the last character";
  step_place_marquee("OTHER", 99999);
  EXPECT_EQ(place_marquee.place, "OTHER");
  EXPECT_EQ(place_marquee.offset, -24);
}

TEST_F(EntryOverlay, PromptAnimationsSweepAndThePedalHoldsItsFirstFrame) {
  PromptAnimation wheel;
  std::int32_t clock = 5000;
  std::int32_t highest = 0;
  for (int i = 0; i < 30; ++i) {
    clock += 40;
    // The last argument is the bound at which the fall turns round.
    step_prompt_animation(wheel, clock, -1);
    highest = std::max(highest, wheel.total);
  }
  EXPECT_EQ(highest, 19);
  EXPECT_TRUE(wheel.falling);
  PromptAnimation pedal;
  pedal.start = clock;
  pedal.falling = true;
  pedal.total = 0;
  int held = 0;
  // The cap of 200 only ends the loop if the animation never turns; the check on falling below
  // tells the two endings apart.
  for (int i = 0; i < 200 && pedal.falling; ++i) {
    clock += 40;
    step_prompt_animation(pedal, clock, -33);
    if (pedal.total <= 0) ++held;
  }
  EXPECT_FALSE(pedal.falling);
  EXPECT_EQ(pedal.total, -32);
  // The fall goes on below frame 0 to lengthen the hold: 0 down to -32 makes 33 values, all
  // counted as held.
  EXPECT_GE(held, 33);
}

} // namespace
} // namespace tvl::neov
