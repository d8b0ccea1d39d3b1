// The seven 3D frame styles of the caption control as data: each style's
// inset and its lines, in drawing order. A coordinate counts either from the
// start (0) or back from the far edge (W or H) of the control, in twips.
#pragma once

#include "core/Colors.h"

#include <span>

namespace controls {

struct BorderCoordinate {
  int offset = 0;
  bool fromFarEdge = false;  // value = extent - offset
  double resolve(double extent) const { return fromFarEdge ? extent - offset : offset; }
};

struct BorderLine {
  core::OleColor color;
  BorderCoordinate x1, y1, x2, y2;
};

struct BorderStyle {
  int inset;
  std::span<const BorderLine> lines;
};

// Styles 1 to 7; nullptr for any other value (0 included, which has no lines
// but a known inset of 0: see borderInsetOf).
const BorderStyle* borderStyleOf(int borders);

}  // namespace controls
