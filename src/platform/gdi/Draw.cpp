/*
 * Paints opaque solid pixels into a DC's selected surface. Fills, lines and 3D edges turn an OLE
 * colour into one opaque ARGB value. They write it either through a byte-level rectangle fill or
 * by setting single pixels. lineTo also moves the DC's current position.
 */
#include "platform/gdi/Draw.h"

#include <cstdlib>
#include <optional>

namespace gdi {

namespace {

// Packs the translated colour as 0xAARRGGBB with alpha 255; for example red 0x10, green 0x20 and
// blue 0x30 give 0xFF102030.
std::uint32_t opaquePixel(core::OleColor color) {
  const core::OleColor c = core::translateColor(color);
  return 0xFF000000u | (static_cast<std::uint32_t>(core::redOf(c)) << 16) |
         (static_cast<std::uint32_t>(core::greenOf(c)) << 8) |
         static_cast<std::uint32_t>(core::blueOf(c));
}

void fill(Surface& s, Rect r, std::uint32_t argb) {
  r = r.intersected(s.bounds());
  if (r.isEmpty()) return;
  const int bpp = s.bytesPerPixel();
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* p = s.row(y) + static_cast<std::size_t>(r.left) * bpp;
    for (int x = r.left; x < r.right; ++x, p += bpp) {
      // Written as blue, green, red, alpha bytes: 0xFF102030 gives 30 20 10 FF, and 24-bit
      // surfaces skip the alpha byte.
      p[0] = static_cast<std::uint8_t>(argb);
      p[1] = static_cast<std::uint8_t>(argb >> 8);
      p[2] = static_cast<std::uint8_t>(argb >> 16);
      if (bpp == 4) p[3] = static_cast<std::uint8_t>(argb >> 24);
    }
  }
}

}  // namespace

bool fillRect(DeviceContext& dc, const Rect& rect, const Brush& brush) {
  if (!dc.surface()) return false;
  fill(*dc.surface(), rect, opaquePixel(brush.color));
  return true;
}

bool drawLine(DeviceContext& dc, Point from, Point to, core::OleColor color) {
  if (!dc.surface()) return false;
  Surface& s = *dc.surface();
  const std::uint32_t argb = opaquePixel(color);
  // Bresenham, stopping one pixel short of the end point.
  int x = from.x, y = from.y;
  // dy is negative so that one error term drives both axes; a diagonal step moves x and y
  // together.
  const int dx = std::abs(to.x - x), dy = -std::abs(to.y - y);
  const int stepX = x < to.x ? 1 : -1, stepY = y < to.y ? 1 : -1;
  int error = dx + dy;
  // Stops on reaching the end point before setting it, so a line with from == to draws nothing.
  while (x != to.x || y != to.y) {
    s.setPixel(x, y, argb);
    const int twice = 2 * error;
    if (twice >= dy) { error += dy; x += stepX; }
    if (twice <= dx) { error += dx; y += stepY; }
  }
  return true;
}

bool lineTo(DeviceContext& dc, int x, int y) {
  // The position moves before drawing, so it advances even when the DC has no surface and the call
  // returns false.
  const Point from = dc.moveTo({x, y});
  return drawLine(dc, from, {x, y}, dc.penColor());
}

bool drawEdge(DeviceContext& dc, Rect& rect, unsigned edge, unsigned flags) {
  if (!dc.surface()) return false;
  Surface& s = *dc.surface();
  Rect r = rect;

  struct Layer {
    core::OleColor topLeft, bottomRight;
  };
  auto layerFor = [](unsigned raised, unsigned sunken, core::OleColor raisedTL,
                     core::OleColor raisedBR, core::OleColor sunkenTL,
                     core::OleColor sunkenBR) -> std::optional<Layer> {
    if (raised) return Layer{raisedTL, raisedBR};
    if (sunken) return Layer{sunkenTL, sunkenBR};
    return std::nullopt;
  };
  const std::optional<Layer> layers[2] = {
      layerFor(edge & BDR_RAISEDOUTER, edge & BDR_SUNKENOUTER, core::k3DLight, core::k3DDarkShadow,
               core::kButtonShadow, core::k3DHighlight),
      layerFor(edge & BDR_RAISEDINNER, edge & BDR_SUNKENINNER, core::k3DHighlight,
               core::kButtonShadow, core::k3DDarkShadow, core::k3DLight)};

  for (const auto& layer : layers) {
    if (!layer || r.isEmpty()) continue;
    const std::uint32_t tl = opaquePixel(layer->topLeft), br = opaquePixel(layer->bottomRight);
    // Top and left lines stop one pixel short, leaving the corners to the bottom and right lines:
    // for {0,0,10,10} the top line covers x 0..8 of row 0.
    if (flags & BF_TOP) fill(s, {r.left, r.top, r.right - 1, r.top + 1}, tl);
    if (flags & BF_LEFT) fill(s, {r.left, r.top, r.left + 1, r.bottom - 1}, tl);
    if (flags & BF_BOTTOM) fill(s, {r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) fill(s, {r.right - 1, r.top, r.right, r.bottom}, br);
    // Shrinking after each layer puts the inner edge inside the outer one; EDGE_RAISED with
    // BF_RECT turns {0,0,10,10} into {2,2,8,8}.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  }
  if (flags & BF_MIDDLE) fill(s, r, opaquePixel(core::kButtonFace));
  if (flags & BF_ADJUST) rect = r;
  return true;
}

}  // namespace gdi
