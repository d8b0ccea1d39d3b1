/*
 * Backs a Qt widget with a platform window. The window's procedure turns mouse-move messages into
 * the MouseMove signal in twips and hands every other message to the default procedure. setPicture
 * resizes the widget to its picture and emits Resize at once. paintEvent fills the widget and
 * draws the picture at its top left.
 */
#include "tray/HookPictureBox.h"

#include "core/Colors.h"
#include "core/Twips.h"

#include <QPainter>

namespace tray {
namespace {

short buttonsFromKeyState(platform::WParam keys) {
  short button = 0;
  // Button bits: 1 left, 2 right, 4 middle, combined when several are held.
  if (keys & platform::MK_LBUTTON) button |= 1;
  if (keys & platform::MK_RBUTTON) button |= 2;
  if (keys & platform::MK_MBUTTON) button |= 4;
  return button;
}

short shiftFromKeyState(platform::WParam keys) {
  short shift = 0;
  // Shift bits: 1 Shift, 2 Control.
  if (keys & platform::MK_SHIFT) shift |= 1;
  if (keys & platform::MK_CONTROL) shift |= 2;
  return shift;
}

QColor qColor(core::OleColor color) {
  const core::OleColor c = core::translateColor(color);
  return QColor(core::redOf(c), core::greenOf(c), core::blueOf(c));
}

}  // namespace

HookPictureBox::HookPictureBox(QWidget* parent)
    : QWidget(parent),
      window_("PictureBox", [this](platform::Hwnd w, std::uint32_t m, platform::WParam wp, platform::LParam lp) {
        return windowProcedure(w, m, wp, lp);
      }) {
  // Design: 300 by 285 twips at 0,0.
  setGeometry(0, 0, 300 / core::kTwipsPerPixel, 285 / core::kTwipsPerPixel);
}

void HookPictureBox::setPicture(const platform::Picture& picture) {
  picture_ = picture;
  // Sized automatically to its picture.
  if (picture_) {
    resize(picture_->widthPixels(), picture_->heightPixels());
    // A hidden widget gets its resize event only when first shown; the
    // owner follows the size now.
    emit Resize();
  }
  // Repaints in every case, so an empty picture clears what was drawn before.
  update();
}

void HookPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(0x80000005));
  if (picture_) painter.drawImage(0, 0, picture_->image());
}

platform::LResult HookPictureBox::windowProcedure(platform::Hwnd window, std::uint32_t message,
                                                  platform::WParam wParam, platform::LParam lParam) {
  if (message == platform::WM_MOUSEMOVE) {
    // Cast to a signed 16-bit value, so a low word of 0xFFFE gives -2 rather than 65534.
    const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    emit MouseMove(buttonsFromKeyState(wParam), shiftFromKeyState(wParam),
                   static_cast<float>(x * core::kTwipsPerPixel), static_cast<float>(y * core::kTwipsPerPixel));
    return 0;
  }
  return platform::defWindowProc(window, message, wParam, lParam);
}

}  // namespace tray
