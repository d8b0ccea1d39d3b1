// A device context: a drawing target with a current selection. Memory DCs
// select a Surface (the DIB section drawn into); the DC never owns it, so a
// surface outlives every DC it is selected into.
#pragma once

#include <memory>

#include "core/Colors.h"
#include "platform/gdi/Geometry.h"
#include "platform/gdi/Surface.h"

namespace gdi {

// Stretch modes by the platform's numbers; only the two the engine uses
// change how pixels are sampled.
enum class StretchMode { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3, Halftone = 4 };

class DeviceContext {
 public:
  // A DC with nothing selected (CreateCompatibleDC).
  static std::unique_ptr<DeviceContext> createCompatible();
  // A DC drawing on an existing surface, e.g. a window's backing surface.
  explicit DeviceContext(Surface* surface = nullptr) : surface_(surface) {}

  // Selects a surface and returns the one selected before (SelectObject).
  Surface* selectSurface(Surface* surface) {
    Surface* previous = surface_;
    surface_ = surface;
    return previous;
  }
  Surface* surface() const { return surface_; }

  // SetStretchBltMode: returns the previous mode.
  StretchMode setStretchMode(StretchMode mode) {
    StretchMode previous = stretch_;
    stretch_ = mode;
    return previous;
  }
  StretchMode stretchMode() const { return stretch_; }

  // The pen for lineTo; OLE colours, system colours translated when drawn.
  void setPenColor(core::OleColor color) { pen_ = color; }
  core::OleColor penColor() const { return pen_; }

  // MoveToEx: returns the previous current position.
  Point moveTo(Point p) {
    Point previous = position_;
    position_ = p;
    return previous;
  }
  Point currentPosition() const { return position_; }

 private:
  Surface* surface_ = nullptr;
  StretchMode stretch_ = StretchMode::BlackOnWhite;
  core::OleColor pen_ = 0;
  Point position_{};
};

}  // namespace gdi
