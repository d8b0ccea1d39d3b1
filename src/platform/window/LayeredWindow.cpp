/*
 * Maps the platform's window-style calls onto a Qt widget. Each setter first records into style_,
 * then apply() derives the bounding shape from the window region intersected with the colour-key
 * cut. apply() passes that shape and the alpha to the self-drawn look when there is one, and
 * writes opacity, bounding and input shapes through x11. SetWindowPos changes only visibility, the
 * above state and stacking, without calling apply(). contentChanged has to follow repaints so that
 * the colour-key cut tracks the new picture.
 */
#include "platform/window/LayeredWindow.h"

#include "platform/window/FloatingWindow.h"
#include "platform/window/SelfCompositedLook.h"
#include "platform/window/X11Window.h"

#include <QBitmap>
#include <QPixmap>

#include <vector>

namespace platform {
namespace {

// Unions the rectangles one by one, so a set but empty window region gives an empty QRegion, not
// nullopt, and shapes the window to nothing.
QRegion toQRegion(const gdi::Region& region) {
  QRegion result;
  for (const gdi::Rect& r : region.rects()) result += QRect(r.left, r.top, r.width(), r.height());
  return result;
}

// Copies QRegion's rectangles out for the x11 shape call.
std::vector<QRect> rectsOf(const QRegion& region) {
  return std::vector<QRect>(region.begin(), region.end());
}

}  // namespace

QRegion regionWithoutColor(const QImage& image, core::OleColor rgbKey) {
  const QRgb key = qRgb(core::redOf(rgbKey), core::greenOf(rgbKey), core::blueOf(rgbKey));
  // Qt's mask from colour turned into a region through a bitmap: measured
  // at well over twice the speed of collecting row runs ourselves, and this
  // runs on every repaint of a colour-keyed window.
  const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
  // The RGB32 conversion forces every pixel's alpha to opaque, so pixels compare with the opaque
  // qRgb key by colour alone.
  return QRegion(QBitmap::fromImage(opaque.createMaskFromColor(key, Qt::MaskInColor)));
}

// Whether shape and opacity are self-drawn is decided once, here; look_ stays null where the
// window manager applies them.
LayeredWindow::LayeredWindow(QWidget* window) : window_(window) {
  if (bypassesWindowManager(window)) look_ = drawLookInWindow(window);
}

// Returns the recorded bits, not a value read back from the window.
std::optional<std::int32_t> LayeredWindow::GetWindowLong(int index) const {
  if (index != GWL_EXSTYLE || !window_) return std::nullopt;
  return static_cast<std::int32_t>(style_.exStyle);
}

// Replaces all extended bits at once. Clearing WS_EX_LAYERED makes apply() drop the alpha and the
// colour-key cut, while the recorded attributes stay for a later re-layering.
std::optional<std::int32_t> LayeredWindow::SetWindowLong(int index, std::int32_t value) {
  if (index != GWL_EXSTYLE || !window_) return std::nullopt;
  const auto previous = static_cast<std::int32_t>(style_.exStyle);
  style_.exStyle = static_cast<std::uint32_t>(value);
  apply();
  return previous;
}

bool LayeredWindow::SetLayeredWindowAttributes(core::OleColor colorKey, std::uint8_t alpha,
                                               std::uint32_t flags) {
  // The platform refuses this call on a window that is not layered.
  if (!window_ || !style_.isLayered()) return false;
  // The attributes are stored whole, so flags without LWA_ALPHA turn the opacity off even if alpha
  // is nonzero.
  style_.layered = LayeredAttributes{colorKey, alpha, flags};
  apply();
  return true;
}

// Position and size are ignored; every call on a live window is counted and records its
// insert-after value first.
bool LayeredWindow::SetWindowPos(std::intptr_t insertAfter, int, int, int, int, std::uint32_t flags) {
  if (!window_) return false;
  ++style_.windowPosCalls;
  style_.lastInsertAfter = insertAfter;
  // Taken before the update so the NOTOPMOST branch can tell a real exit from the topmost band
  // from a repeated NOTOPMOST.
  const bool wasTopmost = style_.topmost;
  if (insertAfter == HWND_TOPMOST) style_.topmost = true;
  if (insertAfter == HWND_NOTOPMOST) style_.topmost = false;

  if (flags & SWP_SHOWWINDOW) {
    window_->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
    if (!window_->isVisible()) window_->show();
  }
  // winId() creates the native window if needed; mapped decides whether setAbove writes the
  // property or asks the manager.
  const WId id = window_->winId();
  const bool mapped = window_->isVisible();
  if (insertAfter == HWND_TOPMOST) {
    x11::setAbove(id, true, mapped);
    x11::raise(id);
  } else if (insertAfter == HWND_NOTOPMOST && wasTopmost) {
    // Leaving the topmost band puts the window above every normal window.
    x11::setAbove(id, false, mapped);
    x11::raise(id);
  }
  return true;
}

// The shape is applied at once; redraw only schedules a repaint.
bool LayeredWindow::SetWindowRgn(gdi::Region region, bool redraw) {
  if (!window_) return false;
  style_.region = std::move(region);
  apply();
  if (redraw) window_->update();
  return true;
}

// Without a colour key the shape does not depend on the pixels, so nothing is recomputed.
void LayeredWindow::contentChanged() {
  if (style_.effectiveColorKey()) apply();
}

std::optional<QRegion> LayeredWindow::colorKeyShape(core::OleColor key) const {
  if (!window_) return std::nullopt;
  const QImage picture = window_->grab().toImage();
  return regionWithoutColor(picture, key & 0xFFFFFF);
}

// E.g. a region of 100x100 at 0,0 with the key colour filling its right half leaves only the left
// half.
void LayeredWindow::apply() {
  if (!window_) return;
  std::optional<QRegion> bounding;
  if (style_.region) bounding = toQRegion(*style_.region);
  if (const auto key = style_.effectiveColorKey()) {
    if (auto keyed = colorKeyShape(*key)) bounding = bounding ? (*bounding & *keyed) : *keyed;
  }
  // Stored before the x11 calls, so boundingShape reports the computed shape even without X11.
  bounding_ = bounding;

  const WId id = window_->winId();
  const std::uint8_t alpha = style_.effectiveAlpha();
  if (look_) look_->setLook(bounding, alpha);
  // E.g. alpha 128 gives 0x80808080 and 255 gives 0xFFFFFFFF; without LWA_ALPHA the property is
  // removed rather than set opaque.
  if (style_.isLayered() && style_.layered && (style_.layered->flags & LWA_ALPHA)) {
    // 0x01010101 x alpha spreads a byte over the full CARDINAL range exactly.
    x11::setOpacity(id, static_cast<std::uint32_t>(alpha) * 0x01010101u);
  } else {
    x11::setOpacity(id, std::nullopt);
  }
  x11::setShape(id, x11::ShapeKind::Bounding,
                bounding ? std::optional<std::vector<QRect>>(rectsOf(*bounding)) : std::nullopt);
  // Click-through sets an empty input shape so the pointer passes through; otherwise the input
  // shape returns to the default.
  x11::setShape(id, x11::ShapeKind::Input,
                style_.isClickThrough() ? std::optional<std::vector<QRect>>(std::vector<QRect>{})
                                        : std::nullopt);
}

}  // namespace platform
