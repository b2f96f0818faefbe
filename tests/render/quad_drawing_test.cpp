// 2D drawing read back per pixel: virtual-screen quads at three aspects, a bitmap-font text line,
// batch capacity over two frames in flight, a texture in memory a frame wrote, bounded overlays
// and texture slots, world quads with depth and fog, movie clips on the game clock, and one
// screenshot of all four kinds.
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "assets/object_loader_registry.hpp"
#include "assets/streaming_texture.hpp"
#include "assets/texture_loader.hpp"
#include "cgm/hud_layout.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "platform/frame_stalls.hpp"
#include "quad_rig.hpp"
#include "render/movie_clip.hpp"
#include "render/movie_clip_drawer.hpp"
#include "render/movie_frame_reader.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/still_frame_cache.hpp"
#include "render/swapchain.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"
#include "support/allocation_watch.hpp"
#include "support/log_capture.hpp"

namespace tvl {
namespace {

using test::QuadRig;
using test::RomGroup;
using test::RomTexture;
using test::solid_rom_texture;

using test::describe;
using test::near;
using test::Rgb;

#define EXPECT_PIXEL(rig, x, y, rgb)                                                                         \
  do {                                                                                                       \
    const auto p_ = (rig).pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));               \
    EXPECT_TRUE(near(p_, rgb)) << "at " << (x) << "," << (y) << ": " << describe(p_);                        \
  } while (0)

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 255, 0};
constexpr Rgb blue{0, 0, 255};
constexpr Rgb white{255, 255, 255};

class QuadDrawing : public testing::Test {
protected:
  void SetUp() override { errors_before = validation_error_count(); }
  void TearDown() override {
    screen_mirror_flag = 0;
    game::game_mode = 0;
    EXPECT_EQ(validation_error_count(), errors_before) << "validation errors reported";
  }
  std::uint64_t errors_before = 0;
};

// Group 0 of every scene: the 8 x 8 font ('A', 'B' and 'C' red, green and blue on black),
// a white texture at index 1, the plain texture at index 2, and red, green and blue at 3-5.
RomGroup base_group() {
  RomGroup g;
  g.mode = 2;
  RomTexture font = solid_rom_texture("FONT_8X8", 256, 32, 0x0000);
  const auto paint = [&](int glyph, std::uint16_t texel) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::size_t at = 2 * (std::size_t(glyph / 32 * 8 + y) * 256 + std::size_t(glyph % 32 * 8 + x));
        font.texels[at] = static_cast<std::uint8_t>(texel & 0xFF);
        font.texels[at + 1] = static_cast<std::uint8_t>(texel >> 8);
      }
    }
  };
  paint(0, 0xF800);
  paint(1, 0x07E0);
  paint(2, 0x001F);
  g.textures.push_back(std::move(font));
  g.textures.push_back(solid_rom_texture("WHITE", 4, 4, 0xFFFF));
  g.textures.push_back(solid_rom_texture("PLAIN", 4, 4, 0xFFFF));
  g.textures.push_back(solid_rom_texture("RED", 8, 8, 0xF800));
  g.textures.push_back(solid_rom_texture("GREEN", 8, 8, 0x07E0));
  g.textures.push_back(solid_rom_texture("BLUE", 8, 8, 0x001F));
  return g;
}

constexpr AssetHandle red_texture = make_asset_handle(0, 3);
constexpr AssetHandle green_texture = make_asset_handle(0, 4);
constexpr AssetHandle blue_texture = make_asset_handle(0, 5);

// Registers the base group, uploads its textures and builds the fonts.
void load_base(QuadRig& rig) {
  RomGroup g = base_group();
  ASSERT_EQ(rig.add_group("TEST2D", g), 0);
  for (int i = 0; i < 6; ++i) rig.prepare(make_asset_handle(0, i));
  rig.quads.load_bitmap_fonts();
}

// A quad of one texture over a virtual-screen rectangle.
ScreenQuad textured_rect(AssetHandle texture, float x0, float y0, float x1, float y1,
                         std::int16_t flags = 0) {
  ScreenQuad q;
  make_centered_quad(q, texture, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 128, 128, 64, 64,
                     0xFFFFFFFFu, flags);
  return q;
}

// Window pixel of a virtual-screen point at aspect correction 1 (the viewport puts virtual y 0 at
// the bottom).
std::array<std::uint32_t, 2> virtual_pixel(const QuadRig& rig, float x, float y) {
  return {static_cast<std::uint32_t>(x * rig.width() / 640.0f),
          static_cast<std::uint32_t>(rig.height() - y * rig.height() / 480.0f)};
}

