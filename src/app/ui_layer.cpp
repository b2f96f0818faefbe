// The shell's immediate-mode interface over Dear ImGui: back ends, fonts, the ten window
// slots, the window stack and the action queue drained once per frame.
#include "app/ui_layer.hpp"

#include "core/app_globals.hpp"
#include "app/application.hpp"
#include "core/config.hpp"
#include "app/game_settings_windows.hpp"
#include "app/main_menu.hpp"
#include "app/pause_menu.hpp"
#include "app/system_settings_window.hpp"
#include "app/text_viewer.hpp"
#include "ui/ui_fonts.hpp"
#include "render/window.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/simulation_thread.hpp"
#include "input/input_manager.hpp"
#include "input/keyboard_mouse_device.hpp"
#include "app/save_data_window.hpp"
#include "neov/save_data_store.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/swapchain.hpp"
#include "render/swapchain_manager.hpp"
#include "render/vulkan_context.hpp"
#include "ui/ui_emblems.hpp"
#include "ui/ui_widgets.hpp"
#include "platform/frame_stalls.hpp"
#include "platform/launch_timeline.hpp"
#include "app/setup_wizard.hpp"

#include <imgui_impl_sdl.h>
#include <imgui_impl_vulkan.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>
#include <cmath>

namespace tvl {

namespace {

// MenuNavKey bits.
constexpr std::uint32_t nav_up = 1, nav_right = 2, nav_down = 4, nav_left = 8, nav_action = 16, nav_back = 32,
                        nav_escape = 64;

// Every window slot has its own window; a kind past them would get this one, which closes again
// at once.
class UnknownWindow final : public UiWindow {
public:
  UnknownWindow(UiContext* ctx, std::uint8_t kind) : UiWindow(ctx, kind) {}
  void draw(bool* open) override { *open = false; }
};

PFN_vkVoidFunction load_vulkan_function(const char* name, void* instance) {
  return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr(static_cast<VkInstance>(instance), name);
}

float fitted_scale(float configured, float display_scale) {
  if (configured >= 0.5f) return configured;
  if (std::isnan(display_scale)) return 0.5f;
  return std::clamp(display_scale, 0.5f, 4.0f);
}

} // namespace

UiLayer::UiLayer(Application* app, VulkanContext* context, Window* window,
                 SwapchainManager* swapchain_manager, RenderCamera* camera, DeletionQueue* deletion_queue,
                 SamplerCache* sampler_cache, Config* config, AssetStore* asset_store,
                 SaveDataFolder* save_data_folder, InputManager* input, AudioSystem* audio,
                 ui::FontAtlasStart* fonts_ahead)
    : app(app),
      context(context),
      window(window),
      swapchain_manager(swapchain_manager),
      camera(camera),
      deletion_queue(deletion_queue),
      sampler_cache(sampler_cache),
      config(config),
      asset_store(asset_store),
      save_data_folder(save_data_folder),
      input(input),
      audio(audio) {
  ui.actions = &actions;
  ui.window_stack = &window_stack;
  try {
    init(fonts_ahead);
  } catch (...) {
    shutdown_backends();
    throw;
  }
}

UiLayer::~UiLayer() {
  for (auto& staging : mix_staging) staging.reset();
  save_data.reset();
  for (std::size_t i = slots.size(); i-- > 0;) slots[i].window.reset();
  shutdown_backends();
}

void UiLayer::shutdown_backends() noexcept {
  if (imgui == nullptr) return;
  ImGui::SetCurrentContext(imgui);
  release_font_upload();
  if (backend && backend->initialised) {
    // The final flush normally did this already; reaching it here means the application was
    // torn down before that flush (a failed construction).
    if (backend->device != VK_NULL_HANDLE && context != nullptr) {
      try {
        context->wait_idle();
      } catch (const std::exception& e) {
        spdlog::error("UI: waiting for the device before shutting the interface down failed: {}", e.what());
      }
    }
    ImGui_ImplVulkan_Shutdown();
    backend->initialised = false;
  }
  if (backend && backend->pool != VK_NULL_HANDLE) {
    VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyDescriptorPool(backend->device, backend->pool, nullptr);
    backend->pool = VK_NULL_HANDLE;
  }
  if (sdl_backend) {
    ImGui_ImplSDL2_Shutdown();
    sdl_backend = false;
  }
  ImGui::DestroyContext(imgui);
  imgui = nullptr;
}

void UiLayer::init(ui::FontAtlasStart* fonts_ahead) {
  // 1. Interface scale: the configured one, else the display's.
  const float configured = config->display.interface_scale;
  const float s = fitted_scale(configured, window != nullptr ? window->display_scale : 1.0f);
  if (!(s == configured)) {
    config->display.interface_scale = s;
    config->display.changed = 1;
  }

  // 4. Contexts, over the atlas built ahead at this scale when there is one.
  UiFonts fonts_built_ahead;
  if (fonts_ahead != nullptr) shared_atlas_ = fonts_ahead->take(s, fonts_built_ahead);
  imgui = ImGui::CreateContext(shared_atlas_.get());
  ImGui::SetCurrentContext(imgui);

  // 5. Input and output settings.
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (window == nullptr) {
    // Without the SDL back end nothing maps keys; keyboard navigation needs one.
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  }

  // 6. The SDL back end on the window.
  platform::launch_step("UI: SDL back end");
  if (window != nullptr && window->sdl_window != nullptr) {
    if (!ImGui_ImplSDL2_InitForVulkan(window->sdl_window))
      throw std::runtime_error("ImGui: SDL back end failed");
    sdl_backend = true;
  }

  // 3, 7-10. The Vulkan back end with its descriptor pool.
  platform::launch_step("UI: Vulkan back end");
  if (context != nullptr) init_vulkan_backend();

  // 11. Fonts, style and theme at the scale; the font texture is uploaded once built. Fonts built
  // ahead (FontAtlasStart) take only their style here. Without them a game's launch builds them
  // later (build_deferred_fonts), beside the driver's first work.
  ui.interface_scale = s;
  const bool built_ahead = shared_atlas_ && ui::atlas_fits(*shared_atlas_, texture_limit());
  if (built_ahead) {
    ui.fonts = fonts_built_ahead;
    ui::apply_interface_style(s);
  }
  fonts_deferred_ = !built_ahead && context != nullptr && active_game.load() != 0;
  if (!built_ahead && !fonts_deferred_) {
    platform::launch_step("UI: fonts");
    apply_interface_scale();
  }
  platform::launch_step("UI: font upload");
  // Submitted once the frame loop's pipelines are built (submit_font_upload), as the software
  // driver makes a pipeline wait for the work its queue runs. Only the shell's first screen shows
  // the interface; a game's launch leaves the image to make_font_texture.
  if (context != nullptr && active_game.load() == 0) upload_font_texture();
  platform::launch_step("UI: windows");
  refresh_images();
}

void UiLayer::init_vulkan_backend() {
  backend = std::make_shared<VulkanBackend>();
  backend->device = static_cast<VkDevice>(context->device);

  vk::DescriptorPoolSize pool_size{vk::DescriptorType::eCombinedImageSampler, 3};
  vk::DescriptorPoolCreateInfo pool_info;
  pool_info.flags = vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet;
  pool_info.maxSets = 3;
  pool_info.poolSizeCount = 1;
  pool_info.pPoolSizes = &pool_size;
  backend->pool = static_cast<VkDescriptorPool>(context->device.createDescriptorPool(pool_info));

  VkInstance instance = static_cast<VkInstance>(context->instance);
  if (!ImGui_ImplVulkan_LoadFunctions(load_vulkan_function, instance))
    throw std::runtime_error("ImGui: Failed to load Vulkan functions");

  Swapchain& swapchain = *swapchain_manager->swapchain;
  ImGui_ImplVulkan_InitInfo info{};
  info.Instance = instance;
  info.PhysicalDevice = static_cast<VkPhysicalDevice>(context->physical_device);
  info.Device = backend->device;
  info.QueueFamily = context->queue_families.graphics_family;
  info.Queue = static_cast<VkQueue>(context->graphics_queue->queue);
  info.PipelineCache = VK_NULL_HANDLE;
  info.DescriptorPool = backend->pool;
  info.Subpass = 0;
  info.MinImageCount = std::max<std::uint32_t>(2, swapchain.image_count());
  info.ImageCount = info.MinImageCount;
  info.MSAASamples = static_cast<VkSampleCountFlagBits>(swapchain.sample_count());
  info.Allocator = nullptr;
  info.CheckVkResultFn = nullptr;
  if (!ImGui_ImplVulkan_Init(&info, static_cast<VkRenderPass>(swapchain.render_pass)))
    throw std::runtime_error("ImGui: Vulkan back end failed");
  backend->initialised = true;

  // The shared queue is flushed only at shutdown: the back end goes with the device's last
  // resources, whatever the order the UI layer itself is destroyed in.
  std::weak_ptr<VulkanBackend> weak = backend;
  ImGuiContext* ctx = imgui;
  deletion_queue->push_callback([weak, ctx] {
    auto b = weak.lock();
    if (!b) return;
    if (b->initialised) {
      ImGuiContext* previous = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(ctx);
      ImGui_ImplVulkan_Shutdown();
      ImGui::SetCurrentContext(previous);
      b->initialised = false;
    }
    if (b->pool != VK_NULL_HANDLE) {
      VULKAN_HPP_DEFAULT_DISPATCHER.vkDestroyDescriptorPool(b->device, b->pool, nullptr);
      b->pool = VK_NULL_HANDLE;
    }
  });
}

void UiLayer::upload_font_texture() {
  // Recorded on a one-time command buffer now; submitted by submit_font_upload.
  release_font_upload();
  font_upload_ = begin_single_time_commands(context->command_pool, context->device);
  ImGui_ImplVulkan_CreateFontsTexture(static_cast<VkCommandBuffer>(font_upload_));
  font_texture_made = true;
  // A built atlas holds the older game's emblem where the mix goes.
  atlas_mix_level = 0;
}

void UiLayer::build_deferred_fonts() {
  if (!fonts_deferred_) return;
  fonts_deferred_ = false;
  ImGui::SetCurrentContext(imgui);
  platform::launch_step("UI: fonts");
  apply_interface_scale();
}

void UiLayer::make_font_texture() {
  build_deferred_fonts();
  if (font_texture_made || context == nullptr || !backend || !backend->initialised) return;
  ImGui::SetCurrentContext(imgui);
  upload_font_texture();
  submit_font_upload();
  // The emblems' pictures name the atlas's texture, which is the new image.
  refresh_images();
}

void UiLayer::submit_font_upload() {
  if (!font_upload_) return;
  // Submitted through the graphics queue's lock, which the asset upload thread also takes, and
  // not waited for: the frames that sample the font image are submitted after it on the same
  // queue. Its staging buffer goes once the copy is done (or with every upload when the device is
  // idle, which a rebuild and the shutdown wait for first).
  std::weak_ptr<VulkanBackend> weak = backend;
  ImGuiContext* ctx = imgui;
  std::shared_ptr<void> staging(nullptr, [weak, ctx](void*) {
    const auto b = weak.lock();
    if (!b || !b->initialised) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    ImGui::SetCurrentContext(previous);
  });
  const vk::CommandBuffer cb = std::exchange(font_upload_, vk::CommandBuffer{});
  context->submit_upload(cb, {std::move(staging)});
}

void UiLayer::release_font_upload() noexcept {
  if (!font_upload_) return;
  // Never submitted: nothing on the GPU uses its staging.
  free_command_buffer(context->command_pool, context->device,
                      std::exchange(font_upload_, vk::CommandBuffer{}));
  if (backend && backend->initialised) ImGui_ImplVulkan_DestroyFontUploadObjects();
}

void UiLayer::rebuild_font_texture() {
  // The Vulkan back end of this ImGui keeps one font image; a new atlas means building the
  // back end anew once the device no longer uses the old one.
  context->wait_idle();
  ImGui_ImplVulkan_Shutdown();
  backend->initialised = false;
  VULKAN_HPP_DEFAULT_DISPATCHER.vkResetDescriptorPool(backend->device, backend->pool, 0);
  Swapchain& swapchain = *swapchain_manager->swapchain;
  ImGui_ImplVulkan_InitInfo info{};
  info.Instance = static_cast<VkInstance>(context->instance);
  info.PhysicalDevice = static_cast<VkPhysicalDevice>(context->physical_device);
  info.Device = backend->device;
  info.QueueFamily = context->queue_families.graphics_family;
  info.Queue = static_cast<VkQueue>(context->graphics_queue->queue);
  info.DescriptorPool = backend->pool;
  info.MinImageCount = std::max<std::uint32_t>(2, swapchain.image_count());
  info.ImageCount = info.MinImageCount;
  info.MSAASamples = static_cast<VkSampleCountFlagBits>(swapchain.sample_count());
  if (!ImGui_ImplVulkan_Init(&info, static_cast<VkRenderPass>(swapchain.render_pass)))
    throw std::runtime_error("ImGui: Vulkan back end failed");
  backend->initialised = true;
  pipeline_drawn = false;
  upload_font_texture();
  submit_font_upload();
}

void UiLayer::refresh_images() {
  for (int i = 0; i < 2; ++i) ui.ui_images[static_cast<std::size_t>(i)] = ui::emblem_image(i);
  ui.emblem = ui::emblem_image(2);
  ui.emblem_glow = ui::emblem_image(3);
  ui.mixed_emblem = ui::emblem_image(ui::mixed_emblem);
  ui.mixed_emblem_ready = context != nullptr && ui::emblem_rect(ui::mixed_emblem) != nullptr;
}

ui::TextureLimit UiLayer::texture_limit() const {
  if (context == nullptr) return {16384, 16384};
  return {context->rgba8_max_extent.width, context->rgba8_max_extent.height};
}

void UiLayer::apply_interface_scale() {
  const ui::TextureLimit limit = texture_limit();
  ui::FontTextureUpload upload;
  if (context != nullptr && backend && backend->initialised) upload = [this] { rebuild_font_texture(); };
  ui::apply_interface_scale(limit, upload, ui.fonts, ui.interface_scale);
  refresh_images();
  if (!(ui.interface_scale == config->display.interface_scale)) {
    config->display.interface_scale = ui.interface_scale;
    config->display.changed = 1;
  }
}

bool UiLayer::handle_event(const SDL_Event& event) {
  ImGui::SetCurrentContext(imgui);
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_ESCAPE && event.key.repeat == 0 && active_game.load() != 0) {
        open_window(PauseMenu);
        return false;
      }
      break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: return false;
    case SDL_MOUSEMOTION:
      ui.last_mouse_motion_ms = game::real_time_ms.load();
      pointer_moved = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (sdl_backend && (pointer_moved || !held_presses.empty())) {
        held_presses.push_back(event);
        return ImGui::GetIO().WantCaptureMouse;
      }
      break;
    default: break;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      if (sdl_backend && !pass_key_event(event)) return ImGui::GetIO().WantCaptureKeyboard;
      break;
    default: break;
  }
  if (!sdl_backend || !ImGui_ImplSDL2_ProcessEvent(&event)) return false;
  const ImGuiIO& io = ImGui::GetIO();
  return io.WantCaptureMouse || io.WantCaptureKeyboard;
}

