// Bounded little-endian reads over a metafile's bytes. Every read checks its
// range first and reports failure instead of reading past the end, so a
// record whose sizes point outside the file can only end the play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::metafile {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> u16(std::size_t offset) const {
    if (!has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::optional<std::int16_t> i16(std::size_t offset) const {
    auto value = u16(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
  }
  std::optional<std::uint32_t> u32(std::size_t offset) const {
    if (!has(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[offset]) | (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }
  std::optional<std::int32_t> i32(std::size_t offset) const {
    auto value = u32(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
  }
  std::optional<float> f32(std::size_t offset) const;
  // The bytes [offset, offset + count), or an empty span when out of range.
  std::span<const std::uint8_t> slice(std::size_t offset, std::size_t count) const {
    if (!has(offset, count)) return {};
    return bytes_.subspan(offset, count);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

inline std::optional<float> ByteReader::f32(std::size_t offset) const {
  auto bits = u32(offset);
  if (!bits) return std::nullopt;
  float value;
  static_assert(sizeof(value) == 4);
  __builtin_memcpy(&value, &*bits, 4);
  return value;
}

}  // namespace platform::metafile
