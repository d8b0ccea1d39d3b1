// The renderer's pixel moves: mirrored copies, nearest-neighbour and
// bilinear scaling, and rotation by whole degrees. All work in memory
// coordinates (rows bottom-up) on premultiplied pixels.
#pragma once

#include <cstdint>

#include "imaging/render/PixelGrid.h"

namespace imaging {

// Copies the source rectangle (picture coordinates: y from the top) into
// out (srcWidth x srcHeight, bottom-up), reading it from the picture
// mirrored along the requested axes: with mirrorX, output column j takes
// source column width - 1 - srcX - j; with mirrorY, output row i from the
// top takes picture row height - 1 - srcY - i.
void mirrorInto(PixelView source, int srcX, int srcY, int srcWidth, int srcHeight, bool mirrorX,
                bool mirrorY, std::uint32_t* out);

// One bilinear sample at source memory point (x, y): columns floor(x) and
// floor(x) + 1 weighted 1 - fx and fx (floor(x) alone when it is
// lastColumn), memory rows floor(y) and floor(y) + 1 weighted 1 - fy and fy
// (floor(y) alone when it is lastRow); each byte is the floor of its sum.
// A point on a whole column and row is that pixel exactly.
std::uint32_t bilinearSample(PixelView source, double x, double y, int lastColumn, int lastRow);

// What a scale produces: fullWidth x fullHeight is the whole scaled
// picture; only columns firstColumn .. firstColumn + columns - 1 and memory
// rows firstRow .. firstRow + rows - 1 of it are written to out
// (columns x rows).
struct ScaleTarget {
  int fullWidth = 0;
  int fullHeight = 0;
  int firstColumn = 0;
  int columns = 0;
  int rows = 0;
  int firstRow = 0;
};

// Resamples the source rectangle (srcX, srcY from the top, srcWidth x
// srcHeight) of source: output pixel (j, r) maps to the source point
// x = (firstColumn + j) x srcWidth / fullWidth + srcX and
// y = (firstRow + r) x srcHeight / fullHeight + B0, B0 = source rows -
// srcHeight - srcY.
// False when nothing is to be produced.
bool scaleInto(PixelView source, int srcX, int srcY, int srcWidth, int srcHeight,
               const ScaleTarget& target, bool bilinear, std::uint32_t* out);

// Rotates the source rectangle by whole degrees about its centre into a
// size x size output (bottom-up), with xs and ys the destination / source
// scale; source points outside the rectangle leave output pixels
// transparent.
void rotateInto(PixelView source, int srcX, int srcY, int srcWidth, int srcHeight, double xs,
                double ys, int wholeDegrees, bool bilinear, int size, std::uint32_t* out);

}  // namespace imaging
