// The caption control: one line of text (or a column of characters) with an
// optional outline, drop shadow, two-colour gradient, 3D border and small
// picture, drawn into a persistent surface the widget repaints from, and able
// to let everything in its background colour show what lies behind it.
// Properties keep the design's names (lowerCamel getters, set... setters);
// events are signals with the design's names and arguments, by reference.
#pragma once

#include "controls/caption/CaptionSurface.h"
#include "core/Colors.h"
#include "platform/picture/StdPicture.h"
#include "platform/propertybag/PropertyBag.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace controls {

// The invisible image element that only holds the caption picture. Its
// geometry is in twips; with stretching off it takes the picture's size.
struct CaptionIconImage {
  platform::Picture picture;
  double left = 240;
  double top = 720;
  double width = 375;
  double height = 375;
  bool stretch = false;
  std::int16_t mousePointer = 0;
  platform::Picture mouseIcon;

  bool holdsPicture() const { return picture && picture->handle() >= 1; }
  void setPicture(platform::Picture next);
};

class Caption : public QWidget {
  Q_OBJECT

 public:
  explicit Caption(QWidget* parent = nullptr);

  // What the host offers: the control's name and the form's font.
  void setAmbient(const QString& displayName, const platform::FontDesc& font);
  // First placement of a new control.
  void InitProperties();
  // Every load of a saved control.
  void ReadProperties(const platform::PropertyBag& bag);
  void WriteProperties(platform::PropertyBag& bag) const;

