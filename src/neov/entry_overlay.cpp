// Drawing the entry overlay.
#include "neov/entry_overlay.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/area_codes.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/keypad.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/select_wheel.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tvl::neov {

namespace {

constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t grey = 0xFFAAAAAAu;
constexpr std::uint32_t yellow = 0xFF00FFFFu;
constexpr std::uint32_t cyan = 0xFFFFFF00u;
constexpr float pi = std::numbers::pi_v<float>;

// A point of the wheel: angle 0 straight up, radius in screen units.
struct Point {
  float x, y;
};
Point wheel_point(float angle, float radius) {
  return {320.0f + radius * std::sin(angle), 240.0f + radius * std::cos(angle)};
}

float choice_angle(std::int32_t i, std::int32_t n) {
  return (static_cast<float>(i) + 0.5f) * pi / static_cast<float>(n) - pi / 2.0f;
}

HudText pen(ScreenQuadSink& batcher, std::int16_t font, float x, float y, std::uint32_t colour) {
  HudText t(&batcher);
  t.set_font(font);
  t.alignment = 1;
  t.x = x;
  t.y = y;
  t.colour = colour;
  return t;
}

void write(ScreenQuadSink& batcher, std::int16_t font, float x, float y, std::uint32_t colour,
           std::string_view text) {
  HudText t = pen(batcher, font, x, y, colour);
  t.draw_shadowed(2.0f, text);
}

void write_id(ScreenQuadSink& batcher, std::int16_t font, float x, float y, std::uint32_t colour,
              std::int32_t id) {
  HudText t = pen(batcher, font, x, y, colour);
  t.draw_text_id_shadowed(2.0f, id);
}

// A front-end picture by its table index, centred, in its own proportions; nothing when the
// data set lacks it.
void picture(ScreenQuadSink& batcher, std::size_t index, float cx, float cy, float half_height,
             std::uint32_t colour) {
  if (index >= front_end_texture_count) return;
  AssetHandle handle = 0;
  const DecodedTexture* texture = find_texture_handle(front_end_texture_names[index], &handle);
  if (texture == nullptr || texture->height == 0) return;
  const float aspect = static_cast<float>(texture->width) / static_cast<float>(texture->height);
  const float half_width = half_height * aspect;
  draw_picture_quad(batcher, 0, handle, cx - half_width, cy - half_height, cx + half_width, cy + half_height,
                    aspect, colour);
}

std::size_t texture_index(std::string_view name) {
  const auto it = std::find(front_end_texture_names.begin(), front_end_texture_names.end(), name);
  return static_cast<std::size_t>(it - front_end_texture_names.begin());
}

// The choices of the wheel's phases as pictures around the upper half circle.
void draw_wheel_choices(ScreenQuadSink& batcher) {
  const std::int32_t n = select_wheel.choice_count;
  if (n < 1) return;
  for (std::int32_t i = 0; i < n; ++i) {
    const bool selected = i == select_wheel.index;
    const Point p = wheel_point(choice_angle(i, n), 190.0f);
    const std::uint32_t colour = selected ? white : grey;
    switch (entry_phase) {
      case phase_track:
        write_id(batcher, font_medium, p.x, p.y, selected ? yellow : grey, track_name_text_id(i));
        break;
      case phase_car: {
        const std::int32_t icon =
            select_item_sprite(i, paint_counters[static_cast<std::size_t>(std::min(i, 11))]);
        picture(batcher, static_cast<std::size_t>(icon), p.x, p.y, selected ? 14.0f : 10.0f, colour);
        break;
      }
      case phase_transmission:
        picture(batcher, texture_index(i == 0 ? "AUTOWORDS" : "MANWORDS"), p.x, p.y, selected ? 18.0f : 14.0f,
                colour);
        break;
      case phase_sign_in: {
        std::string_view name = i == 0 ? "JPLAY_ON" : (i == 1 && n == 3) ? "CONT_ON" : "TVEXO_ON";
        picture(batcher, texture_index(name), p.x, p.y, selected ? 18.0f : 14.0f, colour);
        break;
      }
      default: break;
    }
  }
  const float pointer_angle = select_wheel.position * pi / static_cast<float>(n) - pi / 2.0f;
  const Point tip = wheel_point(pointer_angle, 146.0f);
  write(batcher, font_medium, tip.x, tip.y, cyan, "*");
}

void draw_letter_wheel(ScreenQuadSink& batcher) {
  const std::string_view page = letter_page_text();
  const auto count = static_cast<std::int32_t>(page.size());
  const std::int32_t n = count + 2;
  for (std::int32_t k = 0; k < n; ++k) {
    const Point p = wheel_point(choice_angle(k, n), 190.0f);
    const std::uint32_t colour = k == select_wheel.index ? yellow : white;
    if (k < count) {
      write(batcher, font_medium, p.x, p.y, colour, page.substr(static_cast<std::size_t>(k), 1));
    } else {
      write_id(batcher, font_medium, p.x, p.y, colour, k == count ? 27 : 28);
    }
  }
}

void draw_text_entry(ScreenQuadSink& batcher) {
  draw_letter_wheel(batcher);
  if (entry_phase == phase_phone) {
    write_id(batcher, font_medium, 320.0f, 300.0f, white, 25);
    write_id(batcher, font_medium, 320.0f, 275.0f, white, 26);
    char phone[11];
    const std::int32_t length = format_phone_for_display(phone, false);
    write(batcher, font_medium, 320.0f, 215.0f, yellow,
          length > 0 ? std::string_view(phone, static_cast<std::size_t>(length)) : "__________");
    if (length >= 3) {
      const AreaCodeMatch match = area_code_from_phone(phone, static_cast<std::size_t>(length));
      if (match.place.empty()) {
        write(batcher, font_medium, 320.0f, 170.0f, white, "Invalid Area Code!");
      } else {
        // Place lists run long: narrower letters keep them on the screen.
        HudText t = pen(batcher, font_medium, 320.0f, 170.0f, white);
        t.width_factor = 0.5f;
        t.draw_shadowed(2.0f, fmt::format("{} {}", match.region, match.place));
      }
    }
    return;
  }
  write_id(batcher, font_medium, 320.0f, 300.0f, white, 29);
  std::string name(current_profile->name_text());
  if (const char pending = keypad_pending_letter(); pending != 0) name.push_back(pending);
  write(batcher, font_medium, 320.0f, 215.0f, yellow, name.empty() ? "_" : name);
  write_id(batcher, font_medium, 320.0f, 170.0f, white, 49);
}

void draw_prompts(ScreenQuadSink& batcher) {
  switch (entry_phase) {
    case phase_sign_in:
      write_id(batcher, font_medium, 320.0f, 120.0f, white, 70);
      write_id(batcher, font_medium, 320.0f, 100.0f, white, 71);
      if (remembered_profile != nullptr && select_wheel.choice_count == 3) {
        write_id(batcher, font_medium, 320.0f, 300.0f, white, 7);
        write(batcher, font_medium, 320.0f, 265.0f, yellow, remembered_profile->name_text());
      } else {
        write_id(batcher, font_medium, 320.0f, 280.0f, white, 69);
      }
      break;
    case phase_track:
      write_id(batcher, font_medium, 320.0f, 300.0f, white, 17);
      write_id(batcher, font_medium, 320.0f, 265.0f, yellow, track_name_text_id(select_wheel.index));
      break;
    case phase_car:
      write(batcher, font_medium, 320.0f, 265.0f, yellow, fmt::format("CAR {}", select_wheel.index + 1));
      write_id(batcher, font_medium, 320.0f, 230.0f, white, 30 + select_choices.driving_level);
      break;
    case phase_transmission: write_id(batcher, font_medium, 320.0f, 265.0f, white, 36); break;
    default: break;
  }
  write_id(batcher, font_medium, 160.0f, 60.0f, white, 52);
  write_id(batcher, font_medium, 160.0f, 40.0f, white, 53);
  write_id(batcher, font_medium, 480.0f, 60.0f, white, 50);
  write_id(batcher, font_medium, 480.0f, 40.0f, white, 51);
}

} // namespace

void draw_entry_overlay(ScreenQuadSink& batcher) {
  const std::uint16_t mode = game::game_mode;
  if (mode < mode_track_select || mode > mode_car_select || front_end_active != 1 ||
      entry_phase == phase_none)
    return;
  const std::int32_t seconds = std::max(game::countdown_remaining() / 1000, 0);
  write(batcher, font_medium, 50.0f, 450.0f, white, fmt::format("{:d}", seconds));
  if (is_keypad_entry_phase()) {
    draw_text_entry(batcher);
  } else {
    draw_wheel_choices(batcher);
    draw_prompts(batcher);
  }
  if (is_player_signed_in()) write(batcher, font_medium, 320.0f, 12.0f, cyan, current_profile->name_text());
}

} // namespace tvl::neov
