// FontAtlasStart: the interface's font atlas built on a thread of its own while the program starts.
#pragma once

#include "ui/ui_context.hpp"

#include <imgui.h>

#include <memory>
#include <thread>

namespace tvl::ui {

// The interface's fonts are the CPU's work alone, a few tens of milliseconds: begun before the
// window and the Vulkan context, they are built by the time the interface is made. ImGui counts
// every allocation into its current context, so the atlas is built while no context exists: the
// interface makes its own only after take.
class FontAtlasStart {
public:
  // Begins the atlas at the configured scale; a scale under 0.5 (the display's, known only once
  // the window is up) begins nothing.
  explicit FontAtlasStart(float scale);
  // Waits for the thread; an atlas nobody took goes with it.
  ~FontAtlasStart();
  FontAtlasStart(const FontAtlasStart&) = delete;
  FontAtlasStart& operator=(const FontAtlasStart&) = delete;

  // The atlas built at scale and its fonts, waited for; null when none was begun at that scale or
  // the build failed, and the caller builds its own. Once.
  std::unique_ptr<ImFontAtlas> take(float scale, UiFonts& fonts);

private:
  void join();

  float scale_ = 0.0f;
  // The thread's until it is joined.
  std::unique_ptr<ImFontAtlas> atlas_;
  UiFonts fonts_;
  std::thread thread_;
};

} // namespace tvl::ui
