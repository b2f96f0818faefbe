// AssetHandle: the 64-bit name of an object, model or texture (loader index low, index high).
#pragma once

#include <cstdint>

namespace tvl {

using AssetHandle = std::uint64_t;

// All bits set: no asset.
inline constexpr AssetHandle no_asset = ~AssetHandle{0};

constexpr AssetHandle make_asset_handle(std::int32_t loader, std::int32_t index) {
  return AssetHandle(std::uint32_t(loader)) | (AssetHandle(std::uint32_t(index)) << 32);
}

// The object-loader index, which is also the texture and model bank number.
constexpr std::int32_t asset_handle_loader(AssetHandle h) { return std::int32_t(std::uint32_t(h)); }

// The object or texture index inside the loader.
constexpr std::int32_t asset_handle_index(AssetHandle h) { return std::int32_t(std::uint32_t(h >> 32)); }

// Game code treats a handle with either half negative as no asset.
constexpr bool asset_handle_valid(AssetHandle h) {
  return asset_handle_loader(h) >= 0 && asset_handle_index(h) >= 0;
}

// Replaces the loader half, keeping the index; used when a loader is renumbered.
constexpr AssetHandle with_asset_loader(AssetHandle h, std::int32_t loader) {
  return (h & 0xFFFFFFFF00000000ull) | AssetHandle(std::uint32_t(loader));
}

} // namespace tvl
