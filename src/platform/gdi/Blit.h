// Bit transfers between device contexts: plain copies, copies from raw DIB
// memory, stretched copies and alpha blending of premultiplied pixels. All
// coordinates are picture coordinates of the surfaces selected into the DCs;
// destination rectangles are clipped to the destination surface.
#pragma once

#include "platform/gdi/DeviceContext.h"

namespace gdi {

// BitBlt with SRCCOPY: copies w x h pixels from (sx, sy) to (x, y). Bit
// depths are converted; a 24-bit source gives opaque 32-bit pixels, since
// every target here is shown as an image with alpha. False when either DC
// has no surface or the size is not positive.
bool bitBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext& src, int sx,
            int sy);

// SetDIBitsToDevice for a whole section: the source surface's picture is
// copied to (x, y) of the DC. Returns the number of rows copied (0 on failure).
int setDIBitsToDevice(DeviceContext& dst, int x, int y, const Surface& src);

// StretchBlt with SRCCOPY: HALFTONE mode samples smoothly, every other mode
// takes the nearest pixel. Negative sizes mirror as on the original platform.
bool stretchBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext& src, int sx,
                int sy, int sw, int sh);

struct BlendFunction {
  int constantAlpha = 255;    // 0..255, applied to every source pixel
  bool perPixelAlpha = true;  // AC_SRC_ALPHA: the source carries premultiplied alpha
};

// AlphaBlend, source over destination, on premultiplied pixels. The source
// rectangle must lie inside the source surface and all sizes must be
// positive (the platform refuses mirrored blends); scaling follows the
// destination DC's stretch mode. Runs on Qt's raster compositor.
bool alphaBlend(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext& src, int sx,
                int sy, int sw, int sh, BlendFunction blend);

}  // namespace gdi