bool UiLayer::pass_key_event(const SDL_Event& event) {
  const bool key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
  const auto code = key ? static_cast<std::size_t>(event.key.keysym.scancode) : 0u;
  const bool known = key && code < keys_down_this_frame.size();
  if (!waiting_keys.empty() || (known && event.type == SDL_KEYUP && keys_down_this_frame.test(code))) {
    waiting_keys.push_back(event);
    return false;
  }
  if (known && event.type == SDL_KEYDOWN) keys_down_this_frame.set(code);
  return true;
}

void UiLayer::feed_navigation() {
  ImGuiIO& io = ImGui::GetIO();
  const std::uint32_t pressed = input != nullptr ? input->nav_pressed : 0u;
  const std::uint32_t released = input != nullptr ? input->nav_released : 0u;
  const std::uint32_t keys[] = {nav_left, nav_right, nav_up, nav_down, nav_action, nav_back, nav_escape};
  for (std::uint32_t bit : keys) {
    if (pressed & bit) {
      nav_held |= bit;
      if (bit == nav_back) back_handling();
      if (bit == nav_escape) close_windows_from_top();
    } else if (released & bit) {
      nav_held &= ~bit;
    }
  }
  io.NavInputs[ImGuiNavInput_DpadLeft] = (nav_held & nav_left) ? 1.0f : 0.0f;
  io.NavInputs[ImGuiNavInput_DpadRight] = (nav_held & nav_right) ? 1.0f : 0.0f;
  io.NavInputs[ImGuiNavInput_DpadUp] = (nav_held & nav_up) ? 1.0f : 0.0f;
  io.NavInputs[ImGuiNavInput_DpadDown] = (nav_held & nav_down) ? 1.0f : 0.0f;
  io.NavInputs[ImGuiNavInput_Activate] = ((nav_held & nav_action) || enter_chooses(io)) ? 1.0f : 0.0f;
  io.NavInputs[ImGuiNavInput_Cancel] = (nav_held & nav_back) ? 1.0f : 0.0f;
  // A button pressed and let go between two frames is held for this frame only, not until its
  // next release.
  const std::uint32_t still_held = input != nullptr ? input->nav_held : 0u;
  nav_held &= ~(pressed & released & ~still_held);
  if (!io.WantTextInput && input != nullptr && (input->keyboard().nav_pressed & nav_back)) back_handling();
}

