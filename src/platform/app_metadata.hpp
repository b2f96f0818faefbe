// The application's identity as the desktop sees it: SDL's application hints and the metadata
// table (name, version, maker...). SDL2 keeps no metadata table, so it lives here, and what SDL2
// reads under other names (the window class, the name shown by sound mixers) is handed on to it.
#pragma once

#include <string>

namespace tvl::platform {

inline constexpr const char* app_metadata_name = "SDL.app.metadata.name";
inline constexpr const char* app_metadata_version = "SDL.app.metadata.version";
inline constexpr const char* app_metadata_identifier = "SDL.app.metadata.identifier";
inline constexpr const char* app_metadata_creator = "SDL.app.metadata.creator";
inline constexpr const char* app_metadata_copyright = "SDL.app.metadata.copyright";
inline constexpr const char* app_metadata_url = "SDL.app.metadata.url";
inline constexpr const char* app_metadata_type = "SDL.app.metadata.type";

inline constexpr const char* app_id_hint = "SDL_APP_ID";
inline constexpr const char* app_name_hint = "SDL_APP_NAME";

// The environment variables SDL2's X11 and Wayland video read for the window class and app id
// when the video starts.
inline constexpr const char* x11_window_class_variable = "SDL_VIDEO_X11_WMCLASS";
inline constexpr const char* wayland_app_id_variable = "SDL_VIDEO_WAYLAND_WMCLASS";

// Sets an application hint at override priority. The application id goes to the window class
// as well, which SDL2 takes from the environment: call it before the video starts.
void set_app_hint(const char* name, const char* value);

// Stores a property; an empty value removes it. Returns true. The name and the identifier also
// reach SDL2 where no hint set them (a hint wins over the metadata), before the video starts.
bool set_app_metadata_property(const std::string& name, const std::string& value);
// The stored value, or an empty text.
std::string get_app_metadata_property(const std::string& name);

} // namespace tvl::platform
