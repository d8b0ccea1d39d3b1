// Reading an image with Qt's readers within the pixel budget: the single
// way the picture loader and the graphics-library bridge read outside data.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <span>

class QImageReader;

namespace platform {

// The reader's image, or a null image when the size its header gives is
// beyond the pixel budget, or a bitmap or GIF file claims more than it holds
// (both refused before any pixel is decoded), or the image cannot be read.
// Qt's own allocation limit is held to the same budget (or to its lower
// default), which also covers readers that cannot tell their size
// beforehand.
QImage readImageWithinBudget(QImageReader& reader);

// The same, offering the reader an image to decode into: makeTarget gets the
// size and format the reader announces (after the budget checks) and returns
// an image of exactly that size and format, or a null image to let the
// reader make its own. A reader that keeps the offered image decodes into its
// memory, with no second copy of the pixels; the caller can tell by the bits.
QImage readImageWithinBudget(QImageReader& reader,
                             const std::function<QImage(QSize, QImage::Format)>& makeTarget);

// The Qt reader format a picture's first bytes name, for the formats the
// program meets (PNG, GIF, JPEG, bitmap, icon, cursor); empty for anything
// else. Handing it to the reader spares Qt asking every image plugin it has
// (TIFF, MNG, WebP, ...) whether it knows the data, which loads them all and
// their libraries with them.
QByteArray imageFormatFromSignature(std::span<const std::uint8_t> head);
// Gives reader that format, and no guessing, when its device's first bytes
// plainly name it and Qt's reader of that format takes the data; returns the
// format, or empty when the reader is left as it was (to ask its plugins).
QByteArray namePlainImageFormat(QImageReader& reader);

// Whether a bitmap file ("BM" with an info header of 40 bytes or more) of
// fileLength bytes, whose first bytes are head, claims more than it can be: a
// size beyond the pixel budget, or uncompressed rows that the file is too
// short to hold (up to the last pixel's byte; the last row's padding may be
// missing). Qt's bitmap reader would make the whole image and leave the
// missing rows black. False for anything else, including compressed bitmaps,
// whose length says nothing of their size.
bool bitmapClaimsMoreThanItHolds(std::span<const std::uint8_t> head, std::uint64_t fileLength);

// Whether a GIF file's first image claims more than its data can give: a
// frame beyond the pixel budget, or more pixels than its LZW codes can stand
// for. The k-th code after a clear code gives at most k pixels (each new
// string is an older one and one more pixel) and no string is longer than
// the 4096-entry table, so n codes give at most n(n+1)/2 pixels, and 4096
// per code past the first 4096. False when the data is no GIF or its first
// image cannot be found (the readers decide those themselves).
bool gifClaimsMoreThanItHolds(std::span<const std::uint8_t> file);

// Whether a file that starts as a GIF cannot give its first image: there is
// none, it has no width or no height, its data runs past the end of the
// file, or its LZW codes are not a code stream (a minimum code size outside
// 1..11, a first code that is no colour, a code beyond the next free table
// entry) before the image is complete. Qt's reader would make such a frame
// anyway, from the background colour or black. False for anything that is
// no GIF.
bool gifFirstImageIsUnreadable(std::span<const std::uint8_t> file);

// A bitmap file of 16 bits per pixel, uncompressed (5-5-5) or with channel
// masks (BI_BITFIELDS, in a 40-byte header or a later one), decoded with
// every channel widened by core::widenChannel, top row first, opaque. A null
// image for every other file, which Qt's reader reads instead (its own
// reader widens 5 bits to 248 at most).
QImage readHighColorBitmap(std::span<const std::uint8_t> file);

}  // namespace platform
