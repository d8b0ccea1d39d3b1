// The platform picture object as the image engine sees it, without Qt types:
// load one from bytes (the platform picture loader), ask its kind, HIMETRIC
// size and handle, wrap a handle into one, and draw it into a 32-bit buffer.
#pragma once

#include "platform/picture/GdiHandles.h"

#include <cstdint>
#include <memory>
#include <span>

namespace platform {

enum class PictureType : int { None = 0, Bitmap = 1, Metafile = 2, Icon = 3, EnhMetafile = 4 };

class StdPicture;
using Picture = std::shared_ptr<const StdPicture>;

// The platform picture loader: reads the formats the system's loader reads
// (BMP, GIF, JPEG, ICO, CUR, and Windows and enhanced metafiles), nullptr
// for anything else or when unreadable.
Picture loadPicture(std::span<const std::uint8_t> bytes);
// Every format Qt's image readers know (PNG, XPM, TIFF, ...), for pictures
// that are not the picture loader's business (the program's own resources).
Picture loadPictureOfAnyFormat(std::span<const std::uint8_t> bytes);

PictureType pictureType(const Picture& picture);
int pictureWidthHimetric(const Picture& picture);
int pictureHeightHimetric(const Picture& picture);
GdiHandle pictureHandle(const Picture& picture);

// A picture over an existing bitmap, icon or metafile handle, owning it from
// now on (it is deleted with the picture). nullptr, and the handle left
// alone, when the handle is none of these (or a metafile of the other kind).
Picture pictureFromHandle(GdiHandle handle, PictureType type);

// Draws the picture scaled to width x height into a premultiplied BGRA buffer
// with bottom-up rows, as the picture's Render does: a bitmap is copied
// opaque (its colours, alpha 255), an icon is drawn over what is there. A
// metafile plays scaled onto the buffer the way the system's drawing
// functions write a 32-bit bitmap: the pixels it draws get their colour and
// an alpha byte of 0, the others keep what they held.
bool renderPicture(const Picture& picture, std::span<std::uint8_t> bottomUpBgra, int width, int height);

// Copies the picture's own pixels, premultiplied BGRA with their alpha, into a
// bottom-up buffer of the picture's pixel size (pictureWidthPixels x
// pictureHeightPixels); false when the buffer has another size.
int pictureWidthPixels(const Picture& picture);
int pictureHeightPixels(const Picture& picture);
bool copyPicturePixels(const Picture& picture, std::span<std::uint8_t> bottomUpBgra);

}  // namespace platform