TEST_F(QuadDrawing, VirtualScreenKeepsFourByThreeAndAnchorsToTheSidesAtEveryAspect) {
  struct Aspect {
    int width, height;
    const char* artifact;
  };
  for (const Aspect& a : {Aspect{320, 240, "quads_4x3.png"}, Aspect{384, 216, "quads_16x9.png"},
                          Aspect{448, 192, "quads_21x9.png"}}) {
    SCOPED_TRACE(a.artifact);
    QuadRig rig(a.width, a.height);
    load_base(rig);
    rig.hud_position_bias = 1.0f;
    // Bottom band centred (red), middle band anchored left (green), top band anchored right
    // (blue), each the full 640 virtual units wide.
    ASSERT_TRUE(rig.frame([&] {
      ScreenQuad q;
      make_solid_quad(q, 320, 80, 320, 80, 0x0000FF, 255, 255, 0);
      rig.quads.push_quad(q);
      make_solid_quad(q, 320, 240, 320, 80, 0x00FF00, 255, 255, quad_anchor_left);
      rig.quads.push_quad(q);
      make_solid_quad(q, 320, 400, 320, 80, 0xFF0000, 255, 255, quad_anchor_right);
      rig.quads.push_quad(q);
    }));
    rig.context.device.waitIdle();
    rig.save(a.artifact);

    const float correction = float(rig.height()) / float(rig.width()) * 1.3333334f;
    const float shift = 1.0f - correction;
    const auto px = [&](float ndc) { return (ndc + 1.0f) * 0.5f * float(rig.width()); };
    const std::uint32_t bottom = rig.height() * 5 / 6, middle = rig.height() / 2, top = rig.height() / 6;
    // Two pixels inside and outside each band's edges.
    EXPECT_PIXEL(rig, px(-correction) + 2, bottom, red);
    EXPECT_PIXEL(rig, px(correction) - 2, bottom, red);
    if (shift > 0.01f) {
      EXPECT_PIXEL(rig, px(-correction) - 2, bottom, black);
      EXPECT_PIXEL(rig, px(correction) + 2, bottom, black);
      EXPECT_PIXEL(rig, px(correction - shift) + 2, middle, black);
      EXPECT_PIXEL(rig, px(-correction + shift) - 2, top, black);
    }
    EXPECT_PIXEL(rig, 1, middle, green);
    EXPECT_PIXEL(rig, px(correction - shift) - 2, middle, green);
    EXPECT_PIXEL(rig, rig.width() - 2, top, blue);
    EXPECT_PIXEL(rig, px(-correction + shift) + 2, top, blue);
  }
}

// While the HUD's sideways shift is set, the quads pushed move by it on the virtual screen;
// quads in window pixels (a full-window fade) and quads pushed once it is 0 again stay put.
TEST_F(QuadDrawing, TheHudShiftMovesVirtualScreenQuadsPushedWhileItIsSet) {
  QuadRig rig(64, 48);
  ScreenQuad q;
  make_solid_quad(q, 100, 100, 10, 10, 0, 255, 255, 0);
  ScreenQuad window;
  make_solid_quad(window, 100, 100, 10, 10, 0, 255, 255, quad_window_pixels);
  rig.quads.set_hud_shift(2.5f);
  rig.quads.push_quad(q);
  rig.quads.push_quad(window);
  rig.quads.set_hud_shift(0.0f);
  rig.quads.push_quad(q);
  const std::vector<ScreenQuad>& pushed = rig.quads.quads();
  ASSERT_EQ(pushed.size(), 3u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(pushed[0].vertices[k].x, q.vertices[k].x + 2.5f);
    EXPECT_FLOAT_EQ(pushed[1].vertices[k].x, window.vertices[k].x);
    EXPECT_FLOAT_EQ(pushed[2].vertices[k].x, q.vertices[k].x);
  }
  rig.quads.clear_quads();
}

TEST_F(QuadDrawing, TextLineFromAGeneratedFontPutsEachGlyphWhereItsCentreSays) {
  QuadRig rig(640, 480);
  load_base(rig);
  const BitmapFont& font = rig.quads.fonts()[8];
  ASSERT_EQ(font.texture.handle, make_asset_handle(0, 0));
  ASSERT_FLOAT_EQ(font.centres['B'][0], 12.0f);
  // "CAB" at 20 virtual units a glyph, scaled 2x from the font's own glyph size.
  const std::string text = "CAB";
  const float x0 = 200.0f, y = 300.0f, advance = 20.0f;
  ASSERT_TRUE(rig.frame([&] {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto& c = font.centres[static_cast<unsigned char>(text[i])];
      ScreenQuad q;
      make_centered_quad(q, font.texture.handle, x0 + advance * float(i), y, 2 * font.glyph_half_width,
                         2 * font.glyph_half_height, c[0], c[1], font.half_cell[0], font.half_cell[1],
                         0xFFFFFFFFu, 0);
      rig.quads.push_quad(q);
    }
  }));
  rig.context.device.waitIdle();
  rig.save("font_text_line.png");
  ASSERT_EQ(rig.quads.batches().size(), 1u) << "one texture and one flag word make one batch";
  const Rgb expected[] = {blue, red, green};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto [px, py] = virtual_pixel(rig, x0 + advance * float(i), y);
    EXPECT_PIXEL(rig, px, py, expected[i]);
    // Glyphs are 20 units wide: 8 units off centre is still the glyph, 12 is the gap.
    EXPECT_PIXEL(rig, px + 8, py, expected[i]);
  }
  const auto [left, ly] = virtual_pixel(rig, x0 - 12.0f, y);
  EXPECT_PIXEL(rig, left, ly, black);
}

