// The frame loop's own resources (the scene uniform block and the game-scene renderers) and one
// frame of it: events, game switches, the active game's frame, the scene, the render pass with
// the UI, and presentation. Application::run steps it until the program ends; a test steps it
// frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "app/interface_frame_key.hpp"
#include "app/undrawn_frame_pacer.hpp"
#include "render/overlay_image.hpp"
#include "render/scene_buffers.hpp"
#include "render/still_frame_cache.hpp"

namespace tvl {

class Application;
class FrameCapture;
class ObjectRenderer;
class PipelineWarmUp;
struct FrameContext;
class OverlayImageRenderer;
class QuadRenderer;
class Swapchain;
class VulkanContext;
class WorldQuadRenderer;

namespace game {
class ObjectDrawLists;
}

struct FrameOptions {
  // Without drawing the frame still reads input, switches games and runs the game's frame, but
  // takes no swapchain image and builds no UI (headless stepping).
  bool draw = true;
  // Receives a copy of the drawn frame.
  FrameCapture* capture = nullptr;
  // A frame with nothing to draw on (a minimised window) waits for the window system until its
  // deadline instead of spinning; a test that steps frames on a clock of its own leaves the wait
  // out, or gives the clock below.
  bool idle_wait = true;
  // The time and the wait of undrawn frames; null: the steady clock and the window's event wait.
  UndrawnFrameClock* undrawn_clock = nullptr;
  // Runs after the game's frame has listed its quads and before they are drawn: a test's own
  // screen quads drawn over the game's.
  std::function<void()> after_game_frame;
};

class FrameLoop {
public:
  // Builds the renderers against the first swapchain's render pass and enters the active game.
  explicit FrameLoop(Application& app);
  // Waits for the device first: frames in flight still use what goes here.
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // One frame; false once the program is to end (quit action, window closed, the UI's Exit).
  bool step(const FrameOptions& options = {});
  bool running() const { return running_; }
  // Whether the last frame drawn had a scene that tests depth (else the pass left depth unloaded).
  bool depth_tested() const { return depth_tested_; }
  // Frames shown before the game's boot: 1, or 0 when the window had nothing to show on.
  int start_frames() const { return start_frames_; }
  // Frames that recorded a render pass, and frames shown again from a copy of the picture before.
  std::uint64_t frames_drawn() const { return frames_drawn_; }
  std::uint64_t frames_copied() const { return frames_copied_; }
  // Frames that drew nothing, shown as their clear colour alone.
  std::uint64_t frames_cleared() const { return frames_cleared_; }

private:
  // Events, a failed game's return to the shell, a requested game switch, merged input and the
  // menus that input opens.
  void read_input();
  // A frame of the pass's clear colour alone, shown while the warm-up and the game's boot run.
  void present_start_frame();
  // Draws the renderers of the first screens in each of their draw states once, off screen and
  // ahead of the first frame on the queue, so that no frame's first draw in a state waits for the
  // driver to build its code.
  void warm_up_pipelines();
  // The renderers of screens (warm_up_pipelines), as bits.
  static constexpr unsigned warm_overlays = 1;
  static constexpr unsigned warm_quads = 2;
  static constexpr unsigned warm_interface = 4;
  // Records those of parts in frame's pass on the warm-up target.
  void warm_up_screens(FrameContext& frame, unsigned parts);
  // The interface's draw state after the first frame drawn, when the first screens had none of
  // it; waited for, outside the frame.
  void warm_up_interface();
  // The same for the scenes' renderers and the screens' not yet warmed in the frame after the
  // game's first, on frame's command buffer before its pass.
  void warm_up_scene_pipelines(FrameContext& frame);
  // The scene and the render pass on the acquired image, then presentation; returns the frame
  // slot drawn.
  std::uint32_t draw(vk::CommandBuffer command_buffer, FrameCapture* capture);
  // draw; when drawing a game's frame fails, the game is sent back to the shell with the reason
  // and the frame is presented as far as it got (present_failed_frame).
  std::uint32_t draw_or_stop_game(vk::CommandBuffer command_buffer, FrameCapture* capture);
  std::uint32_t present_failed_frame(vk::CommandBuffer command_buffer, FrameCapture* capture);
  // How far draw has come, for a failure's way out.
  enum class DrawStage : std::uint8_t { starting, recording, in_render_pass, presenting };

  // What besides its lists a frame of the interface alone draws on.
  InterfaceFrameTarget interface_target(const Swapchain& swapchain) const;

  // The first frame presented ends the launch; its steps go to the log.
  void end_launch_timeline();

  Application& app_;
  // Until the first frame is presented, its steps are steps of the launch.
  bool launch_open_ = false;
  // Released on every way out, also when a later constructor step throws.
  SceneBuffers scene_;
  std::array<vk::DescriptorSet, 2> scene_sets_;
  std::unique_ptr<OverlayImageRenderer> overlay_renderer_;
  // The frame's overlay list, kept to reuse its storage.
  std::vector<OverlayImage> overlay_images_;
  std::unique_ptr<QuadRenderer> quad_renderer_;
  std::unique_ptr<WorldQuadRenderer> world_quad_renderer_;
  std::unique_ptr<ObjectRenderer> object_renderer_;
  std::unique_ptr<game::ObjectDrawLists> object_lists_;
  // The warm-up's target. Kept while the loop runs: a texture made after its release can take the
  // memory it had, and the validation layer, which does not see the host's wait for the frame that
  // drew on it, takes that texture's first reads for reads of the target's writes.
  std::unique_ptr<PipelineWarmUp> warm_up_;
  bool scenes_warmed_ = false;
  // The screens' renderers not warmed before the first frame, as warm_ bits.
  unsigned screens_left_to_warm_ = 0;
  // The picture of the last frame, when it was of the interface alone, and this frame's.
  InterfaceFrameKey last_frame_key_;
  InterfaceFrameKey frame_key_;
  // Holds the last frame's picture when still_frame_kept_; made when a picture first holds still.
  std::unique_ptr<StillFrameCache> still_frame_;
  bool still_frame_kept_ = false;
  DrawStage draw_stage_ = DrawStage::starting;
  std::uint64_t frames_drawn_ = 0;
  std::uint64_t frames_copied_ = 0;
  std::uint64_t frames_cleared_ = 0;
  bool running_ = true;
  bool depth_tested_ = true;
  int start_frames_ = 0;
  std::uint8_t requested_game_ = 0;
  WindowEventClock window_clock_;
  UndrawnFramePacer undrawn_pace_;
};

} // namespace tvl
