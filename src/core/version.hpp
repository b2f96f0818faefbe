// The program's name and version texts.
#pragma once

namespace tvl {

inline constexpr const char* product_name = "Tarnvale";
// Shown to SDL, in the log banner and in the configuration's version table.
inline constexpr const char* version_text = "0.7.0 (5c0e7a19)";
// The command line's description line.
inline constexpr const char* version_and_build = "0.7.0-5c0e7a19";
inline constexpr const char* version_number = "0.7.0";
inline constexpr const char* build_hash = "5c0e7a19";

// Left to us: the reverse-domain identifier, the maker and the home page.
inline constexpr const char* app_identifier = "org.tarnvale.Tarnvale";
inline constexpr const char* app_creator = "The Tarnvale developers";
inline constexpr const char* app_url = "https://tarnvale.org";

} // namespace tvl