TEST_F(QuadDrawing, FullFramesAlternateHalvesAndAnOverfullFrameDrawsWhatFits) {
  QuadRig rig(320, 240);
  load_base(rig);

  // Batching: same key and flags share a batch; a new key starts batch 1 after 8 vertices.
  ASSERT_TRUE(rig.frame([&] {
    rig.quads.push_quad(textured_rect(0, 0, 0, 10, 10));
    rig.quads.push_quad(textured_rect(0, 10, 0, 20, 10));
    rig.quads.push_quad(textured_rect(red_texture, 20, 0, 30, 10));
    EXPECT_EQ(rig.quads.frame_keys().size(), 29u);
    EXPECT_EQ(rig.quads.slot_of(red_texture), 28u);
    rig.quads.use_texture(red_texture, false);
    EXPECT_EQ(rig.quads.frame_keys().size(), 29u);
    rig.quads.use_texture(red_texture, true);
    EXPECT_EQ(rig.quads.frame_keys().size(), 30u);
    EXPECT_EQ(rig.quads.slot_of(red_texture), 28u);
  }));
  ASSERT_EQ(rig.quads.batches().size(), 2u);
  EXPECT_EQ(rig.quads.batches()[0].count, 2u);
  EXPECT_EQ(rig.quads.batches()[1].index, 1u);
  EXPECT_EQ(rig.quads.batches()[1].vertex_offset, 192u);
  const std::uint32_t first_half = rig.quads.toggle();

  // 5000 quads: a 64 x 64 grid of green over the left half, then 904 red over the right half
  // that no longer fit.
  ASSERT_TRUE(rig.frame([&] {
    EXPECT_EQ(rig.quads.frame_keys().size(), 28u) << "slots start again with the fonts";
    for (int row = 0; row < 64; ++row) {
      for (int col = 0; col < 64; ++col) {
        rig.quads.push_quad(
            textured_rect(green_texture, col * 5.0f, row * 7.5f, col * 5.0f + 5.0f, row * 7.5f + 7.5f));
      }
    }
    for (int i = 0; i < 904; ++i) rig.quads.push_quad(textured_rect(red_texture, 320, 0, 640, 480));
  }));
  EXPECT_NE(rig.quads.toggle(), first_half);
  EXPECT_EQ(rig.quads.dropped_quads(), 904u);
  std::uint32_t drawn = 0;
  for (const QuadBatch& b : rig.quads.batches()) drawn += b.count;
  EXPECT_EQ(drawn, QuadBatcher::max_quads);
  rig.context.device.waitIdle();
  EXPECT_PIXEL(rig, 40, 120, green);
  EXPECT_PIXEL(rig, 159, 5, green);
  EXPECT_PIXEL(rig, 240, 120, black);

  // The next frame writes the other half while the previous one may still be read.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(rig.frame([&] { rig.quads.push_quad(textured_rect(blue_texture, 320, 0, 640, 480)); }));
  }
  rig.context.device.waitIdle();
  EXPECT_EQ(rig.quads.dropped_quads(), 0u);
  EXPECT_PIXEL(rig, 40, 120, black);
  EXPECT_PIXEL(rig, 240, 120, blue);

  // A frame without quads has no batch.
  ASSERT_TRUE(rig.frame({}));
  EXPECT_TRUE(rig.quads.batches().empty());
}

// A batch's vertex buffer is written again while the GPU may still draw from it: only a wait on
// the host stood between the two. The copy must wait for the earlier frame's vertex reads on the
// queue itself, which the validation layer checks across submissions.
TEST_F(QuadDrawing, RewritingAHalfAnEarlierFrameStillDrawsFromWaitsForItsReads) {
  std::optional<QuadRig> rig;
  rig.emplace(320, 240);
  load_base(*rig);
  const std::uint64_t errors_before = validation_error_count();

  ASSERT_TRUE(rig->frame([&] { rig->quads.push_quad(textured_rect(blue_texture, 0, 0, 640, 480)); }));
  const std::uint32_t half = rig->quads.toggle();
  // An extra flip makes the next frame write the half this one draws from, with no fence
  // waited for in between.
  ASSERT_TRUE(rig->frame([&] {
    rig->quads.build_batches();
    rig->quads.push_quad(textured_rect(green_texture, 0, 0, 640, 480));
  }));
  EXPECT_EQ(rig->quads.toggle(), half);
  rig->context.device.waitIdle();
  EXPECT_EQ(validation_error_count(), errors_before);
  EXPECT_PIXEL(*rig, 160, 120, green);
}

// Records a frame's write of an image of its own; dropping it frees the image.
using FrameWriter = std::function<void(FrameContext&)>;

// A frame writes an image of its own after its passes; once that frame is done the image is
// freed and a texture takes its place, and the frames after draw with the texture, among them
// the one that acquires again the swapchain image the writing frame was shown on.
void draw_a_texture_where_a_frame_wrote(const std::function<FrameWriter(QuadRig&)>& make_writer) {
  QuadRig rig(320, 240);
  load_base(rig);
  RomGroup late;
  late.mode = 2;
  late.textures.push_back(solid_rom_texture("LATE", 8, 8, 0x07E0));
  const AssetHandle late_texture = make_asset_handle(rig.add_group("TESTLATE", late), 0);
  const std::uint64_t errors_before = validation_error_count();
  const auto red_quad = [&] { rig.quads.push_quad(textured_rect(red_texture, 0, 0, 640, 480)); };
  FrameWriter write = make_writer(rig);
  ASSERT_TRUE(rig.frame(red_quad, {}, write));
  // Freed once the first frame's slot has been waited for again, as the frame loop frees its
  // warm-up target.
  ASSERT_TRUE(rig.frame(red_quad));
  ASSERT_TRUE(rig.frame(red_quad));
  write = nullptr;
  rig.prepare(late_texture);
  // The host waits for the upload, as the upload thread waits for its own.
  rig.context.device.waitIdle();
  for (std::size_t i = 0; i <= rig.manager.swapchain->images.size(); ++i)
    ASSERT_TRUE(rig.frame([&] { rig.quads.push_quad(textured_rect(late_texture, 0, 0, 640, 480)); }));
  rig.context.device.waitIdle();
  EXPECT_EQ(validation_error_count(), errors_before);
  EXPECT_PIXEL(rig, 160, 120, green);
}

