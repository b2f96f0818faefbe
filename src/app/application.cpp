// The application object: the engine parts, then the shell's UI layer on them, torn down in
// reverse once the device is idle.
#include "app/application.hpp"

#include "app/ui_layer.hpp"
#include "platform/launch_timeline.hpp"

#include <spdlog/spdlog.h>

namespace tvl {

Application::Application(std::unique_ptr<Config>&& config_in)
    : FontAtlasStart(config_in ? config_in->display.interface_scale : 0.0f),
      Runtime(std::move(config_in)),
      ui(std::make_unique<UiLayer>(this, &vulkan_context, &window, &swapchain_manager, &camera,
                                   &deletion_queues.shared, &sampler_cache, config.get(), &asset_store,
                                   &save_data_folder, &input, &audio,
                                   static_cast<ui::FontAtlasStart*>(this))) {
  platform::launch_step("descriptor allocators");
  build_descriptor_allocators();
}

Application::~Application() {
  try {
    wait_idle_and_flush();
  } catch (const std::exception& e) {
    spdlog::error("Exception thrown while doing final deletion queue flush: {}", e.what());
  }
  // The members go in reverse order from here.
}

} // namespace tvl