bool UiLayer::enter_chooses(const ImGuiIO& io) {
  // ImGui 1.86 chooses the highlighted item with Space alone; a keyboard player presses Enter.
  const auto down = [&io](ImGuiKey key) {
    const int code = io.KeyMap[key];
    return code >= 0 && code < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[code];
  };
  const bool enter = down(ImGuiKey_Enter) || down(ImGuiKey_KeyPadEnter);
  if (!enter) {
    enter_chooses_ = false;
  } else if (!enter_was_down_) {
    // An Enter pressed in a text field ends the typing there and chooses nothing, however long it
    // is held. Alt+Enter switches the display mode.
    const ImGuiContext& g = *GImGui;
    const bool typing = g.ActiveId != 0 && ImGui::GetInputTextState(g.ActiveId) != nullptr;
    enter_chooses_ = !typing && !io.KeyAlt;
  }
  enter_was_down_ = enter;
  return enter_chooses_;
}

void UiLayer::back_handling() {
  if (ImGui::GetIO().NavVisible) return; // ImGui treats the cancel input itself
  if (!window_stack.empty()) {
    request_close(TopWindow);
    return;
  }
  GImGui->NavDisableHighlight = true;
}

void UiLayer::close_windows_from_top() {
  std::size_t n = window_stack.size();
  while (!window_stack.empty() && request_close(window_stack.back())) {
    window_stack.pop_back();
    if (--n == 0) break;
  }
}

