// Console handling at start-up. A Linux process inherits its terminal's streams, so attaching
// and hiding have nothing to do; the calls stay so start-up reads the same on every platform.
#pragma once

namespace tvl::platform {

// Attaches to the parent's console (or opens one) and rebinds the standard streams to it.
void attach_console();
// Rebinds the C and C++ standard streams to the current console.
void redirect_std_streams();
// Hides the process's console window, if it has one.
void hide_console_window();

} // namespace tvl::platform