TEST_F(QuadDrawing, ATextureInMemoryAFrameWroteIsDrawnWithoutAHazard) {
  {
    SCOPED_TRACE("a render target's pass");
    draw_a_texture_where_a_frame_wrote([](QuadRig& rig) -> FrameWriter {
      const Swapchain& swapchain = *rig.manager.swapchain;
      auto target = std::make_shared<PipelineWarmUp>(rig.context, rig.samplers, swapchain.color_format,
                                                     swapchain.depth_format, swapchain.sample_count());
      return [target](FrameContext& f) { target->record(f, [](FrameContext&) {}); };
    });
  }
  {
    SCOPED_TRACE("the copy of a picture kept to be shown again");
    draw_a_texture_where_a_frame_wrote([](QuadRig& rig) -> FrameWriter {
      auto still = std::make_shared<StillFrameCache>(rig.context);
      return [still, &rig](FrameContext& f) {
        still->record_store(f.command_buffer, *rig.manager.swapchain, rig.manager.image_index,
                            *f.deletion_queue);
      };
    });
  }
}

TEST_F(QuadDrawing, OverlaysPastAThousandAndTextureSlotsPastTwoHundredAreLeftOut) {
  QuadRig rig(320, 240);
  load_base(rig);
  // 250 textures of their own in a second group.
  RomGroup many;
  many.mode = 2;
  for (int i = 0; i < 250; ++i) {
    many.textures.push_back(solid_rom_texture("T" + std::to_string(i), 4, 4,
                                              static_cast<std::uint16_t>((i % 32) << 11 | 0x07E0)));
  }
  const int bank = rig.add_group("MANY", many);
  for (int i = 0; i < 250; ++i) rig.prepare(make_asset_handle(bank, i));

  // Sprite 999 (the last element) fills the left half in green; 1000 and later the right half.
  game::hud_scale_x = 1.0f;
  game::hud_scale_y = 1.0f;
  const auto sprite = [&](AssetHandle texture, bool hidden, float x) {
    auto s = std::make_shared<game::HudSprite>();
    s->hidden = hidden ? 1 : 0;
    s->handle = texture;
    s->draw.handle = texture;
    s->draw.x = x;
    s->draw.y = 240.0f;
    s->draw.width = 160.0f;
    s->draw.height = 240.0f;
    return s;
  };
  for (int i = 0; i < 999; ++i) game::overlay_images.push_back(sprite(green_texture, true, 0.0f));
  game::overlay_images.push_back(sprite(green_texture, false, 0.0f));
  for (int i = 0; i < 100; ++i) game::overlay_images.push_back(sprite(red_texture, false, 160.0f));

  // Slots 28 + j for the second group's textures: j = 171 is slot 199, j = 172 slot 200. Each
  // limit is reported once for a run of frames that pass it, not every frame.
  test::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(rig.frame([&] {
      for (int j = 0; j < 250; ++j) {
        const float x = j == 171 ? 0.0f : (j == 172 ? 320.0f : 700.0f);
        rig.quads.push_quad(textured_rect(make_asset_handle(bank, j), x, 0, x + 320.0f, 100.0f));
      }
    }));
  }
  rig.context.device.waitIdle();
  EXPECT_EQ(log.count("100 overlay images past the frame's 1000 were not drawn"), 1u) << log.text();
  EXPECT_EQ(log.count("textures past the frame's 200 were not drawn"), 1u) << log.text();
  rig.save("bounded_overlays_and_slots.png");
  EXPECT_EQ(rig.quad_renderer.slot_count(), QuadRenderer::max_texture_slots);
  EXPECT_EQ(rig.quads.frame_keys().size(), 0u);
  EXPECT_PIXEL(rig, 80, 80, green);
  EXPECT_PIXEL(rig, 240, 80, black);
  // Slot 199's quad draws (texture 171: red 11 of 31), slot 200's is left out.
  EXPECT_PIXEL(rig, 80, 230, (Rgb{test::expand_565_five(11), 255, 0}));
  EXPECT_PIXEL(rig, 240, 230, black);
  game::overlay_images.clear();
}

// A quad whose picture is not on the GPU (its group let go while the game still names it) is left
// out, said once for its group, and the quads around it draw.
TEST_F(QuadDrawing, AQuadWhosePictureIsNotOnTheGpuIsLeftOutAndTheOthersDraw) {
  QuadRig rig(320, 240);
  load_base(rig);
  rig.textures.release_texture(green_texture);
  test::LogCapture log;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(rig.frame([&] {
      rig.quads.push_quad(textured_rect(red_texture, 0, 0, 200, 480));
      rig.quads.push_quad(textured_rect(green_texture, 200, 0, 440, 480));
      rig.quads.push_quad(textured_rect(blue_texture, 440, 0, 640, 480));
    }));
  }
  rig.context.device.waitIdle();
  EXPECT_EQ(log.count("is not on the GPU"), 1u) << log.text();
  EXPECT_PIXEL(rig, 50, 120, red);
  EXPECT_PIXEL(rig, 160, 120, black);
  EXPECT_PIXEL(rig, 270, 120, blue);
}