  // Properties, in the order the control declares them.
  QString con_LinkKey() const { return linkKey_; }
  void setCon_LinkKey(const QString& key) { linkKey_ = key; }
  QString caption() const { return caption_; }
  void setCaption(const QString& text);
  std::int32_t borders() const { return borders_; }
  void setBorders(std::int32_t value);
  bool transparent() const { return transparent_; }
  void setTransparent(bool value);
  WId hwnd() { return winId(); }
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool value);
  // The Font property (QWidget's own font()/setFont stay the QFont of the widget).
  platform::FontDesc fontDesc() const { return surfaceFontDesc_; }
  void setFontDesc(const platform::FontDesc& font);
  bool fontBold() const { return ownFont().bold; }
  void setFontBold(bool value);
  bool fontItalic() const { return ownFont().italic; }
  void setFontItalic(bool value);
  bool fontStrikethru() const { return ownFont().strikethrough; }
  void setFontStrikethru(bool value);
  bool fontUnderline() const { return ownFont().underline; }
  void setFontUnderline(bool value);
  QString fontName() const { return ownFont().name; }
  void setFontName(const QString& value);
  std::int32_t fontSize() const;
  void setFontSize(std::int32_t points);
  core::OleColor captionINColor() const { return inColor_; }
  void setCaptionINColor(core::OleColor color);
  core::OleColor captionOUTColor() const { return outColor_; }
  void setCaptionOUTColor(core::OleColor color);
  bool captionTransparent() const { return captionTransparent_; }
  void setCaptionTransparent(bool value);
  bool captionOutlined() const { return outlined_; }
  void setCaptionOutlined(bool value);
  core::OleColor backColor() const { return surface_.backColor(); }
  void setBackColor(core::OleColor color);
  bool displayVertikal() const { return displayVertikal_; }
  void setDisplayVertikal(bool value);
  std::int32_t displayType() const { return displayType_; }
  void setDisplayType(std::int32_t value);
  platform::Picture mouseIcon() const { return mouseIcon_; }
  void setMouseIcon(const platform::Picture& icon);
  std::int16_t mousePointer() const { return mousePointer_; }
  void setMousePointer(std::int32_t value);
  core::OleColor captionGradientStart() const { return gradientStart_; }
  void setCaptionGradientStart(core::OleColor color);
  core::OleColor captionGradientEnds() const { return gradientEnds_; }
  void setCaptionGradientEnds(core::OleColor color);
  bool captionGradientchangeColor() const { return gradientChangeColor_; }
  void setCaptionGradientchangeColor(bool value);
  std::int32_t captionGradientTyp() const { return gradientTyp_; }
  void setCaptionGradientTyp(std::int32_t value);
  // The host's enabled flag (QWidget's own, under the design's name).
  bool enabledFlag() const { return isEnabled(); }
  void setEnabledFlag(bool value);
  std::int32_t captionAligmend() const { return aligmend_; }
  void setCaptionAligmend(std::int32_t value);
  bool captionShadowed() const { return shadowed_; }
  void setCaptionShadowed(bool value);
  platform::Picture captionPicture() const { return iconIm_.picture; }
  void setCaptionPicture(const platform::Picture& picture);

  // Methods.
  float TextWidth(const QString& text);
  float TextHeight(const QString& text);
  void Refresh();

  // The drawing and the state the drawing routines keep, for the host and
  // for tests.
  const CaptionSurface& surface() const { return surface_; }
  const CaptionIconImage& iconIm() const { return iconIm_; }
  struct Insets {
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  const Insets& insets() const { return insets_; }
  std::int16_t outlineAllowance() const { return allowance_; }
  double verticalTotalHeight() const { return verticalHeight_; }
  double verticalWidestCharacter() const { return verticalWidest_; }
  // Resizes the control to a size in twips (what the host's Size does).
  void resizeTwips(double width, double height);

 signals:
  void MouseDown(short& Button, short& Shift, float& X, float& Y);
  void MouseMove(short& Button, short& Shift, float& X, float& Y);
  void MouseUp(short& Button, short& Shift, float& X, float& Y);
  void Click();
  void DblClick();
  // The host's property-changed notification, with the property's key.
  void PropertyChanged(const QString& key);
  // The persistent drawing changed (after every Redraw).
  void Drawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Drawing routines (CaptionDrawing.cpp).
  void Redraw();
  void DrawTextRun(const QString& text, double x, double y);
  void DrawBorders();
  void DrawGradient(bool swap);
  void AdjustSize();
  void MeasureVerticalText();
  void applyMask();

  void resizeHandling();
  void notify(const QString& key) { emit PropertyChanged(key); }
  static void yield();
  double TW(const QString& s) const { return surface_.textWidth(s); }
  double TH(const QString& s) const { return surface_.textHeight(s); }
  double SW() const { return surface_.scaleWidth(); }
  double SH() const { return surface_.scaleHeight(); }
  void syncSurfaceSize();
  // Whether the drawing already shows text at the control's present size
  // with nothing changed since: setting the same caption again (the overlay
  // does so on every ping) then has nothing to draw.
  bool drawingShows(const QString& text) const;

  const platform::FontDesc& ownFont() const;
  platform::FontDesc& ownFontForChange();
  void assignSurfaceFont(const platform::FontDesc& font);
  void ownFontChanged();
  void applyCursor();

  CaptionSurface surface_;
  CaptionIconImage iconIm_;
  QString ambientName_;
  platform::FontDesc ambientFont_;

  QString linkKey_;
  QString caption_;
  std::int32_t borders_ = 0;
  bool transparent_ = true;
  bool autoSize_ = false;
  bool captionTransparent_ = false;
  bool outlined_ = true;
  bool displayVertikal_ = false;
  bool gradientChangeColor_ = false;
  bool shadowed_ = true;
  core::OleColor inColor_ = 0xFFFFFF;
  core::OleColor outColor_ = 0;
  core::OleColor gradientStart_ = 0xFFFFFF;
  core::OleColor gradientEnds_ = 0x404040;
  std::int32_t displayType_ = 0;
  std::int32_t gradientTyp_ = 0;
  std::int32_t aligmend_ = 0;
  std::int16_t mousePointer_ = 0;
  platform::Picture mouseIcon_;

  platform::FontDesc surfaceFontDesc_;
  std::optional<platform::FontDesc> ownFont_;

  Insets insets_;
  std::int16_t allowance_ = 30;
  double gradientX_ = 0, gradientY_ = 0, gradientW_ = 0, gradientH_ = 0;
  double verticalHeight_ = 0;
  double verticalWidest_ = 0;
  bool sizing_ = false;
  // What the last Redraw drew from; drawnCurrent_ goes false on every
  // change that does not redraw by itself.
  QString drawnCaption_;
  QSize drawnSize_;
  bool drawnCurrent_ = false;
};

// The FontDesc a QFont stands for, and back.
QFont qFontOf(const platform::FontDesc& font);

}  // namespace controls