void UiLayer::begin_frame() {
  build_deferred_fonts();
  ImGui::SetCurrentContext(imgui);
  // The start-up's font upload, when the frame loop has not submitted it yet.
  submit_font_upload();
  ImGuiIO& io = ImGui::GetIO();
  if (backend && backend->initialised) ImGui_ImplVulkan_NewFrame();
  // The SDL back end must not read game controllers; their navigation comes from the input
  // manager below.
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
  if (sdl_backend) {
    // The presses held back last frame, now that ImGui has seen the pointer where they happened.
    for (const SDL_Event& press : std::exchange(due_presses, {})) ImGui_ImplSDL2_ProcessEvent(&press);
    // The keys that waited for this frame, up to the next one let go in the frame it went down.
    for (const SDL_Event& key : std::exchange(waiting_keys, {}))
      if (pass_key_event(key)) ImGui_ImplSDL2_ProcessEvent(&key);
    keys_down_this_frame.reset();
    ImGui_ImplSDL2_NewFrame();
    take_window_mouse_position();
    // This frame's presses that came with a move: the button SDL reports down waits for them.
    for (const SDL_Event& press : held_presses) {
      const int button = press.button.button == SDL_BUTTON_LEFT     ? 0
                         : press.button.button == SDL_BUTTON_RIGHT  ? 1
                         : press.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                    : -1;
      if (button >= 0) io.MouseDown[button] = false;
    }
    due_presses = std::exchange(held_presses, {});
    pointer_moved = false;
  } else
    io.DeltaTime = std::max(1e-4f, static_cast<float>(game::frame_time_s.load()));
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  feed_navigation();

  ui.mixed_emblem_level = -1;
  ImGui::NewFrame();
  draw_data_built = false;
  for (std::uint8_t k = 0; k < ui_window_slot_count; ++k) slot_pass(k);
  // What the settings file met (a bad file set aside, the data folder away) is told once.
  if (config != nullptr)
    for (ConfigNotice& notice : config->take_notices())
      show_message(std::move(notice.title), std::move(notice.text));
  draw_message();

  // Only the layer's own windows (and its message) hold the controls: ImGui's implicit window
  // takes the navigation once the last of them closes, and counting it would keep the pedals and
  // the wheel from the game.
  const bool own_window_open = !window_stack.empty() || !messages.empty();
  if (input != nullptr) input->set_ui_focus(own_window_open && io.NavActive ? 1 : 0);

  // Only a hidden cursor is brought back: a window may have asked for another shape (a text
  // beam over an input field, a resize arrow) during its draw.
  if (window_stack.empty() && !io.NavActive) {
    const bool idle = game::real_time_ms.load() - ui.last_mouse_motion_ms > 1000.0;
    ImGui::SetMouseCursor(idle ? ImGuiMouseCursor_None : ImGuiMouseCursor_Arrow);
  } else if (ImGui::GetMouseCursor() == ImGuiMouseCursor_None) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
  }

  const float configured = config->display.interface_scale;
  if (!(configured == ui.interface_scale)) actions.push(UiAction::set_interface_scale(configured));
}

