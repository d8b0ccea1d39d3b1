// Bounds-checked little-endian reads over untrusted bytes. Every decoder
// reads its framing through these, so an offset or length taken from the
// data can never reach outside it: a read that does not fit yields nullopt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imaging {

// True when [offset, offset + length) lies inside a buffer of size bytes,
// without overflowing on hostile offsets.
constexpr bool fitsIn(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

inline std::optional<std::uint8_t> readU8(std::span<const std::uint8_t> data, std::uint64_t at) {
  if (!fitsIn(data.size(), at, 1)) return std::nullopt;
  return data[at];
}

inline std::optional<std::uint16_t> readU16(std::span<const std::uint8_t> data, std::uint64_t at) {
  if (!fitsIn(data.size(), at, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

inline std::optional<std::uint32_t> readU32(std::span<const std::uint8_t> data, std::uint64_t at) {
  if (!fitsIn(data.size(), at, 4)) return std::nullopt;
  return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 | std::uint32_t{data[at + 2]} << 16 |
         std::uint32_t{data[at + 3]} << 24;
}

inline std::optional<std::int32_t> readI32(std::span<const std::uint8_t> data, std::uint64_t at) {
  auto value = readU32(data, at);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

inline void writeU32(std::span<std::uint8_t> data, std::uint64_t at, std::uint32_t value) {
  if (!fitsIn(data.size(), at, 4)) return;
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void writeU16(std::span<std::uint8_t> data, std::uint64_t at, std::uint16_t value) {
  if (!fitsIn(data.size(), at, 2)) return;
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace imaging
