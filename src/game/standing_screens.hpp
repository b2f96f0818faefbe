// Screens that lay themselves out again when the window's size changes: each keeps the builder
// that placed its sprites at the layout of its day and the code that printed its text, so that a
// new size moves every sprite to where a screen built now would stand and prints the text anew.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "game/hud_sprite.hpp"

namespace tvl::game {

// Descriptors placed at the present layout, the same list the screen was built from.
using ScreenBuilder = std::function<std::vector<HudSpriteDesc>()>;
// Prints the screen's text at the present layout.
using ScreenPrinter = std::function<void()>;

// Builds a screen (build_hud_sprites) and keeps it for relayouts while its head stays listed;
// print, when given, is run now and again after each relayout.
std::shared_ptr<HudSprite> build_standing_screen(ScreenBuilder build, ScreenPrinter print = {});
// Gives an already built screen a text printer for relayouts (a screen that prints after its
// build step, or prints nothing but text); prints nothing now.
void reprint_on_relayout(const std::shared_ptr<HudSprite>& head, ScreenPrinter print);

// The sprites of a chain built from `built` stand where the descriptors place them at the present
// layout, and what a behaviour or its screen sized explicitly grows by the scale's ratio. A
// behaviour that laid its sprite out once and dropped itself is installed afresh, so that the
// next frame lays the sprite out again at the new size.
void place_as_built(HudSprite* chain, std::span<const HudSpriteDesc> built, float ratio_x, float ratio_y);

// After the layout changed by the given scale ratios: every standing screen still listed is
// placed as built, then, if any of them prints, all printed text is cleared and printed again.
void relayout_standing_screens(float ratio_x, float ratio_y);

} // namespace tvl::game
