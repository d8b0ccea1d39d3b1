// A picture box that is also a window the notify area can send to: the tray
// control's picHook. It shows its picture (sized to it) and, like any
// picture box, reports a mouse-move message sent to its window as its
// MouseMove event: x and y from lParam's low and high words, in twips, and
// the button and shift state from wParam's key bits. That is how the tray's
// callback message 512 arrives with the mouse message number as its x.
#pragma once

#include "platform/notify/MessageWindows.h"
#include "platform/picture/StdPicture.h"

#include <QWidget>

namespace tray {

class HookPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit HookPictureBox(QWidget* parent = nullptr);

  platform::Hwnd hWnd() const { return window_.handle(); }

  void setPicture(const platform::Picture& picture);
  const platform::Picture& picture() const { return picture_; }

 signals:
  void MouseMove(short Button, short Shift, float X, float Y);
  // The box changed its size to fit its picture.
  void Resize();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  platform::LResult windowProcedure(platform::Hwnd window, std::uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam);

  platform::Picture picture_;
  platform::WidgetWindow window_;
};

}  // namespace tray
