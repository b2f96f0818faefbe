// Console handling at start-up. A Linux process inherits its terminal's streams, so attaching
// and hiding only make sure the standard descriptors are open; the calls stay so start-up reads
// the same on every platform.
#pragma once

namespace tvl::platform {

// Attaches to the parent's console (or opens one) and rebinds the standard streams to it.
void attach_console();
// Rebinds the C and C++ standard streams to the current console; a standard descriptor that is
// closed is opened on /dev/null.
void redirect_std_streams();
// Hides the process's console window, if it has one; binds closed standard descriptors as above.
void hide_console_window();

} // namespace tvl::platform
