// The shell's immediate-mode interface over Dear ImGui: back ends, fonts, the ten window
// slots, the window stack and the action queue drained once per frame.
#pragma once

#include "ui/font_atlas_start.hpp"
#include "ui/ui_action.hpp"
#include "ui/ui_context.hpp"
#include "ui/ui_fonts.hpp"
#include "ui/ui_window.hpp"

#include <SDL2/SDL_events.h>
#include <vulkan/vulkan.hpp>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tvl {

class Application;
class VulkanContext;
class Window;
class SwapchainManager;
class RenderCamera;
class DeletionQueue;
class SamplerCache;
class Config;
class AssetStore;
class SaveDataFolder;
class InputManager;
class AudioSystem;
class GpuBuffer;

namespace neov {
class SaveDataStore;
}

struct UiWindowSlot {
  std::unique_ptr<UiWindow> window;
  bool open = false;
};

class UiLayer {
public:
  // Without a Vulkan context and window (tests) the layer runs ImGui alone, with no back ends.
  UiLayer(Application* app, VulkanContext* context, Window* window, SwapchainManager* swapchain_manager,
          RenderCamera* camera, DeletionQueue* deletion_queue, SamplerCache* sampler_cache, Config* config,
          AssetStore* asset_store, SaveDataFolder* save_data_folder, InputManager* input, AudioSystem* audio,
          ui::FontAtlasStart* fonts_ahead = nullptr);
  ~UiLayer();
  UiLayer(const UiLayer&) = delete;
  UiLayer& operator=(const UiLayer&) = delete;

  bool handle_event(const SDL_Event& event);
  // Submits the start-up's font upload first, when the frame loop has not yet.
  void begin_frame();
  // Submits the recorded font-image upload, if any; without waiting. Main thread.
  void submit_font_upload();
  // Makes the font image and submits its upload, without waiting, unless it is made already. A game
  // started straight away shows no interface on its first screens, so its launch leaves the image
  // (whose sampling the software driver builds code for) to this: the interface's warm-up after
  // the first frame, or the first frame that draws the interface.
  void make_font_texture();
  // Builds the fonts, style and theme when the construction left them: a game started straight
  // away shows no interface on its first screens, so its launch builds them once the warm-up
  // keeps the driver's queue busy (the frame loop calls this), or at the latest when a frame or
  // the font image needs them. Nothing once built.
  void build_deferred_fonts();
  void process_actions(bool& running, std::uint8_t& requested_game);
  // Writes what this frame's windows asked of the atlas (the main menu's emblem mix) on the frame's
  // command buffer, before its render pass; frame_index is the frame slot, 0 or 1. Whether it
  // wrote anything (the atlas the frame draws with changed).
  bool record_uploads(vk::CommandBuffer command_buffer, std::uint32_t frame_index);
  // Ends the frame's windows and builds its draw lists (once a frame): a frame loop that looks at
  // what the interface will draw calls it before its render pass.
  const ImDrawData* build_draw_data();
  // Draws the frame's lists, built first when build_draw_data was not called.
  void render(vk::CommandBuffer command_buffer);
  // Draws one triangle that covers no pixel through the Vulkan back end's pipeline, inside a pass
  // of the frame's formats at least width x height in size (the boot's warm-up of its first draw).
  void warm_up(vk::CommandBuffer command_buffer, float width, float height);
  void end_frame();

  void push_window(std::uint8_t kind);
  neov::SaveDataStore* ensure_save_data();
  void apply_interface_scale();

  void open_window(std::uint8_t kind);
  void close_window(std::uint8_t kind);
  bool close_top_window();
  bool request_close(std::uint8_t kind);
  void close_all_windows();
  // The escape navigation key: asks each window from the top down, stopping at a refusal.
  void close_windows_from_top();

  // A message shown over every window until dismissed (a game that had to stop, for one). Messages
  // that come while one is on show wait their turn, so each is seen once.
  void show_message(std::string title, std::string text);
  // The message on show (the first waiting), empty when none is.
  const std::string& message() const;
  const std::string& message_heading() const;

