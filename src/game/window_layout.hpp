// How the game runtime follows the program window's layout.
#pragma once

namespace tvl {
class Window;
}

namespace tvl::game {

// The window's layout callback: lays both games' HUDs out for the window's pixel size (from the
// older game's layout), the overlay sprites again, and the active game's HUD anchors.
void follow_window_layout(const Window& window);

} // namespace tvl::game
