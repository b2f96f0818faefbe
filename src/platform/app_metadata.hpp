// The application's metadata (name, version, maker...). SDL2 keeps no such table, so it lives
// here; SDL's own hints get the name and identifier.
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

// Stores a property; an empty value removes it. Returns true.
bool set_app_metadata_property(const std::string& name, const std::string& value);
// The stored value, or an empty text.
std::string get_app_metadata_property(const std::string& name);

} // namespace tvl::platform
