// Icon handles for the notify record: the record carries a 32-bit handle,
// and the notify area turns it back into the picture. The table holds no
// picture alive; whoever hands out the handle keeps the picture.
#pragma once

#include "platform/picture/StdPicture.h"

#include <cstdint>

namespace platform {

// The picture's handle as the record carries it (0 for no picture).
std::uint32_t iconHandle(const Picture& picture);
// The picture behind a handle, while someone still holds it; nullptr otherwise.
Picture pictureFromIconHandle(std::uint32_t handle);

}  // namespace platform