// A group loaded later under the number of one let go is another group: a picture of it that is
// not on the GPU is said once again.
TEST_F(QuadDrawing, AMissingPictureIsSaidOnceForEachGroupLoadedUnderItsNumber) {
  QuadRig rig(320, 240);
  load_base(rig);
  mark_resident_asset_groups();
  test::LogCapture log;
  for (const char* scene : {"SCENE1", "SCENE2"}) {
    SCOPED_TRACE(scene);
    RomGroup g;
    g.mode = 2;
    g.textures.push_back(solid_rom_texture("RED", 8, 8, 0xF800));
    g.textures.push_back(solid_rom_texture("GREEN", 8, 8, 0x07E0));
    const int bank = rig.add_group(scene, g);
    ASSERT_EQ(bank, 1);
    // Its first picture is on the GPU, its second is not.
    rig.prepare(make_asset_handle(bank, 0));
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(rig.frame([&] {
        rig.quads.push_quad(textured_rect(make_asset_handle(bank, 0), 0, 0, 320, 480));
        rig.quads.push_quad(textured_rect(make_asset_handle(bank, 1), 320, 0, 640, 480));
      }));
    }
    rig.context.device.waitIdle();
    EXPECT_PIXEL(rig, 80, 120, red);
    EXPECT_PIXEL(rig, 240, 120, black);
    unload_scene_asset_groups(rig.app, nullptr, 0);
  }
  EXPECT_EQ(log.count("picture 1 of group 1 is not on the GPU"), 2u) << log.text();
}

TEST_F(QuadDrawing, ASteadyFrameOfQuadsAllocatesNothing) {
  if (!test::AllocationWatch::available()) GTEST_SKIP() << "allocations can only be watched under ASan";
  QuadRig rig(320, 240);
  load_base(rig);
  const auto fill = [&] {
    rig.quads.begin_frame();
    for (AssetHandle key : {red_texture, green_texture, blue_texture, red_texture})
      rig.quads.push_quad(textured_rect(key, 0, 0, 10, 10));
    rig.quads.build_batches();
    rig.quads.clear_quads();
    rig.quads.end_frame();
  };
  fill();
  // The keys of the frame before are known: the next frame finds them without allocating.
  test::AllocationWatch watch;
  fill();
  EXPECT_EQ(watch.own_count(), 0u);
}

// Each slot's set is written once and kept for the later frames of its frame slot; an image put in
// a key's place (its view made after the old one was destroyed, which may reuse the old handle)
// gets a set of its own, so the quad shows the new image.
TEST_F(QuadDrawing, QuadSetsAreKeptAcrossFramesAndWrittenAnewForANewImage) {
  QuadRig rig(320, 240);
  load_base(rig);
  const auto quad_over_the_left_half = [&] {
    rig.quads.push_quad(textured_rect(red_texture, 0, 0, 320, 480));
  };
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(rig.frame(quad_over_the_left_half));
  const std::uint64_t written = rig.quad_renderer.sets_written();
  EXPECT_GT(written, 0u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.frame(quad_over_the_left_half));
  EXPECT_EQ(rig.quad_renderer.sets_written(), written);
  rig.context.device.waitIdle();
  EXPECT_PIXEL(rig, 80, 120, red);

  rig.textures.release_texture(red_texture);
  rig.context.device.waitIdle();
  rig.deletion.flush_all();
  rig.textures.put_image(red_texture, std::make_unique<GpuImage>(rig.context, rig.samplers,
                                                                 *game::texture_by_key(green_texture)));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(rig.frame(quad_over_the_left_half));
    rig.context.device.waitIdle();
    EXPECT_PIXEL(rig, 80, 120, green);
  }
  EXPECT_GT(rig.quad_renderer.sets_written(), written);
}

TEST_F(QuadDrawing, WorldQuadsTestDepthAgainstTheSceneAndTakeFog) {
  QuadRig rig(320, 240);
  load_base(rig);
  // Fog table entry i is i/64 over black: at clip z 8 a white quad shows 1 - 8/64.
  rig.lighting.fog_enabled = true;
  for (int i = 0; i < 64; ++i) rig.lighting.fog_table[i] = float(i) / 64.0f;
  const SceneUniforms block = rig.scene_block();
  const float m22 = block.projection[10], m32 = block.projection[14];
  const auto view_z = [&](float clip_z) { return (clip_z - m32) / m22; };

  // One white quad across the screen at clip z 8 (mode 0), then one red cutout quad (mode 5)
  // behind it at clip z 12 over the top half: world quads write no depth, so the later one shows.
  const float z = view_z(8.0f), far_z = view_z(12.0f);
  const float x = z / block.projection[0], y = z / block.projection[5];
  const float fx = far_z / block.projection[0], fy = far_z / block.projection[5];
  game::world_quads[0] = game::WorldQuad{
      0, 4, 0, {{{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}}}, 1.0f, make_asset_handle(0, 1)};
  game::world_quads[1] = game::WorldQuad{1, 4, 0, {}, 1.0f, red_texture};
  game::world_quads[2] = game::WorldQuad{0, 0, 0, {}, 1.0f, red_texture};
  game::world_quads[3] = game::WorldQuad{
      0, 4, 5, {{{-fx, 0, far_z}, {fx, 0, far_z}, {fx, fy, far_z}, {-fx, fy, far_z}}}, 1.0f, red_texture};
  game::world_quads[4] = game::WorldQuad{0, -1, 0, {}, 1.0f, 0};
  rig.world_quad_count = 5;

  // The "scene": depth written by clearing, the left half at the depth of a plane at clip z 4
  // (in front of the quad), the right half at clip z 16 (behind it).
  const float near_depth = 4.0f / view_z(4.0f), far_depth = 16.0f / view_z(16.0f);
  std::vector<WorldQuadBatch> batches;
  const auto draw_3d = [&](FrameContext& frame) {
    const std::uint32_t w = rig.width(), h = rig.height();
    const std::array<vk::ClearRect, 2> rects{
        vk::ClearRect{vk::Rect2D{{0, 0}, {w / 2, h}}, 0, 1},
        vk::ClearRect{vk::Rect2D{{std::int32_t(w / 2), 0}, {w / 2, h}}, 0, 1}};
    for (int i = 0; i < 2; ++i) {
      vk::ClearAttachment depth;
      depth.aspectMask = vk::ImageAspectFlagBits::eDepth;
      depth.clearValue.depthStencil = vk::ClearDepthStencilValue{i == 0 ? near_depth : far_depth, 0};
      frame.command_buffer.clearAttachments(depth, rects[std::size_t(i)]);
    }
    rig.world_quad_renderer.draw(frame, rig.world_quads);
    batches = rig.world_quads.batches();
  };
  ASSERT_TRUE(rig.frame({}, draw_3d));
  rig.context.device.waitIdle();
  rig.save("world_quads_depth_fog.png");
  ASSERT_EQ(batches.size(), 2u) << "hidden, free and end-marker entries make no batch";
  EXPECT_EQ(batches[1].draw_mode, 5);
  EXPECT_EQ(batches[1].vertex_offset, 4 * sizeof(WorldQuadVertex));
  // Left: the scene is nearer, nothing of the quads shows. Right: the white quad fogged by table
  // entry 8, the red one above it by 4 log2(6) = 10.34 steps.
  const Rgb fogged_red{static_cast<int>(std::lround(255.0 * (1.0 - 4.0 * std::log2(6.0) / 64.0))), 0, 0};
  for (std::uint8_t mirrored : {0, 1}) {
    // A mirrored frame culls front faces; both windings keep every quad drawn once.
    rig.mirrored = mirrored;
    ASSERT_TRUE(rig.frame({}, draw_3d));
    rig.context.device.waitIdle();
    EXPECT_PIXEL(rig, 60, 180, black);
    EXPECT_PIXEL(rig, 60, 60, black);
    EXPECT_PIXEL(rig, 260, 180, (Rgb{223, 223, 223}));
    EXPECT_PIXEL(rig, 260, 60, fogged_red);
  }
}

