# Every third-party library comes from Debian's packages (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Vulkan REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(toml11 REQUIRED)
find_package(cxxopts REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
# The desktop portal's file chooser is reached over the session bus.
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)

# Dear ImGui 1.86 with its SDL2 and Vulkan back ends: Debian ships the core as a library and
# the back ends as sources, which we build here.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
# Debian's ImGui leaves the stb font rasterizer and rectangle packer to libstb.
find_library(STB_LIBRARY stb REQUIRED)
find_path(IMGUI_BACKEND_DIR imgui_impl_sdl.cpp
  PATHS /usr/share/doc/libimgui-dev/examples/backends
  NO_DEFAULT_PATH)
add_library(tvl_imgui STATIC
  ${IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp
  ${IMGUI_BACKEND_DIR}/imgui_impl_vulkan.cpp)
target_include_directories(tvl_imgui SYSTEM PUBLIC ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
target_compile_definitions(tvl_imgui PUBLIC IMGUI_IMPL_VULKAN_NO_PROTOTYPES VK_NO_PROTOTYPES)
target_link_libraries(tvl_imgui PUBLIC ${IMGUI_LIBRARY} ${STB_LIBRARY} SDL2::SDL2 Vulkan::Headers)

add_library(tvl_deps INTERFACE)
target_link_libraries(tvl_deps INTERFACE
  Threads::Threads SDL2::SDL2 Vulkan::Headers fmt::fmt spdlog::spdlog toml11::toml11
  cxxopts::cxxopts Boost::headers PNG::PNG ZLIB::ZLIB PkgConfig::LIBZIP PkgConfig::ZSTD
  PkgConfig::LZMA PkgConfig::FLAC PkgConfig::DBUS tvl_imgui ${CMAKE_DL_LIBS})
# Every file of ours sees libfmt's instantiations before its own code (cmake/include/tvl_fmt_extern.hpp).
target_compile_options(tvl_deps INTERFACE
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/include/tvl_fmt_extern.hpp>")
target_compile_definitions(tvl_deps INTERFACE
  VULKAN_HPP_DISPATCH_LOADER_DYNAMIC=1 VULKAN_HPP_NO_STRUCT_CONSTRUCTORS=0
  SPDLOG_FMT_EXTERNAL=1 TOML11_PRESERVE_COMMENTS_BY_DEFAULT=0)
