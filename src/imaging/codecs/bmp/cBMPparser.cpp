/*
 * Turns bitmap files, picture objects and bitmap handles into the host's 32-bit bitmap. LoadStream
 * reads an uncompressed 32-bit BM file itself, copying its rows straight into the DIB and letting
 * ValidateAlphaChannel set the alpha flag and image type. Any other input, or a 32-bit file whose
 * pixel block does not fit the data, goes through ArrayToStdPicture and then ConvertstdPicTo32bpp.
 * That method hands picture objects to RenderPictureTo32bpp at their size in pixels and copies a
 * bitmap handle's rows itself, in reverse order. Each path calls InitializeDIB before it writes
 * into cHost.bits().
 */
#include "imaging/codecs/bmp/cBMPparser.h"

#include "core/Twips.h"
#include "imaging/load/ByteView.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/modParsers.h"
#include "platform/picture/ImageReading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace imaging {

// Example: 2540 HIMETRIC is one inch, which is 1440 twips, so at 15 twips per pixel this returns
// 96.
int himetricToPixels(int himetric, int twipsPerPixel) {
  // A zero or negative twips-per-pixel gives 0 instead of dividing by it.
  if (twipsPerPixel <= 0) return 0;
  return static_cast<int>(std::lround(himetric * 1440.0 / 2540.0 / twipsPerPixel));
}

bool cBMPparser::LoadStream(std::span<const std::uint8_t> inStream, DibHost& cHost, std::size_t streamOffset,
                            std::size_t streamLength) {
  if (streamOffset > inStream.size()) return false;
  // A length of 0, or one running past the end, means the rest of the stream: a size of 100 with
  // offset 10 gives 90.
  if (streamLength == 0 || streamLength > inStream.size() - streamOffset) streamLength = inStream.size() - streamOffset;
  const auto data = inStream.subspan(streamOffset, streamLength);

  int bitCount = 0;
  // Only data starting with "BM" tries the direct route; otherwise bitCount stays 0 for the
  // picture loader.
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
    // Offsets of the BMP header fields bfOffBits, biWidth, biHeight, biBitCount and biCompression.
    const auto pixelOffset = readU32(data, 10);
    const auto width = readI32(data, 18);
    const auto height = readI32(data, 22);
    const auto bits = readU16(data, 28);
    const auto compression = readU32(data, 30);
    // An empty optional means the header runs past the data; that ends the decode without trying
    // the picture loader.
    if (!pixelOffset || !width || !height || !bits || !compression) return false;
    // A negative height marks top-down rows, so only width must be positive.
    if (*width <= 0 || *height == 0) return false;
    bitCount = *bits;

    const std::int64_t rows = std::llabs(std::int64_t{*height});
    // A size beyond the pixel budget or rows the data cannot hold end the
    // decode here, before this route or the picture loader makes the image.
    if (platform::bitmapClaimsMoreThanItHolds(data, data.size())) return false;
    const std::int64_t rowBytes = AlignedScanWidth(32, *width);
    // rows and rowBytes are each checked against the data before they are
    // multiplied, so hostile sizes cannot overflow the product.
    const auto available = static_cast<std::int64_t>(data.size());
    // When this is false the code does not fail but falls through to the picture loader.
    const bool pixelsInRange = rows <= available && rowBytes <= available &&
                               fitsIn(data.size(), *pixelOffset, static_cast<std::uint64_t>(rowBytes * rows));
    // Compression 0 is BI_RGB, uncompressed.
    if (bitCount == 32 && *compression == 0 && pixelsInRange) {
      if (!cHost.InitializeDIB(*width, static_cast<int>(rows))) return false;
      const auto target = cHost.bits();
      const std::uint8_t* source = data.data() + *pixelOffset;
      // Bottom-up rows already match the DIB's order, so one block copy is enough; otherwise
      // stored row y goes to rows-1-y, e.g. with 3 rows stored row 0 lands in DIB row 2.
      if (*height > 0) {
        std::copy_n(source, target.size(), target.begin());
      } else {
        // Top-down rows: the first stored row is the top one.
        for (std::int64_t y = 0; y < rows; ++y)
          std::copy_n(source + rowBytes * y, rowBytes, target.begin() + rowBytes * (rows - 1 - y));
      }
      const AlphaAnalysis analysis = ValidateAlphaChannel(target, true);
      cHost.setAlpha(analysis.hasAlpha);
      cHost.setImageType(analysis.alphaType);
      return true;
    }
  }

  // Uses the caller's stream with the clamped offset and length, not the subspan.
  const platform::Picture picture = ArrayToStdPicture(inStream, streamOffset, streamLength);
  if (!picture) return false;
  return ConvertstdPicTo32bpp(picture, 0, cHost, bitCount);
}

