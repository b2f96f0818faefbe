// Included ahead of every file of the program, its tests and benchmarks (cmake/Dependencies.cmake).
// libfmt's shared library holds the formatting engine's instantiation for char; without this
// declaration every file that logs through spdlog compiles, and instruments, a copy of its own.
#pragma once

#include <fmt/core.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000
namespace fmt {
inline namespace v9 {
namespace detail {
extern template void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                      basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>,
                                      locale_ref);
} // namespace detail
} // namespace v9
} // namespace fmt
#endif