void UiLayer::take_window_mouse_position() {
  // The SDL back end reads the cursor from SDL's global pointer query, which on X11 SDL refreshes
  // only on raw input events; a pointer moved without them (a warp, a remote desktop, a test
  // driver) leaves it where the last click was. A tab bar then takes the previous frame's hover
  // for another tab's and ignores the click. Over the window, the position SDL keeps from the
  // window's own motion events is always current.
  ImGuiIO& io = ImGui::GetIO();
  if (window == nullptr || SDL_GetMouseFocus() != window->sdl_window || !ImGui::IsMousePosValid(&io.MousePos))
    return;
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
}

void UiLayer::slot_pass(std::uint8_t kind) {
  UiWindowSlot& s = slots[kind];
  if (s.open && !s.window) {
    s.window = make_window(kind);
    push_window(kind);
  }
  if (s.open && s.window) s.window->draw(&s.open);
  if (!s.open) {
    s.window.reset();
    if (!window_stack.empty() && window_stack.back() == kind) window_stack.pop_back();
  }
}

std::unique_ptr<UiWindow> UiLayer::make_window(std::uint8_t kind) {
  switch (kind) {
    case MainMenu: return std::make_unique<MainMenuWindow>(&ui, asset_store);
    case CgmSetupWizard:
    case NeovSetupWizard:
      return std::make_unique<SetupWizard>(&ui, app, window, config, asset_store, ensure_save_data(),
                                           kind == CgmSetupWizard ? 1 : 2);
    case SaveData: return std::make_unique<SaveDataWindow>(&ui, ensure_save_data());
    case PauseMenu: return std::make_unique<PauseMenuWindow>(&ui);
    case SystemSettings:
      return std::make_unique<SystemSettingsWindow>(
          &ui, config, input, window, camera, context != nullptr ? context->physical_devices.get() : nullptr,
          audio);
    case CgmGameSettings: return std::make_unique<cgm::GameSettingsWindow>(&ui, config, asset_store, audio);
    case NeovGameSettings: return std::make_unique<neov::GameSettingsWindow>(&ui, config, asset_store, audio);
    case ReadMe:
    case LicenseAndAttribution: return std::make_unique<TextViewerWindow>(&ui, kind);
    default: return std::make_unique<UnknownWindow>(&ui, kind);
  }
}

