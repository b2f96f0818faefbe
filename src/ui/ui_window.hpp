// Base classes of the shell's windows and of settings pages.
#pragma once

#include "ui/ui_context.hpp"

#include <cstdint>

namespace tvl {

class UiElement {
public:
  explicit UiElement(UiContext* ctx) : ctx(ctx) {}
  virtual ~UiElement() = default;
  UiElement(const UiElement&) = delete;
  UiElement& operator=(const UiElement&) = delete;

  UiContext* ctx;
};

class UiWindow : public UiElement {
public:
  UiWindow(UiContext* ctx, std::uint8_t kind) : UiElement(ctx), kind(kind) {}
  ~UiWindow() override = default;

  // Draws this frame; clearing *open closes the window.
  virtual void draw(bool* open) = 0;
  // Whether the window agrees to a requested close.
  virtual bool can_close() { return true; }

  // Full-viewport dimming window behind the calling window; gives whether ImGui showed it.
  bool draw_backdrop(ImVec2 size, ImVec2 centre);

  const std::uint8_t kind;
};

} // namespace tvl