int queue_waits = 0;
PFN_vkQueueWaitIdle real_queue_wait = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL counted_queue_wait(VkQueue queue) {
  ++queue_waits;
  return real_queue_wait(queue);
}

int set_writes = 0;
PFN_vkUpdateDescriptorSets real_update_sets = nullptr;
VKAPI_ATTR void VKAPI_CALL counted_update_sets(VkDevice device, uint32_t write_count,
                                               const VkWriteDescriptorSet* writes, uint32_t copy_count,
                                               const VkCopyDescriptorSet* copies) {
  ++set_writes;
  real_update_sets(device, write_count, writes, copy_count, copies);
}

TEST_F(QuadDrawing, OverlaySpritesTakeTextureSizeMirrorAndFade) {
  QuadRig rig(320, 240);
  load_base(rig);
  // 8 x 8, red on the left half and green on the right.
  RomGroup g;
  g.mode = 2;
  RomTexture halves = solid_rom_texture("HALVES", 8, 8, 0xF800);
  for (int y = 0; y < 8; ++y) {
    for (int x = 4; x < 8; ++x) {
      halves.texels[2 * std::size_t(y * 8 + x)] = 0xE0;
      halves.texels[2 * std::size_t(y * 8 + x) + 1] = 0x07;
    }
  }
  g.textures.push_back(std::move(halves));
  const AssetHandle texture = make_asset_handle(rig.add_group("HALVES", g), 0);
  game::hud_scale_x = 4.0f;
  game::hud_scale_y = 4.0f;
  // Negative sizes: 8 texels x 4 = 32 window units, from y 200 down to 168 (y upwards).
  const auto sprite = [&](float x, std::uint16_t flags, std::uint8_t transparency, std::uint8_t hidden) {
    auto s = std::make_shared<game::HudSprite>();
    s->hidden = hidden;
    s->handle = texture;
    s->draw.x = x;
    s->draw.y = 200.0f;
    s->draw.flags = flags;
    s->draw.transparency = transparency;
    game::overlay_images.push_back(s);
  };
  sprite(40.0f, 0, 0, 0);
  sprite(100.0f, 0, 0, 1);
  sprite(140.0f, 0x2, 0, 0);
  sprite(240.0f, 0, 255, 0);
  // The texture's first use uploads it inside the frame, waiting for that upload alone.
  queue_waits = 0;
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  real_queue_wait = d.vkQueueWaitIdle;
  d.vkQueueWaitIdle = counted_queue_wait;
  const bool drawn = rig.frame({});
  d.vkQueueWaitIdle = real_queue_wait;
  ASSERT_TRUE(drawn);
  EXPECT_EQ(queue_waits, 0);
  rig.context.device.waitIdle();
  rig.save("overlay_sprites.png");
  EXPECT_PIXEL(rig, 44, 56, red);
  EXPECT_PIXEL(rig, 68, 56, green);
  EXPECT_PIXEL(rig, 76, 56, black);
  EXPECT_PIXEL(rig, 44, 36, black);
  // A hidden sprite draws nothing; a mirrored one swaps its left and right; transparency 255
  // draws with alpha 0.
  EXPECT_PIXEL(rig, 116, 56, black);
  EXPECT_PIXEL(rig, 144, 56, green);
  EXPECT_PIXEL(rig, 168, 56, red);
  EXPECT_PIXEL(rig, 256, 56, black);

  // Each frame in flight keeps its sprites' sets: later frames allocate and write none, until
  // the sprites' texture is replaced in its bank.
  ASSERT_TRUE(rig.frame({}));
  set_writes = 0;
  real_update_sets = d.vkUpdateDescriptorSets;
  d.vkUpdateDescriptorSets = counted_update_sets;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(rig.frame({}));
  const int steady = set_writes;
  rig.textures.put_image(texture, rig.textures.take_image(green_texture));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(rig.frame({}));
  d.vkUpdateDescriptorSets = real_update_sets;
  rig.context.device.waitIdle();
  EXPECT_EQ(steady, 0);
  EXPECT_EQ(set_writes, 6) << "three drawn sprites, once per frame in flight";
  EXPECT_PIXEL(rig, 44, 56, green);
  game::overlay_images.clear();
}

