// cGDIPlus: the engine's door to the platform's 2-D graphics library. Here
// that library is Qt: image reading (QImageReader), drawing with transforms
// and interpolation (QPainter) plus our own colour-matrix pass, and PNG
// writing (QImageWriter). The class keeps nothing between calls; a call
// either uses the session token its caller holds or starts a session for
// itself and ends it before returning.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"

namespace imaging {

class c32bppDIB;

// 5 x 5 colour matrix in the library's layout: row = input component (red,
// green, blue, alpha, constant 1), column = output component.
using ColorMatrix = std::array<std::array<float, 5>, 5>;

class cGDIPlus {
 public:
  // True when the library is present and a session starts; the token is
  // left in gdiToken, and the session is ended again unless KeepToken.
  bool isGDIplusOk(int& gdiToken, bool KeepToken) const;

  // Decodes a file (fileName not empty) or the bytes into dib (created at the
  // image's size, premultiplied), ImageType 10, Alpha from the pixel alpha
  // analysis. On failure the DIB is left empty.
  bool LoadWithGDIplus(const std::string& fileName, std::span<const std::uint8_t> bytes,
                       c32bppDIB& dib, int token) const;

  // Draws source onto the DC. Negative destination sizes mirror; opacity is
  // 1..100 (0 draws nothing and succeeds); grayScale -1 is none.
  bool RenderWithGDIplus(c32bppDIB& source, gdi::DeviceContext* destinationDC, float angle,
                         int opacity, int destX, int destY, int destWidth, int destHeight,
                         int srcX, int srcY, int srcWidth, int srcHeight, bool highQuality,
                         int grayScale, int token, float lightness) const;

  // Encodes cHost as a PNG into outStream (FileName is always empty here).
  bool SaveToPNG(const std::string& FileName, std::vector<std::uint8_t>& outStream,
                 const c32bppDIB& cHost, int& GlobalToken) const;

  // ---- the pieces RenderWithGDIplus is built from, open for checking ----

  // GdipImageRotateFlip code for a draw: 6 upright, 2 mirrored left-right,
  // 0 mirrored top-bottom, 4 both.
  static int orientationFor(bool mirrorX, bool mirrorY);
  // The colour matrix for grey scale and lightness (and opacity, where a
  // rotated or partly transparent draw needs it); has no effect when
  // grayScale is -1, lightness 0 and opacity 100.
  static ColorMatrix colorMatrixFor(int grayScale, float lightness, int opacity);
  // Where a rotated draw goes: the world transform turns by angle + 180
  // degrees and moves to (translateX, translateY); the image is then drawn to
  // (drawX, drawY) with size (-|width|, -|height|).
  struct RotationPlacement {
    float rotateDegrees;
    int translateX;
    int translateY;
    int drawX;
    int drawY;
  };
  static RotationPlacement rotationFor(float angle, int destX, int destY, int destWidth,
                                       int destHeight);
};

// Session tokens: a started session is a live entry in this table. A token
// of 0 never names a session.
namespace gdiplus {
// Starts a session: true with a new non-zero token, false (token 0) when the
// library is missing.
bool startup(int& token);
void shutdown(int token);
bool isLive(int token);
// Whether the library counts as installed; a build or a test can take it
// away to run the engine on its own code alone.
void setLibraryPresent(bool present);
bool libraryPresent();
}  // namespace gdiplus

}  // namespace imaging
