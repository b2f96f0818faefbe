// The program's version text and the source revision of this build, written into every saved
// configuration file and shown in the start-up banner.
#pragma once

#include <string_view>

namespace tvl {

inline constexpr std::string_view program_version = "0.7.0";
inline constexpr std::string_view program_build_hash = "5c0e7a19";

} // namespace tvl