// MOVIES/MOVIE33 (movie id 23: 30 frames at 30 fps, looping, full screen): frame k is a 4 x 4
// texture whose 5-bit red is k.
int add_movie_group(QuadRig& rig) {
  RomGroup g;
  g.mode = 2;
  for (int k = 0; k < 30; ++k) {
    g.textures.push_back(
        solid_rom_texture("F" + std::to_string(k), 4, 4, static_cast<std::uint16_t>(k << 11)));
  }
  return rig.add_group(make_movie_group_name(33), g);
}

Rgb movie_colour(int k) { return {test::expand_565_five(k), 0, 0}; }

// The clips' reader threads have read what they were asked for, as a frame some time later finds.
void settle_movie_reads() {
  for (int i = 0; i < 10000 && movie_frames_being_read() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(movie_frames_being_read(), 0) << "the movie pictures were not read within ten seconds";
}

TEST_F(QuadDrawing, MovieClipAdvancesOnTheGameClockAndShowsEachFrame) {
  EXPECT_EQ(make_movie_group_name(0), "MOVIES/MOVIE0");
  EXPECT_EQ(make_movie_group_name(255), "MOVIES/MOVIE255");
  EXPECT_EQ(movie_clip_rows[4], 3);
  EXPECT_EQ(1000 / movie_clip_defs[6].fps, 10);

  QuadRig rig(320, 240);
  load_base(rig);
  add_movie_group(rig);
  MovieClipDrawer drawer(rig.textures, rig.quads);
  std::unique_ptr<MovieClip> clip;
  set_movie_clip(rig.textures, 23, clip);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->x1, 640.0f);
  EXPECT_TRUE(clip->advance(0)) << "a hidden clip reports true";
  clip->show();

  const auto show = [&](int expected_frame) {
    ASSERT_TRUE(rig.frame([&] { drawer.draw(*clip); }));
    rig.context.device.waitIdle();
    EXPECT_EQ(clip->current_frame, expected_frame);
    EXPECT_PIXEL(rig, 160, 120, movie_colour(expected_frame));
  };
  // Frame f + 1 once more than 33 f - 8 ms have passed since the start.
  const struct {
    std::int32_t now;
    int frame;
  } steps[] = {{1000, 0}, {1001, 1}, {1025, 1}, {1026, 2}, {1058, 2}, {1059, 3}, {1092, 4}};
  const TextureLoader& pictures = get_object_loader(clip->bank)->texture_loader();
  for (const auto& step : steps) {
    settle_movie_reads();
    EXPECT_FALSE(clip->advance(step.now));
    // The frame's picture was read ahead by the clip's reader, not by the frame.
    EXPECT_FALSE(pictures.is_loaded(step.frame)) << step.frame;
    show(step.frame);
  }
  // A paused clip keeps its frame; a hidden one is not drawn.
  clip->paused = 1;
  clip->advance(1500);
  EXPECT_EQ(clip->current_frame, 4);
  clip->paused = 0;
  clip->hide();
  ASSERT_TRUE(rig.frame([&] { drawer.draw(*clip); }));
  EXPECT_TRUE(rig.quads.batches().empty());
  clip->show();
  // A jump to a picture nobody asked for yet reads nothing in the frame either: it is shown once
  // the reader has it (the picture before stays meanwhile).
  clip->current_frame = 20;
  clip->advance(1500);
  EXPECT_FALSE(pictures.is_loaded(20));
  settle_movie_reads();

  // Looping: past frame 29 the clip wraps to 0 and restarts its timing.
  clip->start_time = 1;
  clip->current_frame = 29;
  // As showing frame 29 would have: the pictures after it, wrapping to the first, are read ahead.
  clip->reader->read_ahead(29, MovieClip::read_ahead, clip->def->frame_count);
  settle_movie_reads();
  clip->advance(5000);
  EXPECT_EQ(clip->current_frame, 0);
  EXPECT_EQ(clip->start_time, 5000);
  show(0);
  destroy_movie_clip(clip);
}

TEST_F(QuadDrawing, DestroyingAClipWhileItsFrameIsInFlightDefersItsImages) {
  QuadRig rig(320, 240);
  load_base(rig);
  add_movie_group(rig);
  MovieClipDrawer drawer(rig.textures, rig.quads);
  std::unique_ptr<MovieClip> clip;
  set_movie_clip(rig.textures, 23, clip);
  clip->show();
  settle_movie_reads();
  clip->advance(100);
  const std::weak_ptr<StreamingTexture> streaming = clip->streaming;
  ASSERT_TRUE(rig.frame([&] { drawer.draw(*clip); }));
  // No wait: the frame that samples the clip's image may still run.
  const std::uint32_t f = rig.manager.frame_index;
  destroy_movie_clip(clip);
  EXPECT_TRUE(streaming.expired());
  EXPECT_FALSE(rig.deletion.for_release(f).empty()) << "the frames went to a deletion queue";
  EXPECT_THROW(rig.textures.get_prepared_image(make_asset_handle(asset_handle_loader(red_texture) + 1, 0)),
               std::runtime_error);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.frame({}));
  rig.context.device.waitIdle();
  EXPECT_PIXEL(rig, 160, 120, black);
}

