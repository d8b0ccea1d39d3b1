// The test images of the PNG benchmarks, generated the same way on every
// run: a photo-like picture (smooth shapes, gradients and sensor-like noise)
// and a flat-colour picture (large areas of a few colours, like a diagram).
#pragma once

#include "imaging/codecs/png/BgraImage.h"

#include <cstdint>
#include <vector>

namespace pngbench {

inline constexpr std::int32_t benchSize = 2048;

// Opaque premultiplied BGRA images (Alpha false), benchSize x benchSize.
imaging::png::BgraImage photoLikeImage();
imaging::png::BgraImage flatColourImage();

// The PNG file of an image as the engine's encoder writes it.
std::vector<std::uint8_t> encodeWithEngine(const imaging::png::BgraImage& image);
// The zlib stream of a PNG's image data (its IDAT chunks joined).
std::vector<std::uint8_t> imageDataStream(const std::vector<std::uint8_t>& png);
// The size of the filtered image data the stream inflates to.
std::size_t filteredSize(const std::vector<std::uint8_t>& png);

}  // namespace pngbench