void UiLayer::show_message(std::string title, std::string text) {
  messages.push_back({std::move(title), std::move(text)});
}

const std::string& UiLayer::message() const {
  static const std::string none;
  return messages.empty() ? none : messages.front().text;
}

const std::string& UiLayer::message_heading() const {
  static const std::string none;
  return messages.empty() ? none : messages.front().title;
}

void UiLayer::draw_message() {
  if (messages.empty()) return;
  const std::string popup = messages.front().title + "##Message";
  if (!message_opened) {
    ImGui::OpenPopup(popup.c_str());
    message_opened = true;
  }
  const auto dismiss = [this] {
    messages.pop_front();
    message_opened = false;
  };
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
      ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ui::begin_modal(popup.c_str(), ui)) {
    dismiss();
    return;
  }
  // A long line (a file named with its whole path) wraps inside the window instead of running
  // past the window's edge.
  const float widest = viewport->Size.x * 0.9f - 2.0f * ImGui::GetStyle().WindowPadding.x;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + widest);
  ui::text(messages.front().text);
  ImGui::PopTextWrapPos();
  if (ImGui::Button("OK", ui::dialog_button_size)) {
    ImGui::CloseCurrentPopup();
    dismiss();
  }
  ui::end_modal();
}

void UiLayer::process_actions(bool& running, std::uint8_t& requested_game) {
  while (!actions.empty()) {
    const UiAction action = actions.pop_front();
    const std::uint8_t payload = action.payload_byte();
    switch (static_cast<UiActionType>(action.type())) {
      case UiActionType::Quit: running = false; break;
      case UiActionType::SelectGame:
        requested_game = payload;
        if (payload != 0) ui.last_mouse_motion_ms = game::real_time_ms.load();
        break;
      case UiActionType::OpenWindow: open_window(payload); break;
      case UiActionType::CloseWindow: close_window(payload); break;
      case UiActionType::RequestCloseWindow: request_close(payload); break;
      case UiActionType::SetInterfaceScale:
        pending_scale = action.payload_float();
        scale_pending = true;
        break;
      case UiActionType::QuitRace: {
        // The race state is the simulation thread's while a game runs: change it between ticks.
        if (app != nullptr) {
          const game::SimulationLock lock(app->simulation_mutex);
          game::quit_race();
        } else {
          game::quit_race();
        }
        close_all_windows();
        break;
      }
      default: break;
    }
  }
}

