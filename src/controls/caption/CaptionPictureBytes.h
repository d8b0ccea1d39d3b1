// Picture properties in a property set travel as the bytes of a picture
// file: written as PNG, read with the platform's image readers.
#pragma once

#include "platform/picture/StdPicture.h"

#include <QByteArray>

#include <optional>

namespace controls {

platform::Picture pictureFromBytes(const std::optional<QByteArray>& bytes);
// Empty for no picture (which the property set does not store).
QByteArray bytesFromPicture(const platform::Picture& picture);

}  // namespace controls
