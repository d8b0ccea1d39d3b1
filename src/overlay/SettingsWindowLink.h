// What the overlay reads from the settings window: the settings record's
// fields it uses, the ping boxes Text1 to Text5 and the sliders for corner
// size and the two opacities. The settings window (app::FrmMain) implements
// this and owns the start-up rules that fill it.
#pragma once

#include "core/Colors.h"
#include "settings/qt/StoreFunctions.h"

#include <QString>

#include <cstdint>

namespace overlay {

// The fields of the settings record the overlay reads, by their names there.
struct OverlaySettings {
  std::int32_t Width = 0;   // twips
  std::int32_t Height = 0;  // twips
  std::int32_t CornerSize = 0;  // pixels
  core::OleColor BackgroundColor = 0;
  core::OleColor TextColor = 0;
  QString FontName;
  QString FontBold;
  QString FontItalic;
  QString FontStrikeThru;
  QString FontUnderLine;
  QString FontSize;
  std::int32_t OnTop = 0;  // 0 or 1 (2 is a greyed box)
};

class SettingsWindowLink {
 public:
  virtual ~SettingsWindowLink() = default;
  virtual const OverlaySettings& settings() const = 0;
  // Text1 (target), Text2 (seconds), Text3 (payload), Text4 (TTL), Text5
  // (timeout): the boxes' current text.
  virtual QString text(int index) const = 0;
  // The echo cycle writes the local computer's name into an empty Text1.
  virtual void setText(int index, const QString& text) = 0;
  // The current Value of ctlEBSlider<index> (3 corners, 4 and 5 opacities).
  virtual std::int32_t sliderValue(int index) const = 0;
};

// The overlay stores its place; it reads nothing from the store itself.
using settings::kAppName;
using settings::WriteSettingFn;

}  // namespace overlay
