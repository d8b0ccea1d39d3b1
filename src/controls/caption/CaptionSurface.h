// The caption control's persistent drawing surface: a 32-bit gdi surface the
// size of the control that keeps what was drawn until it is cleared, with the
// drawing state the control works with (background and foreground colour,
// font, current position). Coordinates are twips, as the control's scale is;
// 15 twips make one pixel.
#pragma once

#include "core/Colors.h"
#include "platform/gdi/Surface.h"
#include "platform/picture/StdPicture.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <memory>

namespace controls {

class CaptionSurface {
 public:
  CaptionSurface();

  // Resizes the drawing, keeping what is drawn; new area gets the
  // background colour. A size below one pixel leaves no drawing at all.
  void resize(int widthPixels, int heightPixels);
  int widthPixels() const { return width_; }
  int heightPixels() const { return height_; }
  double scaleWidth() const;   // twips
  double scaleHeight() const;  // twips

  void setBackColor(core::OleColor color) { back_ = color; }
  core::OleColor backColor() const { return back_; }
  void setForeColor(core::OleColor color) { fore_ = color; }
  core::OleColor foreColor() const { return fore_; }
  void setFont(const QFont& font);
  const QFont& font() const { return font_; }

  // Fills everything with the background colour; the position goes to 0,0.
  void clear();
  void setCurrentPosition(double x, double y);
  // Draws text with its top-left corner at the current position in the
  // foreground colour; the background behind the glyphs stays as it is.
  void print(const QString& text);
  // A one-pixel line including the start and leaving out the end point.
  void line(double x1, double y1, double x2, double y2, core::OleColor color);
  void paintPicture(const platform::Picture& picture, double x, double y, double w, double h);

  // Width and height of text in the current font, twips.
  double textWidth(const QString& text) const;
  double textHeight(const QString& text) const;

  // A top-down copy of the drawing (null when there is none).
  QImage image() const;
  // The pixels not in the background colour: what a see-through mask keeps.
  QRegion regionWithoutBackColor() const;

  static int pixelsOf(double twips);

 private:
  std::unique_ptr<gdi::Surface> surface_;
  int width_ = 0;
  int height_ = 0;
  core::OleColor back_ = core::kButtonFace;
  core::OleColor fore_ = 0xFFFFFF;
  QFont font_;
  double currentX_ = 0;
  double currentY_ = 0;
};

}  // namespace controls
