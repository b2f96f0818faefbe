// Car models with wheels and damage levels, and the race's shared objects and textures.
#include "support/game_data/race_objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "support/dob_rom_writer.hpp"
#include "support/game_data/model_data.hpp"

namespace tvl::test::game_data {

namespace {

// Paint colours in the order of the colour names (red, green, blue, purple, yellow, teal, black,
// orange, white).
constexpr std::array<Rgba, 9> paints = {{{200, 30, 30},
                                         {30, 160, 50},
                                         {40, 70, 200},
                                         {120, 50, 160},
                                         {230, 200, 40},
                                         {30, 160, 160},
                                         {25, 25, 25},
                                         {240, 130, 30},
                                         {235, 235, 235}}};

void add_car_textures(RomGroup& g, int car, int colour) {
  const Rgba paint = paints[static_cast<std::size_t>(colour) % paints.size()];
  g.textures.push_back(picture_texture("CARPAINT", 32, 32, g.mode, [&](int x, int y) {
    // A racing stripe whose width tells the cars apart.
    return (x >= 14 - car / 2 && x <= 17 + car / 2) && y % 8 < 6 ? Rgba{240, 240, 240} : paint;
  }));
  g.textures.push_back(picture_texture("TYRE", 16, 16, g.mode, [](int x, int y) {
    const int dx = x - 8, dy = y - 8;
    return dx * dx + dy * dy < 20 ? Rgba{170, 170, 175} : Rgba{20, 20, 20};
  }));
  g.textures.push_back(solid_texture("GLASS", {90, 140, 190, 170}, g.mode));
  g.textures.push_back(solid_texture("BRAKEDISC", {150, 40, 30}, g.mode));
  g.textures.push_back(picture_texture("DENT1", 32, 32, g.mode, [&](int x, int y) {
    return (x + y) % 9 == 0
               ? Rgba{60, 60, 60}
               : Rgba{static_cast<std::uint8_t>(paint.r * 3 / 4), static_cast<std::uint8_t>(paint.g * 3 / 4),
                      static_cast<std::uint8_t>(paint.b * 3 / 4)};
  }));
  g.textures.push_back(picture_texture("DENT2", 32, 32, g.mode, [&](int x, int y) {
    return (x * y) % 7 < 3
               ? Rgba{40, 35, 30}
               : Rgba{static_cast<std::uint8_t>(paint.r / 2), static_cast<std::uint8_t>(paint.g / 2),
                      static_cast<std::uint8_t>(paint.b / 2)};
  }));
  g.textures.push_back(solid_texture("WHEELBLUR", {40, 40, 40, 120}, g.mode));
}

// Scene axes: x across, y up, z forward; the car's origin lies on the ground between its axles.
RomPart wheel_part(std::uint16_t texture) {
  return box_part({-0.6f, -1.2f, -1.2f}, {0.6f, 1.2f, 1.2f}, texture);
}

RomGroup older_car_group(int car, int colour) {
  RomGroup g;
  g.mode = 1;
  add_car_textures(g, car, colour);
  // The older game's loader rearranges the textures of one car's group that holds 27 of them:
  // every car's group holds 27.
  while (g.textures.size() < 27)
    g.textures.push_back(
        solid_texture(fmt::format("CARTEX{:02d}", g.textures.size()), {128, 128, 128}, g.mode));
  const std::uint16_t paint = texture_index(g, "CARPAINT"), tyre = texture_index(g, "TYRE"),
                      glass = texture_index(g, "GLASS"), brake = texture_index(g, "BRAKEDISC"),
                      dent1 = texture_index(g, "DENT1"), dent2 = texture_index(g, "DENT2"),
                      blur = texture_index(g, "WHEELBLUR");
  // Every part is named "TEMP" and the part's name.
  const auto part = [&g](std::string_view name, RomPart shape, float radius) {
    g.objects.push_back(single_part_object(fmt::format("TEMP{}", name), std::move(shape), radius));
  };
  part("FRAME1", box_part({-2.8f, 0.6f, -6.5f}, {2.8f, 1.2f, 6.5f}, paint), 7.5f);
  part("WHEEL0", wheel_part(tyre), 1.8f);
  part("WBLUR0", wheel_part(blur), 1.8f);
  part("BRAKES1", box_part({-0.2f, -0.8f, -0.8f}, {0.2f, 0.8f, 0.8f}, brake), 1.2f);
  // Windscreen, front side, passenger side and back windows.
  const game::Vec3 windscreen[4] = {
      {-2.2f, 2.4f, 1.5f}, {2.2f, 2.4f, 1.5f}, {2.0f, 3.4f, 0.2f}, {-2.0f, 3.4f, 0.2f}};
  part("D0_WD1", quad_part(windscreen, glass), 3.0f);
  const game::Vec3 left[4] = {
      {-2.5f, 2.4f, 1.5f}, {-2.5f, 2.4f, -2.5f}, {-2.3f, 3.4f, -2.0f}, {-2.3f, 3.4f, 0.2f}};
  part("D0_WF1", quad_part(left, glass), 3.0f);
  const game::Vec3 right[4] = {
      {2.5f, 2.4f, 1.5f}, {2.5f, 2.4f, -2.5f}, {2.3f, 3.4f, -2.0f}, {2.3f, 3.4f, 0.2f}};
  part("D0_WP1", quad_part(right, glass), 3.0f);
  const game::Vec3 back[4] = {
      {-2.2f, 2.4f, -2.8f}, {2.2f, 2.4f, -2.8f}, {2.0f, 3.4f, -2.0f}, {-2.0f, 3.4f, -2.0f}};
  part("D0_WB1", quad_part(back, glass), 3.0f);
  // The close views' hood, its left and right halves by their corners' damage levels: the driver's
  // eye rides 3 units up, over the hood's back edge, and sees the hood stretch out ahead of it.
  for (int level = 0; level < 3; ++level) {
    const std::uint16_t t = level == 0 ? paint : level == 1 ? dent1 : dent2;
    const float top = 2.2f - 0.15f * static_cast<float>(level);
    part(fmt::format("H{:d}_L", level), box_part({-2.6f, 0.6f, -1.0f}, {0.0f, top, 6.5f}, t), 6.5f);
    part(fmt::format("H{:d}_R", level), box_part({0.0f, 0.6f, -1.0f}, {2.6f, top, 6.5f}, t), 6.5f);
  }
  // Each panel in its three damage levels: a dented panel sits further in.
  struct Panel {
    const char* name;
    game::Vec3 lo, hi;
  };
  const Panel panels[] = {{"FR", {0.0f, 1.2f, 2.0f}, {2.8f, 2.4f, 6.5f}},
                          {"FL", {-2.8f, 1.2f, 2.0f}, {0.0f, 2.4f, 6.5f}},
                          {"RR", {0.0f, 1.2f, -6.5f}, {2.8f, 2.4f, -3.0f}},
                          {"RL", {-2.8f, 1.2f, -6.5f}, {0.0f, 2.4f, -3.0f}},
                          {"TOP", {-2.2f, 3.4f, -2.0f}, {2.2f, 3.6f, 0.2f}}};
  for (const Panel& p : panels)
    for (int level = 0; level < 3; ++level) {
      const float in = 0.25f * static_cast<float>(level);
      const std::uint16_t t = level == 0 ? paint : level == 1 ? dent1 : dent2;
      part(fmt::format("D{:d}_{}1", level, p.name),
           box_part({p.lo.x + in, p.lo.y, p.lo.z + in}, {p.hi.x - in, p.hi.y - in, p.hi.z - in}, t), 5.0f);
    }
  return g;
}

RomGroup newer_car_group(int car, int colour) {
  RomGroup g;
  g.mode = 2;
  add_car_textures(g, car, colour);
  const std::uint16_t paint = texture_index(g, "CARPAINT"), tyre = texture_index(g, "TYRE"),
                      glass = texture_index(g, "GLASS"), blur = texture_index(g, "WHEELBLUR");
  RomPart body = box_part({-2.8f, 0.6f, -6.5f}, {2.8f, 2.4f, 6.5f}, paint);
  merge_parts(body, box_part({-2.3f, 2.4f, -2.8f}, {2.3f, 3.5f, 1.5f}, glass));
  g.objects.push_back(single_part_object("CARBODY", body, 7.5f));
  g.objects.push_back(single_part_object("WHEEL", wheel_part(tyre), 1.8f));
  g.objects.push_back(single_part_object("WBLUR", wheel_part(blur), 1.8f));
  // The brake lights: two lamps standing just off the tail, lit while the car brakes.
  g.textures.push_back(picture_texture("BRAKELAMP", 16, 16, g.mode, [](int x, int y) {
    // A white-hot glow in a red lens, so that it shows on a red car too.
    const int dx = x - 8, dy = y - 8;
    return dx * dx + dy * dy < 30 ? Rgba{255, 240, 220} : Rgba{255, 10, 10};
  }));
  const std::uint16_t lamp = texture_index(g, "BRAKELAMP");
  RomPart lamps = box_part({-2.7f, 1.5f, -6.8f}, {-1.5f, 2.2f, -6.45f}, lamp);
  merge_parts(lamps, box_part({1.5f, 1.5f, -6.8f}, {2.7f, 2.2f, -6.45f}, lamp));
  g.objects.push_back(single_part_object("BRAKE", lamps, 7.0f));
  // The close-up body stands four objects after the body: the car-mounted view's eye rides 3 units
  // up, where the cockpit is, so it is the body without it.
  g.objects.push_back(
      single_part_object("CARBODYC", box_part({-2.8f, 0.6f, -6.5f}, {2.8f, 2.4f, 6.5f}, paint), 7.5f));
  g.objects.push_back(
      single_part_object("HOOD", box_part({-2.6f, 2.4f, 1.5f}, {2.6f, 2.6f, 6.2f}, paint), 4.0f));
  // The rear wing the folder's dobs.rom mounts: black, so that whichever car's group the name is
  // found in, every car wears the same.
  g.textures.push_back(solid_texture("WINGBLACK", {30, 30, 34}, g.mode));
  const std::uint16_t wing_texture = texture_index(g, "WINGBLACK");
  RomPart wing = box_part({-2.7f, 3.3f, -6.6f}, {2.7f, 3.5f, -5.0f}, wing_texture);
  merge_parts(wing, box_part({-1.9f, 2.4f, -6.0f}, {-1.6f, 3.3f, -5.6f}, wing_texture));
  merge_parts(wing, box_part({1.6f, 2.4f, -6.0f}, {1.9f, 3.3f, -5.6f}, wing_texture));
  g.objects.push_back(single_part_object(car_wing_model, wing, 7.0f));
  // The roof vane turns about its own upright axis, so its mast and bar are built round it.
  g.textures.push_back(solid_texture("VANEYELLOW", {250, 210, 20}, g.mode));
  const std::uint16_t vane_texture = texture_index(g, "VANEYELLOW");
  RomPart vane = box_part({-2.2f, 0.9f, -0.3f}, {2.2f, 1.3f, 0.3f}, vane_texture);
  merge_parts(vane, box_part({-0.15f, 0.0f, -0.15f}, {0.15f, 0.9f, 0.15f}, vane_texture));
  g.objects.push_back(single_part_object(car_vane_model, vane, 3.0f));
  return g;
}

void add_numbered(std::vector<std::string>& out, std::string_view prefix, int first, int last,
                  std::string_view suffix = "") {
  const int step = first <= last ? 1 : -1;
  for (int n = first;; n += step) {
    out.push_back(fmt::format("{}{:d}{}", prefix, n, suffix));
    if (n == last) break;
  }
}

constexpr std::array<int, 24> fireball_frames = {0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 12, 14,
                                                 15, 16, 18, 20, 21, 22, 24, 25, 26, 27, 28, 30};

// The texture an effect or track-side object of this name wears.
std::string family_texture(std::string_view name) {
  if (name.starts_with("SMOKE")) return "FXSMOKE";
  if (name.starts_with("DUST")) return "FXDUST";
  if (name.starts_with("SPLASH")) return "FXSPLASH";
  if (name.starts_with("CARBLAST") || name.starts_with("HULK")) return "FXFIRE";
  if (name.find("SPARK") != std::string_view::npos) return "FXSPARK";
  if (name.starts_with("CONE") || name.starts_with("MGUV")) return "FXORANGE";
  if (name.find("RED") != std::string_view::npos) return "FXRED";
  if (name.find("GREEN") != std::string_view::npos || name.starts_with("TREEHIT")) return "FXGREEN";
  if (name.find("BLUE") != std::string_view::npos || name.starts_with("WINDOW")) return "FXBLUE";
  return "FXWHITE";
}

} // namespace

std::vector<std::uint8_t> car_dobs_rom() {
  // The wing's geometry stands where it belongs on the body; the record places it at the body's
  // origin.
  // The vane's mast stands on the cabin's roof, the file's z being the body's height.
  return DobRomWriter()
      .add(car_wing_model, "reflect 1", dob_at(0.0f, 0.0f, 0.0f))
      .add(car_vane_model, "spinz 180", dob_at(0.0f, -0.6f, 3.5f))
      .bytes();
}

RomGroup car_group(int game, int car, int colour) {
  return game == 1 ? older_car_group(car, colour) : newer_car_group(car, colour);
}

std::vector<std::string> race_object_names(int game) {
  std::vector<std::string> out;
  if (game == 1) {
    out = {"HULKL1",     "FINISH2O1",    "CHECKPOINTL1", "AAANULLOBJ",
           "POST2REDO1", "POST2GREENO1", "POST2BLUEO1",  "MGUVARROWS"};
    add_numbered(out, "CARBLAST", 1, 15);
    out.push_back("SPARKO3");
    for (std::string_view family : {"SMOKE", "SMOKE_FAST", "SMOKE_DARK", "DUST", "SPLASH"})
      add_numbered(out, family, 1, 16);
    out.push_back("CONE1L1");
    out.push_back("CONE2L1");
    add_numbered(out, "METERL", 1, 5);
    add_numbered(out, "TMUNCHL", 1, 6);
    for (int k = 1; k <= 4; ++k) add_numbered(out, fmt::format("TREEHIT{:d}L", k), 1, 3);
    add_numbered(out, "WINDOWAL", 1, 7);
    add_numbered(out, "WINDOWBL", 1, 7);
    for (int k = 1; k <= 3; ++k) add_numbered(out, fmt::format("PMUNCH_0{:d}L", k), 1, 2);
    add_numbered(out, "FENCEL", 1, 12);
    for (int k = 0; k <= 2; ++k) add_numbered(out, fmt::format("CROWD{:d}L", k), 1, 4);
    add_numbered(out, "FLAG1AL", 9, 0);
    add_numbered(out, "FLAG2L", 2, 0);
    add_numbered(out, "FLAG2L", 9, 3);
    add_numbered(out, "FLAG3L", 6, 0);
    add_numbered(out, "FLAG3L", 9, 7);
  } else {
    out = {"HULK1", "POST2RED01", "POST2GREEN01", "POST2BLUE01", "MGUVARROWS"};
    add_numbered(out, "CARBLAST", 1, 15);
    out.push_back("SPARK03");
    out.push_back("BSPARK");
  }
  return out;
}

std::vector<std::string> particle_texture_names() {
  std::vector<std::string> out{"DUST00", "SPLASH0", "WHITE_FBALL", "SPARK_BRITE"};
  for (const int stage : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15})
    out.push_back(fmt::format("JFBALL{:02d}", stage));
  return out;
}