// A clip started in a frame reads no file there and waits for no GPU work, also while its slot's
// streaming texture still copies the clip before: its group's index and first picture are read on
// its reader thread, and it shows that picture once read.
TEST_F(QuadDrawing, AClipStartsWithoutReadingOrWaitingAndShowsItsFirstPictureOnceRead) {
  QuadRig rig(320, 240);
  load_base(rig);
  add_movie_group(rig);
  // MOVIES/MOVIE2 (movie id 1, full screen), on disk but not registered: picture k's red is 20 + k.
  RomGroup g;
  g.mode = 2;
  for (int k = 0; k < 4; ++k)
    g.textures.push_back(
        solid_rom_texture("G" + std::to_string(k), 4, 4, static_cast<std::uint16_t>((20 + k) << 11)));
  write_group(rig.dir.path(), make_movie_group_name(2), g);
  MovieClipDrawer drawer(rig.textures, rig.quads);
  std::unique_ptr<MovieClip> clip;
  set_movie_clip(rig.textures, 23, clip);
  clip->show();
  settle_movie_reads();
  clip->advance(100);
  ASSERT_TRUE(rig.frame([&] { drawer.draw(*clip); }));

  const platform::FrameStalls before = platform::frame_stalls();
  {
    const platform::FrameScope in_frame;
    ASSERT_TRUE(rig.frame([&] {
      set_movie_clip(rig.textures, 1, clip);
      clip->show();
      clip->advance(200);
      drawer.draw(*clip);
    }));
    EXPECT_FALSE(clip->picture_shown()) << "nothing is read yet";
    for (int i = 0; i < 3; ++i) {
      settle_movie_reads();
      ASSERT_TRUE(rig.frame([&] {
        clip->advance(200);
        drawer.draw(*clip);
      }));
    }
  }
  const platform::FrameStalls after = platform::frame_stalls();
  EXPECT_EQ(after.file_reads, before.file_reads) << after.last;
  EXPECT_EQ(after.gpu_waits, before.gpu_waits) << after.last;
  rig.context.device.waitIdle();
  ASSERT_TRUE(clip->picture_shown());
  EXPECT_EQ(clip->current_frame, 1);
  EXPECT_PIXEL(rig, 160, 120, movie_colour(21));
  destroy_movie_clip(clip);
}

TEST_F(QuadDrawing, ScreenshotOfAllFourKinds) {
  QuadRig rig(640, 480);
  load_base(rig);
  const int movie_bank = add_movie_group(rig);
  ASSERT_GT(movie_bank, 0);
  rig.lighting.fog_enabled = true;
  for (int i = 0; i < 64; ++i) rig.lighting.fog_table[i] = float(i) / 64.0f;
  const SceneUniforms block = rig.scene_block();
  const float z = (8.0f - block.projection[14]) / block.projection[10];
  const float x = z / block.projection[0], y = z / block.projection[5];
  // World quad: the lower half of the view, fogged white.
  game::world_quads[0] = game::WorldQuad{
      0, 4, 0, {{{-x, -y, z}, {x, -y, z}, {x, 0, z}, {-x, 0, z}}}, 1.0f, make_asset_handle(0, 1)};
  rig.world_quad_count = 1;
  // Overlay: a green sprite in the top-left corner (window units, y upwards).
  game::hud_scale_x = 1.0f;
  game::hud_scale_y = 1.0f;
  auto s = std::make_shared<game::HudSprite>();
  s->handle = green_texture;
  s->draw.x = 20.0f;
  s->draw.y = 460.0f;
  s->draw.width = 100.0f;
  s->draw.height = 100.0f;
  game::overlay_images.push_back(s);
  // Movie clip in the top-right corner, on frame 5.
  MovieClipDrawer drawer(rig.textures, rig.quads);
  std::unique_ptr<MovieClip> clip;
  set_movie_clip(rig.textures, 23, clip);
  clip->show();
  clip->x0 = 500.0f;
  clip->y0 = 360.0f;
  clip->x1 = 620.0f;
  clip->y1 = 460.0f;
  clip->current_frame = 5;
  clip->start_time = 1;
  clip->shown_frame = 4;
  clip->paused = 1;
  // The first call asks the reader for frame 5, the second shows it.
  clip->advance(2);
  settle_movie_reads();
  clip->advance(2);
  const BitmapFont& font = rig.quads.fonts()[8];
  ASSERT_TRUE(rig.frame(
      [&] {
        ScreenQuad q;
        make_solid_quad(q, 320, 360, 100, 40, 0x0000FF, 255, 64, 0);
        rig.quads.push_quad(q);
        for (int i = 0; i < 3; ++i) {
          const auto& c = font.centres[static_cast<unsigned char>('A' + i)];
          make_centered_quad(q, font.texture.handle, 260.0f + 40.0f * float(i), 280.0f, 15.0f, 15.0f, c[0],
                             c[1], font.half_cell[0], font.half_cell[1], 0xFFFFFFFFu, 0);
          rig.quads.push_quad(q);
        }
        drawer.draw(*clip);
      },
      [&](FrameContext& frame) { rig.world_quad_renderer.draw(frame, rig.world_quads); }));
  rig.context.device.waitIdle();
  rig.save("all_four_kinds.png");
  EXPECT_PIXEL(rig, 320, 400, (Rgb{223, 223, 223}));
  EXPECT_PIXEL(rig, 70, 70, green);
  EXPECT_PIXEL(rig, 560, 70, movie_colour(5));
  EXPECT_PIXEL(rig, 260, 200, red);
  EXPECT_PIXEL(rig, 222, 120, red);
  game::overlay_images.clear();
  destroy_movie_clip(clip);
}

} // namespace
} // namespace tvl
