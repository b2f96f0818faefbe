// Little-endian field access for the link frames both games exchange. Every read is bounded by
// the span it is given: a field past its end reads as absent instead of past the bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace tvl::game {

template <typename T>
requires(std::is_integral_v<T> || std::is_floating_point_v<T>) void put_le(std::span<std::uint8_t> bytes,
                                                                           std::size_t offset, T value) {
  using U = std::make_unsigned_t<std::conditional_t<
      std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
  const auto bits = std::bit_cast<U>(value);
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return;
  for (std::size_t k = 0; k < sizeof(T); ++k) bytes[offset + k] = static_cast<std::uint8_t>(bits >> (8 * k));
}

template <typename T>
requires(std::is_integral_v<T> ||
         std::is_floating_point_v<T>) std::optional<T> get_le(std::span<const std::uint8_t> bytes,
                                                              std::size_t offset) {
  using U = std::make_unsigned_t<std::conditional_t<
      std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  U bits = 0;
  for (std::size_t k = 0; k < sizeof(T); ++k) bits = static_cast<U>(bits | U{bytes[offset + k]} << (8 * k));
  return std::bit_cast<T>(bits);
}

// For fields a caller has already bounded: absent reads as 0.
template <typename T>
T le_or_zero(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return get_le<T>(bytes, offset).value_or(T{});
}

} // namespace tvl::game