  UiWindowSlot& slot(std::uint8_t kind) { return slots[kind]; }
  const std::vector<std::uint8_t>& windows_open() const { return window_stack; }
  UiContext& ui_context() { return ui; }

private:
  void init(ui::FontAtlasStart* fonts_ahead);
  void init_vulkan_backend();
  // The largest font texture the device takes.
  ui::TextureLimit texture_limit() const;
  // Records the font image's upload; submit_font_upload submits it.
  void upload_font_texture();
  // Whether the back end has its font image (upload_font_texture has run).
  bool font_texture_made = false;
  // The fonts wait for build_deferred_fonts.
  bool fonts_deferred_ = false;
  void release_font_upload() noexcept;
  void rebuild_font_texture();
  void shutdown_backends() noexcept;
  void slot_pass(std::uint8_t kind);
  void take_window_mouse_position();
  std::unique_ptr<UiWindow> make_window(std::uint8_t kind);
  void feed_navigation();
  // Whether Enter's press chooses the highlighted item this frame.
  bool enter_chooses(const ImGuiIO& io);
  void back_handling();
  void draw_message();
  void refresh_images();

  Application* app;
  VulkanContext* context;
  Window* window;
  SwapchainManager* swapchain_manager;
  RenderCamera* camera;
  DeletionQueue* deletion_queue;
  SamplerCache* sampler_cache;
  Config* config;
  AssetStore* asset_store;
  SaveDataFolder* save_data_folder;
  InputManager* input;
  AudioSystem* audio;
  UiActionQueue actions;
  std::vector<std::uint8_t> window_stack;
  UiContext ui;
  std::array<UiWindowSlot, ui_window_slot_count> slots;
  float pending_scale = 0.0f;
  bool scale_pending = false;
  std::unique_ptr<neov::SaveDataStore> save_data;

  // The atlas built ahead (FontAtlasStart), shared with the context, which is destroyed first.
  std::unique_ptr<ImFontAtlas> shared_atlas_;
  ImGuiContext* imgui = nullptr;
  bool sdl_backend = false;
  // Shared with the deletion-queue callback that shuts the Vulkan back end down, so whichever
  // of the flush and the destructor comes first does it once.
  struct VulkanBackend {
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    bool initialised = false;
  };
  std::shared_ptr<VulkanBackend> backend;
  // Whether build_draw_data has run since begin_frame.
  bool draw_data_built = false;
  // Whether the back end's pipeline has drawn; a new back end (a rebuilt font atlas) starts over.
  bool pipeline_drawn = false;
  // The emblem mix the device's atlas holds: the older game's emblem alone (level 0) as uploaded.
  int atlas_mix_level = 0;
  // The two games' emblems the mix is made from, drawn once when first mixed.
  std::vector<unsigned char> past_emblem_texels;
  std::vector<unsigned char> future_emblem_texels;
  // One mix on its way to the atlas per frame slot: a slot is written again only once the frame
  // that last copied from it is done.
  std::array<std::unique_ptr<GpuBuffer>, 2> mix_staging;
  // The font image's upload, recorded and not yet submitted.
  vk::CommandBuffer font_upload_;
  // MenuNavKey bits the navigation keys hold, fed to ImGui's gamepad navigation.
  std::uint32_t nav_held = 0;
  // Whether Enter (or the keypad's) is down, and whether its press chooses as Space does.
  bool enter_was_down_ = false;
  bool enter_chooses_ = false;
  // ImGui 1.86 takes a frame's input all at once: a press that came in the same frame as a move
  // of the pointer would land where the pointer was before. Such presses reach it a frame after
  // the move, which ImGui has then seen alone.
  bool pointer_moved = false;
  std::vector<SDL_Event> held_presses;
  std::vector<SDL_Event> due_presses;
  // ImGui 1.86 reads a key as down or up once a frame, so a key let go in the frame it went down
  // in would never be seen. Its key-up waits for the next frame, and every key or text event
  // after it waits behind it, so the keys reach ImGui in the order they were typed.
  std::vector<SDL_Event> waiting_keys;
  std::bitset<SDL_NUM_SCANCODES> keys_down_this_frame;
  // Hands a key or text event to the SDL back end unless it has to wait; false when it waits.
  bool pass_key_event(const SDL_Event& event);
  struct Message {
    std::string title;
    std::string text;
  };
  // The first is on show; its popup is opened once message_opened is set.
  std::deque<Message> messages;
  bool message_opened = false;
};

} // namespace tvl
