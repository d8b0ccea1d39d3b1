// The overlay window: a borderless, taskbar-less top-level window filled by
// the caption control Label1 that shows the latency text. It drags itself
// with the left button (storing the position once per drag), keeps its
// rounded region in step with its size, hosts the ping timer Timer2 and the
// blend timer Timer1, and carries the appearance procedures (size, colours,
// font, corners, always on top and the four transparency modes).
#pragma once

#include "controls/caption/Caption.h"
#include "core/Colors.h"
#include "overlay/FormTimer.h"
#include "overlay/OverlayRows.h"
#include "overlay/OverlaySparkline.h"
#include "ping/PingDisplay.h"
#include "ping/PingTimer.h"
#include "overlay/SettingsWindowLink.h"
#include "platform/propertybag/FormDesign.h"
#include "platform/window/LayeredWindow.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace overlay {

class FrmShowPing : public QWidget, public ping::PingDisplay {
  Q_OBJECT

 public:
  // Creates the window hidden and runs its initialise step; Load() runs the
  // load handler. The settings window and the writer outlive the overlay.
  FrmShowPing(SettingsWindowLink& settingsWindow, WriteSettingFn writeSetting,
              QWidget* parent = nullptr);
  ~FrmShowPing() override;

  // The echo cycle's two entry points: the start at load (before the ping
  // timer starts) and one tick of Timer2. Set them before Load().
  void setEchoCycle(std::function<void()> start, std::function<void()> tick);
  // Where the echo cycle's tray picture goes (the tray control's Icon).
  void setTrayPictureHandler(std::function<void(ping::TrayPicture)> handler);

  // What the echo cycle shows: the caption of Label1 and the tray picture.
  void setCaption(const std::string& caption) override;
  void setTrayPicture(ping::TrayPicture picture) override;
  // The load handler: hide, start the echo cycle and the ping timer.
  void Load();

  // Drags frm with the mouse until the button is released, then stores the
  // window's position as "Top" and "Left".
  void DragForm(QWidget* frm);

  // Appearance procedures.
  void ApplySettings();
  void SetCorners(std::int32_t lValue);
  void SetOnTopNow(std::int32_t bEnable);
  void GoToNormalMode();
  void GoToTransMode(std::int32_t lValue);
  void GoToGhostMode(std::int32_t lValue);

  // The strip of recent probes under the caption: on, the window grows by
  // the strip's height and the caption keeps its size and place; off (the
  // default) the window is exactly the caption's.
  void setGraphStrip(bool on);
  bool graphStrip() const { return graphStrip_; }
  OverlaySparkline& sparkline() { return *sparkline_; }

  // Rows for further targets under the caption, each as tall as the
  // caption and with its look; rows counts the caption, and 1 (the
  // default) is the window exactly as it always was. The window grows and
  // shrinks by whole rows; the caption keeps its size and place.
  void setRowCount(int rows);
  int rowCount() const { return rows_->count(); }
  void setRowTexts(const std::vector<OverlayRow>& texts) { rows_->setTexts(texts); }
  OverlayRows& rows() { return *rows_; }

  controls::Caption& Label1() { return *label1_; }
  FormTimer& Timer1() { return timer1_; }
  ping::PingTimer& Timer2() { return timer2_; }
  platform::LayeredWindow& windowManager() { return layered_; }
  const platform::WindowStyle& windowStyle() const { return layered_.style(); }

  // Form properties other forms use, in twips where the design uses twips.
  core::OleColor backColor() const { return backColor_; }
  void setBackColor(core::OleColor color);
  std::int32_t widthTwips() const;
  std::int32_t heightTwips() const;
  void setWidthTwips(std::int32_t twips);
  void setHeightTwips(std::int32_t twips);
  std::int32_t leftTwips() const;
  std::int32_t topTwips() const;
  void MoveTwips(double left, double top);

  void setVisible(bool visible) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Form_Initialize();
  // SetOnTopNow, which shows a hidden overlay only with show.
  void placeInBand(std::int32_t bEnable, bool show);
  void Form_Resize();
  void Timer1_Timer();
  void Timer2_Timer();
  void applyDesign(const platform::FormDesign& design);
  void setRoundRegion(std::int32_t corner);
  int stripHeight() const { return graphStrip_ ? OverlaySparkline::kStripHeight : 0; }
  // The caption's height: the window's less the strip, over the rows.
  int captionHeight() const { return (height() - stripHeight()) / rows_->count(); }
  static void yield();

  SettingsWindowLink& settingsWindow_;
  WriteSettingFn writeSetting_;
  controls::Caption* label1_;  // a child, owned by this window
  OverlaySparkline* sparkline_;  // a child, hidden while the graph is off
  bool graphStrip_ = false;
  OverlayRows* rows_;  // a child object; its rows are children of the window
  FormTimer timer1_;
  ping::PingTimer timer2_;
  platform::LayeredWindow layered_;
  core::OleColor backColor_ = 0;
  QSize handledSize_;
  // Where the pointer was when the current drag asked to start (global).
  std::optional<QPoint> dragPointer_;
  std::function<void()> echoStart_;
  std::function<void()> echoTick_;
  std::function<void(ping::TrayPicture)> trayPicture_;
};

}  // namespace overlay
