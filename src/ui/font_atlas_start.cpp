// The interface's font atlas built beside the program's start.
#include "ui/font_atlas_start.hpp"

#include "platform/launch_timeline.hpp"
#include "platform/thread_name.hpp"
#include "ui/ui_fonts.hpp"

#include <exception>

#include <spdlog/spdlog.h>

namespace tvl::ui {

FontAtlasStart::FontAtlasStart(float scale) : scale_(scale) {
  if (scale < 0.5f) return;
  thread_ = std::thread([this] {
    platform::set_current_thread_name("TvlFonts");
    const platform::LaunchSpan span("UI: fonts ahead");
    try {
      atlas_ = std::make_unique<ImFontAtlas>();
      load_fonts(atlas_.get(), fonts_, scale_);
    } catch (const std::exception& e) {
      // The interface builds its fonts itself, and meets the failure there if it is one.
      spdlog::warn("UI: the fonts could not be built ahead: {}", e.what());
      atlas_.reset();
      fonts_ = {};
    }
  });
}

FontAtlasStart::~FontAtlasStart() { join(); }

void FontAtlasStart::join() {
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<ImFontAtlas> FontAtlasStart::take(float scale, UiFonts& fonts) {
  join();
  if (!atlas_ || !(scale == scale_)) return nullptr;
  fonts = fonts_;
  return std::move(atlas_);
}

} // namespace tvl::ui