bool UiLayer::record_uploads(vk::CommandBuffer command_buffer, std::uint32_t frame_index) {
  const int level = ui.mixed_emblem_level;
  if (level < 0 || level == atlas_mix_level || !backend || !backend->initialised || !command_buffer ||
      frame_index >= mix_staging.size())
    return false;
  const ImFontAtlasCustomRect* rect = ui::emblem_rect(ui::mixed_emblem);
  // The Vulkan back end names the font image as the atlas's texture.
  const auto atlas_image = static_cast<VkImage>(ImGui::GetIO().Fonts->TexID);
  if (rect == nullptr || atlas_image == VK_NULL_HANDLE) return false;

  constexpr std::size_t texels = std::size_t{ui::emblem_texels} * ui::emblem_texels;
  if (past_emblem_texels.empty()) {
    past_emblem_texels.resize(texels * 4);
    future_emblem_texels.resize(texels * 4);
    ui::write_emblem(0, past_emblem_texels.data(), std::size_t{ui::emblem_texels} * 4);
    ui::write_emblem(1, future_emblem_texels.data(), std::size_t{ui::emblem_texels} * 4);
  }
  std::unique_ptr<GpuBuffer>& staging = mix_staging[frame_index];
  if (!staging)
    staging = std::make_unique<GpuBuffer>(*context, texels * 4, k_staging_usage, k_staging_memory,
                                          k_staging_allocation);
  ui::mix_emblems(past_emblem_texels.data(), future_emblem_texels.data(), static_cast<std::uint8_t>(level),
                  static_cast<unsigned char*>(staging->mapped), texels);

  // Earlier frames sample the atlas until they are done: the copy waits for their fragment
  // shaders, and this frame's wait for the copy.
  const vk::Image image(atlas_image);
  const vk::ImageSubresourceRange all{vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1};
  vk::ImageMemoryBarrier2 barrier;
  barrier.srcStageMask = vk::PipelineStageFlagBits2::eFragmentShader;
  barrier.srcAccessMask = vk::AccessFlagBits2::eShaderSampledRead;
  barrier.dstStageMask = vk::PipelineStageFlagBits2::eCopy;
  barrier.dstAccessMask = vk::AccessFlagBits2::eTransferWrite;
  barrier.oldLayout = vk::ImageLayout::eShaderReadOnlyOptimal;
  barrier.newLayout = vk::ImageLayout::eTransferDstOptimal;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = all;
  vk::DependencyInfo dependency;
  dependency.setImageMemoryBarriers(barrier);
  command_buffer.pipelineBarrier2(dependency);

  vk::BufferImageCopy region;
  region.imageSubresource = vk::ImageSubresourceLayers{vk::ImageAspectFlagBits::eColor, 0, 0, 1};
  region.imageOffset = vk::Offset3D{rect->X, rect->Y, 0};
  region.imageExtent = vk::Extent3D{rect->Width, rect->Height, 1};
  command_buffer.copyBufferToImage(staging->buffer, image, vk::ImageLayout::eTransferDstOptimal, region);

  std::swap(barrier.srcStageMask, barrier.dstStageMask);
  std::swap(barrier.srcAccessMask, barrier.dstAccessMask);
  std::swap(barrier.oldLayout, barrier.newLayout);
  command_buffer.pipelineBarrier2(dependency);
  atlas_mix_level = level;
  return true;
}

