// Colour model choice for the PNG encoder. Distinct pixel values are compared
// as signed 32-bit integers (alpha in the top byte), which fixes the palette
// order: opaque values, whose alpha byte sets the sign bit, sort first.
#include "imaging/codecs/png/PngColourModel.h"

#include "imaging/codecs/png/PngFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace imaging::png {
namespace {

constexpr std::size_t maxPaletteEntries = 256;

inline std::uint32_t pixelAt(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline unsigned blueOf(std::uint32_t v) { return v & 0xFF; }
inline unsigned greenOf(std::uint32_t v) { return (v >> 8) & 0xFF; }
inline unsigned redOf(std::uint32_t v) { return (v >> 16) & 0xFF; }
inline unsigned alphaOf(std::uint32_t v) { return v >> 24; }

// Source rows in the order they are written: picture top row first.
inline const std::uint8_t* sourceRow(const BgraView& image, std::int32_t y) {
  return image.bits + std::size_t(image.height - 1 - y) * std::size_t(image.width) * 4;
}

// The distinct values, sorted ascending as signed integers; false past 256.
bool collectDistinct(const BgraView& image, std::vector<std::int32_t>& distinct) {
  distinct.clear();
  const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
  std::int32_t last = 0;
  bool haveLast = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::int32_t>(pixelAt(image.bits + i * 4));
    if (haveLast && value == last) continue;  // runs of one colour are common
    last = value;
    haveLast = true;
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), value);
    if (at != distinct.end() && *at == value) continue;
    if (distinct.size() == maxPaletteEntries) return false;
    distinct.insert(at, value);
  }
  return true;
}

std::size_t positionOf(const std::vector<std::int32_t>& distinct, std::int32_t value) {
  return static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), value) - distinct.begin());
}

// The grey level for transparent pixels: 0 when no visible pixel is black,
// else the lowest unused level below the number of distinct values; -1 when
// every such level is in use.
std::int32_t chooseGreyKey(const BgraView& image, std::size_t distinctCount) {
  std::array<bool, 256> used{};
  const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = image.bits + i * 4;
    if (p[3] != 0) used[p[0]] = true;
  }
  if (!used[0]) return 0;
  for (std::size_t level = 1; level < distinctCount; ++level)
    if (!used[level]) return static_cast<std::int32_t>(level);
  return -1;
}

}  // namespace

bool unpremultiply(unsigned colour, unsigned alpha, std::uint8_t& straight) {
  if (colour > alpha) return false;
  if (alpha == 255) {
    straight = static_cast<std::uint8_t>(colour);
  } else {
    // Rounding up: the decoder premultiplies by truncating, and only the
    // ceiling of colour x 255 / alpha truncates back to colour.
    straight = static_cast<std::uint8_t>((colour * 255 + alpha - 1) / alpha);
  }
  return true;
}