bool cBMPparser::ConvertstdPicTo32bpp(const platform::Picture& stdPic, platform::GdiHandle handle, DibHost& cHost,
                                      int /*bitCount*/) {
  int width = 0;
  int height = 0;
  std::optional<platform::BitmapBits> bitmap;
  // A picture object takes priority; the handle is read only when stdPic is empty.
  if (stdPic) {
    if (platform::pictureType(stdPic) == platform::PictureType::None) return false;
    // The picture's HIMETRIC size is turned into pixels at the program's twips-per-pixel.
    width = himetricToPixels(platform::pictureWidthHimetric(stdPic), core::kTwipsPerPixel);
    height = himetricToPixels(platform::pictureHeightHimetric(stdPic), core::kTwipsPerPixel);
    return RenderPictureTo32bpp(stdPic, width, height, cHost);
  } else {
    bitmap = platform::bitmapBits(handle);
    if (!bitmap) return false;
    width = bitmap->width;
    height = std::abs(bitmap->height);
  }
  if (!cHost.InitializeDIB(width, height)) return false;
  const auto bits = cHost.bits();

  if (bitmap) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Row y of the handle's bits goes to row height-1-y, reversing the row order.
    for (int y = 0; y < height; ++y)
      std::copy_n(bitmap->bgra.begin() + static_cast<std::ptrdiff_t>(rowBytes * y), rowBytes,
                  bits.begin() + static_cast<std::ptrdiff_t>(rowBytes * (height - 1 - y)));
    // Only a 32-bit source has an alpha channel worth checking; every other depth is forced
    // opaque.
    if (bitmap->bitsPerPixel == 32) {
      const AlphaAnalysis analysis = ValidateAlphaChannel(bits, true);
      cHost.setImageType(analysis.alphaType);
      cHost.setAlpha(analysis.hasAlpha);
    } else {
      for (std::size_t i = 3; i < bits.size(); i += 4) bits[i] = 255;
      cHost.setImageType(imgBitmap);
      cHost.setAlpha(false);
    }
    return true;
  }

  return false;
}

bool cBMPparser::RenderPictureTo32bpp(const platform::Picture& stdPic, int width, int height, DibHost& cHost) {
  if (!stdPic || platform::pictureType(stdPic) == platform::PictureType::None) return false;
  if (!cHost.InitializeDIB(width, height)) return false;
  const auto bits = cHost.bits();
  const auto type = platform::pictureType(stdPic);
  const bool metafile = type == platform::PictureType::Metafile || type == platform::PictureType::EnhMetafile;
  // A metafile draws only where it paints; pre-filling with 255 marks the rest.
  if (metafile) std::fill(bits.begin(), bits.end(), std::uint8_t{255});
  // On a failed render the DIB is destroyed so the host is not left with a half-drawn image.
  if (!platform::renderPicture(stdPic, bits, width, height)) {
    cHost.DestroyDIB();
    return false;
  }
  bool anyUndrawn = false;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    std::uint8_t* p = &bits[i];
    // The player writes alpha 0 where it draws, so a 255 left in the alpha
    // byte marks a pixel it never touched, whatever its colour (a drawn
    // white stays white and opaque).
    if (metafile && p[3] == 255) {
      p[0] = p[1] = p[2] = p[3] = 0;
      anyUndrawn = true;
    } else {
      // Every pixel of a non-metafile, and every drawn metafile pixel, ends opaque.
      p[3] = 255;
    }
  }
  cHost.setAlpha(anyUndrawn);
  // The picture type is stored as the image type by casting it to int.
  cHost.setImageType(static_cast<int>(type));
  return true;
}

}  // namespace imaging
