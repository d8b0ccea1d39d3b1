// Reading an input image into a c32bppDIB and writing a DIB by the output
// file's extension (.png, .bmp, .pam).
#pragma once

#include <optional>
#include <string>

#include "Options.h"
#include "imaging/dib/c32bppDIB.h"

namespace imgtool {

// Decodes the file through the engine's loading sequence (the graphics
// library counts as missing meanwhile unless withGdiplus); icon picks the
// entry of an icon or cursor file. False when nothing could decode it.
bool loadImage(const std::string& path, const std::optional<IconChoice>& icon,
               imaging::c32bppDIB& dib, bool withGdiplus = true);

enum class WriteResult { Written, UnknownFormat, EncodeFailed, IoFailed };

WriteResult saveImage(imaging::c32bppDIB& dib, const std::string& path, bool premultiplied);

}  // namespace imgtool