PaletteAttempt convertToPalette(const BgraView& image, ConvertedImage& out) {
  std::vector<std::int32_t> distinct;
  distinct.reserve(maxPaletteEntries);
  if (!collectDistinct(image, distinct)) return PaletteAttempt::notApplicable;

  // Without an alpha flag every value counts as opaque.
  auto transparencyOf = [&](std::int32_t value) {
    return image.alpha ? alphaOf(static_cast<std::uint32_t>(value)) : 255u;
  };
  std::size_t nonOpaque = 0, onlyNonOpaque = 0;
  for (std::size_t i = 0; i < distinct.size(); ++i)
    if (transparencyOf(distinct[i]) != 255) {
      ++nonOpaque;
      onlyNonOpaque = i;
    }
  std::int32_t key = nonOpaque == 0 ? -1 : nonOpaque == 1 ? static_cast<std::int32_t>(onlyNonOpaque) : 0;
  out.colourType = colourPalette;

  const std::size_t width = static_cast<std::size_t>(image.width);
  if (key != 0) {
    const bool allGrey = std::all_of(distinct.begin(), distinct.end(), [](std::int32_t v) {
      const auto u = static_cast<std::uint32_t>(v);
      return blueOf(u) == greenOf(u) && greenOf(u) == redOf(u);
    });
    // A single grey key can only say "fully transparent": a partly
    // transparent value goes to the palette, whose tRNS keeps its alpha.
    const bool keyExpressible = nonOpaque == 0 || transparencyOf(distinct[onlyNonOpaque]) == 0;
    if (allGrey && keyExpressible) {
      std::int32_t greyKey = -1;
      if (image.alpha) greyKey = chooseGreyKey(image, distinct.size());
      out.colourType = colourGrey;
      out.key = greyKey;
      out.rowBytes = width;
      out.pixels.resize(width * std::size_t(image.height));
      for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* p = sourceRow(image, y);
        std::uint8_t* target = out.pixels.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x, p += 4) {
          if (p[3] != 0) {
            target[x] = p[0];
          } else {
            // Transparent pixels need the key; without one the grey model fails.
            if (greyKey < 0) return PaletteAttempt::notApplicable;
            target[x] = static_cast<std::uint8_t>(greyKey);
          }
        }
      }
      return PaletteAttempt::converted;
    }
  }

  // Palette entry of each distinct value: non-opaque values first in
  // ascending order; opaque ones fill the table from its last entry down.
  const std::size_t count = distinct.size();
  std::vector<std::uint8_t> entryOf(count);
  if (nonOpaque == 0) {
    for (std::size_t i = 0; i < count; ++i) entryOf[i] = static_cast<std::uint8_t>(i);
  } else {
    std::size_t nextFront = 0, nextBack = count - 1;
    for (std::size_t i = 0; i < count; ++i)
      entryOf[i] = static_cast<std::uint8_t>(transparencyOf(distinct[i]) != 255 ? nextFront++ : nextBack--);
  }
  out.key = key;
  out.palette.assign(count * 3, 0);
  out.transparency.assign(nonOpaque, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint32_t>(distinct[i]);
    const unsigned alpha = transparencyOf(distinct[i]);
    std::uint8_t* entry = &out.palette[entryOf[i] * 3u];
    if (alpha == 255) {
      entry[0] = static_cast<std::uint8_t>(redOf(v));
      entry[1] = static_cast<std::uint8_t>(greenOf(v));
      entry[2] = static_cast<std::uint8_t>(blueOf(v));
    } else if (alpha != 0) {
      if (!unpremultiply(redOf(v), alpha, entry[0]) || !unpremultiply(greenOf(v), alpha, entry[1]) ||
          !unpremultiply(blueOf(v), alpha, entry[2]))
        return PaletteAttempt::failed;
    }
    if (alpha != 255) out.transparency[entryOf[i]] = static_cast<std::uint8_t>(alpha);
  }
  out.rowBytes = width;
  out.pixels.resize(width * std::size_t(image.height));
  // Neighbouring pixels mostly repeat, so the last look-up is kept.
  std::int32_t lastValue = distinct[0];
  std::uint8_t lastEntry = entryOf[0];
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = sourceRow(image, y);
    std::uint8_t* target = out.pixels.data() + std::size_t(y) * width;
    for (std::size_t x = 0; x < width; ++x, p += 4) {
      const auto value = static_cast<std::int32_t>(pixelAt(p));
      if (value != lastValue) {
        lastValue = value;
        lastEntry = entryOf[positionOf(distinct, value)];
      }
      target[x] = lastEntry;
    }
  }
  return PaletteAttempt::converted;
}

bool convertToTrueColour(const BgraView& image, ConvertedImage& out) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t count = width * std::size_t(image.height);
  out.colourType = colourRgb;
  out.key = -1;
  if (image.alpha) {
    // A key colour can stand for transparency only when every pixel is
    // opaque or fully transparent black.
    bool keyable = true;
    for (std::size_t i = 0; i < count && keyable; ++i) {
      const std::uint32_t v = pixelAt(image.bits + i * 4);
      keyable = alphaOf(v) == 255 || v == 0;
    }
    if (keyable) {
      for (int component = 0; component < 3 && out.key < 0; ++component) {  // blue, green, red
        std::array<bool, 256> used{};
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint8_t* p = image.bits + i * 4;
          if (p[3] == 255) used[p[component]] = true;
        }
        for (int value = 0; value < 256; ++value)
          if (!used[value]) {
            out.key = value;
            break;
          }
      }
    }
    if (out.key < 0) out.colourType = colourRgba;
  }

  const unsigned channels = out.colourType == colourRgba ? 4 : 3;
  out.rowBytes = width * channels;
  out.pixels.resize(out.rowBytes * std::size_t(image.height));
  const auto keyLevel = static_cast<std::uint8_t>(out.key < 0 ? 255 : out.key);  // white when there is no key
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = sourceRow(image, y);
    std::uint8_t* target = out.pixels.data() + std::size_t(y) * out.rowBytes;
    for (std::size_t x = 0; x < width; ++x, p += 4, target += channels) {
      const unsigned alpha = p[3];
      if (alpha == 255) {
        target[0] = p[2];
        target[1] = p[1];
        target[2] = p[0];
      } else if (alpha == 0) {
        const std::uint8_t fill = channels == 4 ? 0 : keyLevel;
        target[0] = target[1] = target[2] = fill;
      } else if (!unpremultiply(p[2], alpha, target[0]) || !unpremultiply(p[1], alpha, target[1]) ||
                 !unpremultiply(p[0], alpha, target[2])) {
        return false;
      }
      if (channels == 4) target[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return true;
}

}  // namespace imaging::png
