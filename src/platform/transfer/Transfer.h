// Pictures and file names that reach the program from outside: the
// clipboard, a drag-and-drop data object, and the program's own resources
// (Qt resources: data resources by type name and id, picture resources by
// kind). File names are UTF-8.
#pragma once

#include "platform/picture/PictureAccess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace platform {

// The clipboard's picture (an image it offers), or nullptr.
Picture clipboardPicture();

// Local file names on the clipboard (a text/uri-list), in order; nullopt
// when there is no clipboard to open (no GUI application).
std::optional<std::vector<std::string>> clipboardFileNames();

// Local file names a drag-and-drop data object carries; empty when none.
std::vector<std::string> fileNamesOf(const QMimeData* data);

// Where resources are looked up: the program's own (":") or another
// resource root, as another module would be.
struct ResourceModule {
  std::string root = ":";
};

enum class PictureResourceKind : int { Bitmap = 0, Icon = 1, Cursor = 2 };

// The bytes of data resource <root>/<type>/<id>; nullopt when missing.
std::optional<std::vector<std::uint8_t>> dataResource(const ResourceModule& module, const std::string& type,
                                                     const std::string& id);
// The picture resource <root>/BITMAP|ICON|CURSOR/<id>; nullptr when missing.
Picture pictureResource(const ResourceModule& module, PictureResourceKind kind, const std::string& id);

}  // namespace platform
