// Writes a DIB as a PAM or BMP file straight from its rows: each output row
// is converted into one reusable row buffer and appended to the file, so a
// conversion holds no second copy of the image.
#pragma once

#include "FileSink.h"
#include "imaging/dib/c32bppDIB.h"

namespace imgtool {

// P7 RGB_ALPHA, top row first; straight alpha unless premultiplied (the
// bytes GetDIBbits gives for RGBA, top-down, straight or stored).
bool writePam(const imaging::c32bppDIB& dib, FileSink& sink, bool premultiplied);

// A BITMAPINFOHEADER bitmap, byte for byte what c32bppDIB::SaveToStream
// makes: 32 bits with the stored pixels when the image has alpha, otherwise
// 24 bits of straight colour in rows padded to four bytes.
bool writeBmp(const imaging::c32bppDIB& dib, FileSink& sink);

}  // namespace imgtool
