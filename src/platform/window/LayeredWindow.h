// The window-manager calls the overlay makes on its own window, by their
// platform names: the extended style, layered attributes, z-order and window
// region. Each call first updates the WindowStyle record, then applies the
// whole record to the real window (on X11: opacity property, bounding shape
// from the region and the colour key, empty input shape for click-through,
// _NET_WM_STATE_ABOVE and stacking), never re-creating the native window.
#pragma once

#include "platform/window/WindowStyle.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class SelfCompositedLook;

class LayeredWindow {
 public:
  // Call before the window's native window exists: where no one else
  // applies shape and opacity (a window that bypasses the window manager,
  // i.e. under XWayland) the window is set up to draw them itself.
  explicit LayeredWindow(QWidget* window);

  const WindowStyle& style() const { return style_; }

  // GetWindowLongA / SetWindowLongA for GWL_EXSTYLE (other indices fail).
  std::optional<std::int32_t> GetWindowLong(int index) const;
  // Returns the previous value.
  std::optional<std::int32_t> SetWindowLong(int index, std::int32_t value);
  bool SetLayeredWindowAttributes(core::OleColor colorKey, std::uint8_t alpha, std::uint32_t flags);
  // Only the insert-after value and the show/no-activate flags are
  // meaningful here (the callers never move or size through it).
  bool SetWindowPos(std::intptr_t insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
  // The window owns the region afterwards.
  bool SetWindowRgn(gdi::Region region, bool redraw);

  // The colour key cuts the pixels of the key colour out of what the window
  // shows, so the cut has to be recomputed whenever the picture changes.
  void contentChanged();

  // The shapes last computed, window coordinates; nullopt is unshaped.
  const std::optional<QRegion>& boundingShape() const { return bounding_; }

 private:
  void apply();
  std::optional<QRegion> colorKeyShape(core::OleColor key) const;

  QPointer<QWidget> window_;
  // Set where the window draws its shape and opacity itself (XWayland).
  QPointer<SelfCompositedLook> look_;
  WindowStyle style_;
  std::optional<QRegion> bounding_;
};

// The pixels of image whose RGB is not rgbKey (&H00BBGGRR), as a region.
QRegion regionWithoutColor(const QImage& image, core::OleColor rgbKey);

}  // namespace platform
