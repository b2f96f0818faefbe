/*
 * Installs an SDL event filter that returns 0 to drop window events for focus gained, lost or
 * offered, and 1 to let other events into the queue.
 */
#include "support/shared_display_focus.hpp"

#include <SDL.h>

namespace tvl::test {
namespace {

int drop_focus_changes(void*, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT) return 1;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_TAKE_FOCUS: return 0;
    default: return 1;
  }
}

} // namespace

// SDL holds one such filter, so this replaces one set before.
void ignore_display_focus_changes() { SDL_SetEventFilter(&drop_focus_changes, nullptr); }

} // namespace tvl::test
