#include "imaging/codecs/gif/cGIFparser.h"

#include "imaging/load/ByteView.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/modParsers.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace imaging {
namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImageDescriptor = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;
constexpr std::size_t kScreenDescriptorEnd = 13;  // signature + logical screen descriptor

// Offset just past a run of sub-blocks starting at at; nullopt when the run
// leaves the data before its terminating zero length.
std::optional<std::size_t> skipSubBlocks(std::span<const std::uint8_t> data, std::size_t at) {
  while (true) {
    const auto length = readU8(data, at);
    if (!length) return std::nullopt;
    at += 1 + *length;
    if (*length == 0) return at;
  }
}

std::size_t colorTableBytes(std::uint8_t packed) { return 3u << ((packed & 7) + 1); }

struct GraphicControl {
  bool transparent = false;
  std::uint8_t transparentIndex = 0;
  std::size_t position = 0;
};

}  // namespace

bool cGIFparser::LoadStream(std::span<const std::uint8_t> inStream, DibHost& cHost, std::size_t streamOffset,
                            std::size_t streamLength) {
  frame_.clear();
  if (streamOffset > inStream.size()) return false;
  if (streamLength == 0 || streamLength > inStream.size() - streamOffset) streamLength = inStream.size() - streamOffset;
  const auto data = inStream.subspan(streamOffset, streamLength);

  // 1. The signature, in any letter case.
  if (data.size() < 6) return false;
  std::string signature(6, ' ');
  for (std::size_t i = 0; i < 6; ++i) signature[i] = static_cast<char>(std::tolower(data[i]));
  if (signature != "gif89a" && signature != "gif87a") return false;

  // 2. Screen descriptor and global colour table.
  const auto screenPacked = readU8(data, 10);
  if (!screenPacked) return false;
  const bool hasGlobalTable = (*screenPacked & 0x80) != 0;
  const std::size_t globalTableBytes = hasGlobalTable ? colorTableBytes(*screenPacked) : 0;
  std::size_t at = kScreenDescriptorEnd + globalTableBytes;

  // 3. Walk the blocks up to the first image.
  std::optional<GraphicControl> control;
  while (true) {
    const auto byte = readU8(data, at);
    if (!byte) break;
    if (*byte == 0) {
      ++at;
      continue;
    }
    if (*byte != kExtension) break;
    const auto label = readU8(data, at + 1);
    if (!label) break;
    if (*label == kGraphicControl) {
      const auto packed = readU8(data, at + 3);
      const auto index = readU8(data, at + 6);
      if (packed && index) control = GraphicControl{(*packed & 1) != 0, *index, at};
    }
    // An application extension's header block is a sub-block too, so every
    // kind of extension is skipped the same way.
    const auto next = skipSubBlocks(data, at + 2);
    if (!next) break;
    at = *next;
  }

  // 4. Only an image with a colour table goes on.
  const std::size_t descriptor = at;
  if (readU8(data, descriptor) != kImageDescriptor) return false;
  const auto imagePacked = readU8(data, descriptor + 9);
  if (!imagePacked) return false;
  const bool hasLocalTable = (*imagePacked & 0x80) != 0;
  if (!hasLocalTable && !hasGlobalTable) return false;

  // From here the data counts as GIF: any failure leaves the DIB empty.
  cHost.DestroyDIB();
  const std::size_t localTableBytes = hasLocalTable ? colorTableBytes(*imagePacked) : 0;
  const std::size_t imageDataStart = descriptor + 10 + localTableBytes;
  const auto imageEnd = skipSubBlocks(data, imageDataStart + 1);  // after the minimum code size byte
  if (!imageEnd) return true;
  const auto imageWidth = readU16(data, descriptor + 5);
  const auto imageHeight = readU16(data, descriptor + 7);

  // The single-frame copy: header, screen (sized to the image), global table,
  // graphic control, the image at (0, 0), trailer. The signature is written
  // in its usual case so the platform loader accepts it.
  frame_.reserve(kScreenDescriptorEnd + globalTableBytes + 8 + (*imageEnd - descriptor) + 1);
  const std::string_view canonical = signature == "gif89a" ? "GIF89a" : "GIF87a";
  frame_.insert(frame_.end(), canonical.begin(), canonical.end());
  frame_.insert(frame_.end(), data.begin() + 6, data.begin() + static_cast<std::ptrdiff_t>(kScreenDescriptorEnd + globalTableBytes));
  writeU16(frame_, 6, *imageWidth);
  writeU16(frame_, 8, *imageHeight);
  if (control) {
    frame_.insert(frame_.end(), {kExtension, kGraphicControl, 4});
    frame_.insert(frame_.end(), data.begin() + static_cast<std::ptrdiff_t>(control->position + 3),
                  data.begin() + static_cast<std::ptrdiff_t>(control->position + 7));
    frame_.push_back(0);
  }
  const std::size_t frameDescriptor = frame_.size();
  frame_.insert(frame_.end(), data.begin() + static_cast<std::ptrdiff_t>(descriptor),
                data.begin() + static_cast<std::ptrdiff_t>(*imageEnd));
  frame_.push_back(kTrailer);
  writeU16(frame_, frameDescriptor + 1, 0);
  writeU16(frame_, frameDescriptor + 3, 0);

  // The table the image uses, in the original data and in the copy.
  const std::size_t tableInData = hasLocalTable ? descriptor + 10 : kScreenDescriptorEnd;
  const std::size_t tableInFrame = hasLocalTable ? frameDescriptor + 10 : kScreenDescriptorEnd;
  const std::size_t tableEntries = (hasLocalTable ? localTableBytes : globalTableBytes) / 3;
  const bool transparent = control && control->transparent;
  if (transparent)
    for (std::size_t i = 0; i < tableEntries; ++i)
      std::fill_n(frame_.begin() + static_cast<std::ptrdiff_t>(tableInFrame + i * 3), 3, static_cast<std::uint8_t>(i));

  // A frame the picture loader cannot read is no GIF it knows: false, so the
  // decoders after this one (and the graphics library) still get their turn.
  const platform::Picture picture = ArrayToStdPicture(frame_, 0, frame_.size());
  if (!picture) return false;
  const int width = platform::pictureWidthPixels(picture);
  const int height = platform::pictureHeightPixels(picture);
  if (!cHost.InitializeDIB(width, height)) return true;
  const auto bits = cHost.bits();

  if (!transparent) {
    if (!platform::renderPicture(picture, bits, width, height)) {
      cHost.DestroyDIB();
      return true;
    }
    for (std::size_t i = 3; i < bits.size(); i += 4) bits[i] = 255;
    cHost.setAlpha(false);
  } else {
    // The loader's colours are the ramp, so red is the palette index; the
    // loader already left the transparent index's pixels clear.
    if (!platform::copyPicturePixels(picture, bits)) {
      cHost.DestroyDIB();
      return true;
    }
    for (std::size_t i = 0; i < bits.size(); i += 4) {
      std::uint8_t* p = &bits[i];
      const std::size_t index = p[2];
      if (p[3] == 0 || index == control->transparentIndex) {
        p[0] = p[1] = p[2] = p[3] = 0;
      } else if (index < tableEntries) {
        const std::uint8_t* rgb = data.data() + tableInData + index * 3;
        p[0] = rgb[2];
        p[1] = rgb[1];
        p[2] = rgb[0];
        p[3] = 255;
      } else {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
      }
    }
    cHost.setAlpha(true);
  }
  cHost.setImageType(imgGIF);
  return true;
}

}  // namespace imaging
