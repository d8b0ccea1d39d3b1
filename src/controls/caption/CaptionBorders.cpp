/*
 * Holds the seven 3D frame styles as constant tables and hands them out by style number. Each line
 * is a coloured segment whose ends are offsets either from the near edge or back from the far
 * edge. That lets one table fit any control size once the drawing code resolves it against the
 * width and height. Each style's inset equals the deepest offset its lines use, which tells the
 * drawing code where text, gradient and picture may start.
 */
#include "controls/caption/CaptionBorders.h"

#include <array>

namespace controls {
namespace {

// Short names so each table row reads as a colour followed by the four coordinates x1, y1, x2, y2.
constexpr core::OleColor shadow = core::kButtonShadow;
constexpr core::OleColor dark = core::k3DDarkShadow;
constexpr core::OleColor highlight = core::k3DHighlight;
constexpr core::OleColor light = core::k3DLight;

// n twips from the start, or n twips back from W (or H).
constexpr BorderCoordinate S(int n) { return {n, false}; }
// E(15) on a control 1500 twips wide resolves to 1485, and E(0) to 1500, the far edge itself.
constexpr BorderCoordinate E(int n) { return {n, true}; }

// In every table, each line keeps either both x or both y equal, so it is a horizontal or vertical
// run, and the depths step by 15. Rows run top, left, right, then bottom, and a later row paints
// over an earlier one where they share a corner.
constexpr std::array<BorderLine, 8> kStyle1{{
    {shadow, S(0), S(0), E(0), S(0)},
    {dark, S(0), S(15), E(0), S(15)},
    {shadow, S(0), S(0), S(0), E(0)},
    {dark, S(15), S(15), S(15), E(0)},
    {highlight, E(15), S(0), E(15), E(0)},
    {light, E(30), S(15), E(30), E(0)},
    {highlight, S(15), E(15), E(15), E(15)},
    {light, S(30), E(30), E(30), E(30)},
}};

// Unlike style 1, the top and left lines stop at E(15), leaving the far corner to the dark right
// and bottom lines.
constexpr std::array<BorderLine, 8> kStyle2{{
    {highlight, S(0), S(0), E(15), S(0)},
    {dark, S(0), S(15), E(15), S(15)},
    {highlight, S(0), S(0), S(0), E(15)},
    {dark, S(15), S(15), S(15), E(15)},
    {highlight, E(30), S(0), E(30), E(15)},
    {dark, E(15), S(0), E(15), E(0)},
    {dark, S(0), E(15), E(0), E(15)},
    {highlight, S(30), E(30), E(15), E(30)},
}};

constexpr std::array<BorderLine, 12> kStyle3{{
    {highlight, S(0), S(0), E(0), S(0)},
    {shadow, S(0), S(15), E(0), S(15)},
    {dark, S(0), S(30), E(0), S(30)},
    {highlight, S(0), S(0), S(0), E(0)},
    {shadow, S(15), S(15), S(15), E(0)},
    {dark, S(30), S(30), S(30), E(45)},
    {dark, E(15), S(0), E(15), E(0)},
    {shadow, E(30), S(15), E(30), E(0)},
    {highlight, E(45), S(30), E(45), E(0)},
    {dark, S(0), E(15), E(15), E(15)},
    {shadow, S(30), E(30), E(30), E(30)},
    {highlight, S(30), E(45), E(45), E(45)},
}};

constexpr std::array<BorderLine, 16> kStyle4{{
    {highlight, S(0), S(0), E(0), S(0)},
    {light, S(0), S(15), E(0), S(15)},
    {shadow, S(0), S(30), E(0), S(30)},
    {dark, S(0), S(45), E(0), S(45)},
    {highlight, S(0), S(0), S(0), E(0)},
    {light, S(15), S(15), S(15), E(0)},
    {shadow, S(30), S(30), S(30), E(0)},
    {dark, S(45), S(45), S(45), E(0)},
    {dark, E(15), S(0), E(15), E(0)},
    {shadow, E(30), S(15), E(30), E(0)},
    {light, E(45), S(30), E(45), E(0)},
    {highlight, E(60), S(45), E(60), E(0)},
    {dark, S(0), E(15), E(15), E(15)},
    {shadow, S(15), E(30), E(30), E(30)},
    {light, S(30), E(45), E(45), E(45)},
    {highlight, S(45), E(60), E(60), E(60)},
}};

// A single dark line on each side, so its inset is one step, 15.
constexpr std::array<BorderLine, 4> kStyle5{{
    {dark, S(0), S(0), E(0), S(0)},
    {dark, S(0), S(0), S(0), E(0)},
    {dark, E(15), S(0), E(15), E(0)},
    {dark, S(15), E(15), E(15), E(15)},
}};

constexpr std::array<BorderLine, 12> kStyle6{{
    {dark, S(0), S(0), E(0), S(0)},
    {shadow, S(0), S(15), E(0), S(15)},
    {light, S(0), S(30), E(0), S(30)},
    {dark, S(0), S(0), S(0), E(0)},
    {shadow, S(15), S(15), S(15), E(0)},
    {light, S(30), S(30), S(30), E(0)},
    {dark, E(15), S(0), E(15), E(0)},
    {shadow, E(30), S(15), E(30), E(0)},
    {light, E(45), S(30), E(45), E(0)},
    {dark, S(15), E(15), E(15), E(15)},
    {shadow, S(30), E(30), E(30), E(30)},
    {light, S(45), E(45), E(45), E(45)},
}};

constexpr std::array<BorderLine, 16> kStyle7{{
    {dark, S(0), S(0), E(0), S(0)},
    {shadow, S(0), S(15), E(0), S(15)},
    {light, S(0), S(30), E(0), S(30)},
    {highlight, S(0), S(45), E(0), S(45)},
    {dark, S(0), S(0), S(0), E(0)},
    {shadow, S(15), S(15), S(15), E(0)},
    {light, S(30), S(30), S(30), E(0)},
    {highlight, S(45), S(45), S(45), E(0)},
    {dark, E(15), S(0), E(15), E(0)},
    {shadow, E(30), S(15), E(30), E(0)},
    {light, E(45), S(30), E(45), E(0)},
    {highlight, E(60), S(45), E(60), E(0)},
    {dark, S(15), E(15), E(15), E(15)},
    {shadow, S(30), E(30), E(30), E(30)},
    {light, S(45), E(45), E(45), E(45)},
    {highlight, S(60), E(60), E(60), E(60)},
}};

// Order must follow style numbers 1 to 7, because borderStyleOf indexes by number minus one. Each
// inset must equal the deepest offset in its table.
const std::array<BorderStyle, 7> kStyles{{
    {30, kStyle1}, {30, kStyle2}, {45, kStyle3}, {60, kStyle4},
    {15, kStyle5}, {45, kStyle6}, {60, kStyle7},
}};

}  // namespace

// Numbers 1 to 7 map to kStyles[0] to kStyles[6]. A nullptr result makes DrawBorders keep its
// previous insets. Style 0 is handled there before this call.
const BorderStyle* borderStyleOf(int borders) {
  if (borders < 1 || borders > 7) return nullptr;
  return &kStyles[static_cast<std::size_t>(borders - 1)];
}

}  // namespace controls
