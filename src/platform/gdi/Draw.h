// Solid drawing on a device context: rectangle fills, one-pixel lines and
// three-dimensional edges. Colours are OLE colours; system colours are
// translated through core's palette when drawn. Painted pixels are opaque.
#pragma once

#include "core/Colors.h"
#include "platform/gdi/DeviceContext.h"

namespace gdi {

// A solid brush (CreateSolidBrush); the colour is kept untranslated.
struct Brush {
  core::OleColor color = 0;
};
inline Brush createSolidBrush(core::OleColor color) { return Brush{color}; }

// FillRect: fills the rectangle (right and bottom exclusive), clipped to the
// surface. False when the DC has no surface.
bool fillRect(DeviceContext& dc, const Rect& rect, const Brush& brush);

// A one-pixel line in the given colour from `from` to `to`, the start pixel
// included and the end pixel left out.
bool drawLine(DeviceContext& dc, Point from, Point to, core::OleColor color);

// LineTo with the DC's pen: a line from the current position to (x, y), which
// then becomes the current position.
bool lineTo(DeviceContext& dc, int x, int y);

// DrawEdge edge and border flags.
enum EdgeFlags : unsigned {
  BDR_RAISEDOUTER = 0x1,
  BDR_SUNKENOUTER = 0x2,
  BDR_RAISEDINNER = 0x4,
  BDR_SUNKENINNER = 0x8,
  EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
  EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
  EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
  EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};
enum BorderFlags : unsigned {
  BF_LEFT = 0x1,
  BF_TOP = 0x2,
  BF_RIGHT = 0x4,
  BF_BOTTOM = 0x8,
  BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
  BF_MIDDLE = 0x800,  // fill the inside with the button face colour
  BF_ADJUST = 0x2000,  // shrink the caller's rectangle by the edge drawn
};

// DrawEdge: draws the outer and then the inner edge, one pixel each, on the
// sides the flags name. Raised edges are light at the top-left and dark at
// the bottom-right, sunken ones the other way round; the bottom and right
// lines own the top-right and bottom-left corner pixels. Outer edges use 3D
// light / 3D dark shadow (raised) or button shadow / 3D highlight (sunken);
// inner edges 3D highlight / button shadow (raised) or 3D dark shadow /
// 3D light (sunken). With BF_ADJUST the rectangle is shrunk accordingly.
bool drawEdge(DeviceContext& dc, Rect& rect, unsigned edge, unsigned flags);

}  // namespace gdi
