// The slider's thumb (picSlider): a child picture box filled with the slider
// colour and drawn with a raised inner edge. Its place and size are kept in
// twips, as the control computes them, and shown at the nearest pixel. It
// reports its mouse moves and releases to the control, which owns dragging.
#pragma once

#include "core/Colors.h"
#include "platform/gdi/Surface.h"

#include <QWidget>

#include <memory>

namespace controls {

class SliderThumb : public QWidget {
  Q_OBJECT
 public:
  explicit SliderThumb(QWidget* parent);

  float leftTwips() const { return left_; }
  float topTwips() const { return top_; }
  float widthTwips() const { return width_; }
  float heightTwips() const { return height_; }
  void setLeftTwips(float left);
  void setTopTwips(float top);
  void setWidthTwips(float width);
  void setHeightTwips(float height);

  core::OleColor backColor() const { return backColor_; }
  void setBackColor(core::OleColor color);

  // Thumb painting: the slider colour with a raised inner edge, converted at
  // a fixed 15 twips per pixel.
  void paintThumb();
  // What the thumb shows now (for checks).
  const gdi::Surface* surface() const { return surface_.get(); }

 signals:
  void MouseMove(int Button, int Shift, float X, float Y);
  void MouseUp(int Button, int Shift, float X, float Y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyGeometry();

  float left_ = 120;
  float top_ = 0;
  float width_ = 375;
  float height_ = 375;
  core::OleColor backColor_ = core::kButtonFace;
  std::unique_ptr<gdi::Surface> surface_;
};

// Button and shift states as the control's events carry them.
int buttonState(Qt::MouseButtons buttons);
int buttonOf(Qt::MouseButton button);
int shiftState(Qt::KeyboardModifiers modifiers);

}  // namespace controls