const ImDrawData* UiLayer::build_draw_data() {
  ImGui::SetCurrentContext(imgui);
  if (!draw_data_built) ImGui::Render();
  draw_data_built = true;
  return ImGui::GetDrawData();
}

void UiLayer::render(vk::CommandBuffer command_buffer) {
  build_draw_data();
  if (!backend || !backend->initialised || !command_buffer) return;
  ImDrawData* data = ImGui::GetDrawData();
  if (data != nullptr && data->TotalVtxCount > 0) make_font_texture();
  if (!pipeline_drawn && data != nullptr && data->TotalVtxCount > 0) {
    pipeline_drawn = true;
    platform::note_first_draw("ImGui");
  }
  ImGui_ImplVulkan_RenderDrawData(data, static_cast<VkCommandBuffer>(command_buffer));
}

void UiLayer::warm_up(vk::CommandBuffer command_buffer, float width, float height) {
  if (!backend || !backend->initialised) return;
  // Its draw samples the font image: made and submitted ahead of command_buffer.
  make_font_texture();
  ImGui::SetCurrentContext(imgui);
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect({0.0f, 0.0f}, {width, height});
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  // Three vertices at one point: drawn, but covering nothing.
  list.PrimReserve(3, 3);
  for (int i = 0; i < 3; ++i) list.PrimWriteVtx({1.0f, 1.0f}, {0.0f, 0.0f}, IM_COL32_WHITE);
  for (ImDrawIdx i = 0; i < 3; ++i) list.PrimWriteIdx(i);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = {0.0f, 0.0f};
  data.DisplaySize = {width, height};
  data.FramebufferScale = {1.0f, 1.0f};
  ImGui_ImplVulkan_RenderDrawData(&data, static_cast<VkCommandBuffer>(command_buffer));
  pipeline_drawn = true;
}

void UiLayer::end_frame() {
  if (!scale_pending) return;
  ImGui::SetCurrentContext(imgui);
  ui.interface_scale = pending_scale;
  apply_interface_scale();
  scale_pending = false;
}

void UiLayer::push_window(std::uint8_t kind) { window_stack.push_back(kind); }

neov::SaveDataStore* UiLayer::ensure_save_data() {
  if (!save_data) save_data = std::make_unique<neov::SaveDataStore>(save_data_folder);
  return save_data.get();
}

void UiLayer::open_window(std::uint8_t kind) {
  if (kind < ui_window_slot_count) slots[kind].open = true;
}

void UiLayer::close_window(std::uint8_t kind) {
  if (kind < ui_window_slot_count)
    slots[kind].open = false;
  else if (kind == TopWindow)
    close_top_window();
}

bool UiLayer::close_top_window() {
  if (window_stack.empty()) return false;
  const std::uint8_t top = window_stack.back();
  window_stack.pop_back();
  if (top < ui_window_slot_count) {
    slots[top].open = false;
    return true;
  }
  return top != TopWindow;
}

bool UiLayer::request_close(std::uint8_t kind) {
  if (!window_stack.empty() && kind == TopWindow) kind = window_stack.back();
  if (kind < ui_window_slot_count && slots[kind].window && slots[kind].window->can_close()) {
    close_window(kind);
    return true;
  }
  return false;
}

void UiLayer::close_all_windows() {
  while (close_top_window()) {
  }
}

} // namespace tvl
