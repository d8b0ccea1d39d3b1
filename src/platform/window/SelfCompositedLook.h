// Shape and opacity drawn into the window's own pixels, for servers where
// nobody applies them from the window's properties. A Wayland compositor
// shows an XWayland window's buffer as it is: it reads neither
// _NET_WM_WINDOW_OPACITY nor the X bounding shape, so a shaped, translucent
// overlay would appear as an opaque rectangle with black corners. With a
// 32-bit visual and this effect the window paints itself transparent outside
// its shape and at its opacity inside, and the compositor blends that.
#pragma once

#include <QGraphicsEffect>
#include <QRegion>

#include <cstdint>
#include <optional>

namespace platform {

class SelfCompositedLook : public QGraphicsEffect {
 public:
  // shape in window coordinates (nullopt: the whole window); opacity 0..255.
  void setLook(const std::optional<QRegion>& shape, std::uint8_t opacity);

 protected:
  void draw(QPainter* painter) override;

 private:
  std::optional<QRegion> shape_;
  std::uint8_t opacity_ = 255;
};

// Prepares window (before its native window exists) to draw its look itself;
// returns the effect, owned by the window.
SelfCompositedLook* drawLookInWindow(QWidget* window);

}  // namespace platform
