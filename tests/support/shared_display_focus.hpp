// Tests run side by side on one virtual display, where no window manager decides which window
// has the keyboard: each window that opens takes it from the others. A test's program would take
// that for the player leaving its window and act on it at any moment of the test, as ImGui lets go
// of every key it holds (a tap of Return in that frame is lost) and the games' sound drops to the
// background volume.
#pragma once

namespace tvl::test {

// Keeps the display's changes of focus out of SDL's queue, so that each test's window stays
// focused as if alone on its display; a test's own focus events are left out too. SDL forgets
// the filter at SDL_Quit: call it after each SDL_Init.
void ignore_display_focus_changes();

} // namespace tvl::test
