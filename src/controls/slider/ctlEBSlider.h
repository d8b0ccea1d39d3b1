// The value slider: a whole number between Min and Max picked by dragging
// the thumb (picSlider) along a two-tone groove or by clicking the groove.
// Horizontal by default; a vertical slider reads Max at the top. Positions
// are twips, 15 to a pixel; the frame and the thumb are drawn with DrawEdge.
// Setters and mouse handlers yield to pending events between steps, so a
// host's Changed handler may run while the control is between steps.
#pragma once

#include "controls/slider/SliderThumb.h"
#include "core/Colors.h"
#include "platform/gdi/Surface.h"
#include "platform/propertybag/PropertyBag.h"

#include <QWidget>

#include <cstdint>
#include <memory>

namespace controls {

class ctlEBSlider : public QWidget {
  Q_OBJECT
 public:
  explicit ctlEBSlider(QWidget* parent = nullptr);
  ~ctlEBSlider() override;

  std::int32_t Min() const { return mMin; }
  void setMin(std::int32_t v);
  std::int32_t Max() const { return mMax; }
  void setMax(std::int32_t v);
  // The stored value for a horizontal slider; Max + Min - stored for a
  // vertical one.
  std::int32_t Value() const;
  void setValue(std::int32_t v);
  std::int32_t SliderWidth() const { return mSliderWidth; }
  void setSliderWidth(std::int32_t v);
  core::OleColor SliderColor() const;
  void setSliderColor(core::OleColor color);
  std::int32_t Orientation() const { return mOrientation; }
  void setOrientation(std::int32_t v);
  std::int32_t BorderStyle() const { return mBorderStyle; }
  void setBorderStyle(std::int32_t v);

  void PlaceThumb();

  // Design-time steps of the host.
  void InitProperties();
  void ReadProperties(const platform::PropertyBag& PropBag);
  void WriteProperties(platform::PropertyBag& PropBag) const;

  SliderThumb* picSlider() { return &mThumb; }
  const SliderThumb* picSlider() const { return &mThumb; }
  std::int32_t storedValue() const { return mValue; }
  // Both groove lines run between these points (twips).
  QPointF grooveFrom() const { return mGrooveFrom; }
  QPointF grooveTo() const { return mGrooveTo; }
  // What the control's surface shows after the last paint (for checks).
  const gdi::Surface* surface() const { return mSurface.get(); }

 signals:
  void Changed();
  void Released();
  // The host's property-changed notification.
  void PropertyChanged(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void UserControl_Resize();
  void UserControl_Paint();
  void UserControl_MouseDown(int Button, int Shift, float X, float Y);
  void picSlider_MouseMove(int Button, int Shift, float X, float Y);
  void picSlider_MouseUp(int Button, int Shift, float X, float Y);

  bool vertical() const { return mOrientation != 0; }
  float lengthTwips() const;
  float widthTwips() const;
  float heightTwips() const;
  // Stored value = R(p / k + Min), left unchanged where that fails (Max =
  // Min, no room to move, a result out of range).
  void storePosition(float p, float travel);

  std::int32_t mMin = 0;
  std::int32_t mMax = 100;
  std::int32_t mValue = 50;
  std::int32_t mSliderWidth = 315;
  std::int32_t mOrientation = 0;
  std::int32_t mBorderStyle = 0;
  SliderThumb mThumb{this};  // a child widget held by value
  QPointF mGrooveFrom{0, 180};
  QPointF mGrooveTo{4380, 180};
  std::unique_ptr<gdi::Surface> mSurface;
};

}  // namespace controls