std::vector<std::string> race_texture_names(int game) {
  std::vector<std::string> out;
  if (game == 1) {
    for (int n = 1; n <= 6; ++n) out.push_back(fmt::format("SPARK0{:d}A", n));
  } else {
    add_numbered(out, "JSPARK0", 1, 5);
  }
  out.push_back("SHADBLUR");
  out.push_back("SKID04");
  for (const int frame : fireball_frames) out.push_back(fmt::format("FBALL{:02d}", frame));
  if (game == 1) {
    for (std::string_view name : {"REF_BCLOUD", "REF_WCLOUD", "REF_BTUNNEL", "REF_WTUNNEL", "REF_BTUNNEL2",
                                  "REF_WTUNNEL2", "REF_WCLOUDA"})
      out.emplace_back(name);
  } else {
    out.emplace_back("REF_BCLOUD");
    out.emplace_back("REF_BTUNNEL");
  }
  return out;
}

void add_race_objects(RomGroup& g, int game) {
  g.mode = layout_of(game);
  // The race's own textures.
  for (const std::string& name : race_texture_names(game)) {
    if (name.starts_with("FBALL") || name.find("SPARK") != std::string::npos) {
      const int frame = name.starts_with("FBALL") ? std::stoi(name.substr(5)) : 4;
      g.textures.push_back(picture_texture(name, 32, 32, g.mode, [&](int x, int y) {
        const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f) / 16.0f;
        const float heat = std::max(0.0f, 1.0f - r * (1.0f + static_cast<float>(frame) / 30.0f));
        return Rgba{255, static_cast<std::uint8_t>(80 + 170 * heat), static_cast<std::uint8_t>(40 * heat),
                    static_cast<std::uint8_t>(255 * std::min(1.0f, heat * 1.5f))};
      }));
    } else if (name == "SKID04") {
      // A tyre's dark track: across the picture the tyre's width with its tread, along it the
      // same all the way, since a mark stretches the picture from where the skid began.
      g.textures.push_back(picture_texture(name, 32, 32, g.mode, [&](int x, int) {
        const float edge = std::min(static_cast<float>(x) + 0.5f, 31.5f - static_cast<float>(x)) / 4.0f;
        const float tread = x % 6 == 2 ? 0.7f : 1.0f;
        return Rgba{20, 20, 20, static_cast<std::uint8_t>(std::min(1.0f, edge) * tread * 220.0f)};
      }));
    } else if (name == "SHADBLUR") {
      g.textures.push_back(picture_texture(name, 32, 32, g.mode, [&](int x, int y) {
        const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f) / 16.0f;
        return Rgba{0, 0, 0, static_cast<std::uint8_t>(std::max(0.0f, 1.0f - r) * 200.0f)};
      }));
    } else {
      // Reflections: a sky (cloud) or a dim tunnel, brighter for the white variants.
      const bool tunnel = name.find("TUNNEL") != std::string::npos, white = name.starts_with("REF_W");
      g.textures.push_back(picture_texture(name, 32, 32, g.mode, [&](int, int y) {
        const auto base = static_cast<std::uint8_t>((tunnel ? 40 : 120) + (white ? 60 : 0) + y * 2);
        return Rgba{base, base, static_cast<std::uint8_t>(std::min(255, base + (tunnel ? 10 : 60)))};
      }));
    }
  }
  if (game == 2) {
    // The particles' textures. Puffs of dust, splash and smoke fill their quad softly. A spark is
    // a small bright point in a clear field, since its quad is drawn at its size wherever it flies.
    // A fireball's stages burn from a small white-hot core out to a wide, thin, smoky red flame
    // with a ragged edge, so the fireball swells and thins as its texture steps on.
    for (const std::string& name : particle_texture_names()) {
      const bool fire = name.starts_with("JFBALL"), spark = name.starts_with("SPARK");
      const float stage = fire ? static_cast<float>(std::stoi(name.substr(6)) - 1) / 14.0f : 0.0f;
      const Rgba tint = fire    ? Rgba{255, static_cast<std::uint8_t>(230 - 150 * stage),
                                    static_cast<std::uint8_t>(150 - 130 * stage)}
                        : spark ? Rgba{255, 240, 160}
                                : Rgba{220, 215, 205};
      g.textures.push_back(picture_texture(name, 32, 32, g.mode, [&](int x, int y) {
        const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
        const float r = std::hypot(dx, dy) / 16.0f;
        float a = 0.0f;
        if (spark) {
          a = std::clamp((0.4f - r) / 0.28f, 0.0f, 1.0f);
        } else if (fire) {
          const float edge =
              (0.35f + 0.55f * stage) * (1.0f + 0.15f * std::sin(5.0f * std::atan2(dy, dx) + 3.0f * stage));
          const float body = std::max(0.0f, 1.0f - r / edge);
          a = body * body * (0.9f - 0.55f * stage);
        } else {
          a = std::max(0.0f, 1.0f - r);
          a *= a;
        }
        return Rgba{tint.r, tint.g, tint.b, static_cast<std::uint8_t>(255.0f * a)};
      }));
    }
  }
  const std::pair<const char*, Rgba> families[] = {
      {"FXSMOKE", {150, 150, 150, 140}},  {"FXDUST", {150, 120, 80, 140}},
      {"FXSPLASH", {200, 220, 255, 140}}, {"FXFIRE", {250, 120, 30, 220}},
      {"FXSPARK", {255, 240, 150, 230}},  {"FXORANGE", {240, 120, 20}},
      {"FXRED", {210, 30, 30}},           {"FXGREEN", {30, 160, 50}},
      {"FXBLUE", {40, 80, 210}},          {"FXWHITE", {230, 230, 230}}};
  for (const auto& [name, colour] : families) g.textures.push_back(solid_texture(name, colour, g.mode));

  for (const std::string& name : race_object_names(game)) {
    const std::uint16_t texture = texture_index(g, family_texture(name));
    // Frame numbers grow the effects; everything else is a post or a panel of its family.
    int frame = 0;
    for (const char c : name)
      if (c >= '0' && c <= '9') frame = frame * 10 + (c - '0');
    const bool effect = name.starts_with("SMOKE") || name.starts_with("DUST") || name.starts_with("SPLASH") ||
                        name.starts_with("CARBLAST") || name.find("SPARK") != std::string::npos;
    if (name.starts_with("HULK")) {
      g.objects.push_back(
          single_part_object(name, box_part({-2.8f, 0.2f, -6.5f}, {2.8f, 2.6f, 6.5f}, texture), 7.5f));
    } else if (effect) {
      const float s = 0.5f + 0.15f * static_cast<float>(frame % 20);
      const game::Vec3 quad[4] = {{-s, 0, 0}, {s, 0, 0}, {s, 2 * s, 0}, {-s, 2 * s, 0}};
      g.objects.push_back(single_part_object(name, quad_part(quad, texture), 2 * s));
    } else if (name == "AAANULLOBJ") {
      g.objects.push_back(
          single_part_object(name, box_part({-0.01f, 0, -0.01f}, {0.01f, 0.02f, 0.01f}, texture), 0.05f));
    } else {
      const float h = 1.0f + static_cast<float>(frame % 5);
      g.objects.push_back(single_part_object(name, box_part({-0.8f, 0, -0.8f}, {0.8f, h, 0.8f}, texture), h));
    }
  }
}

} // namespace tvl::test::game_data
