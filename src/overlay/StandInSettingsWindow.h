// A stand-in for the settings window, for as long as the program has none
// and for tests: it reads the stored settings the overlay uses through
// ReadSetting, fills the fields by the start-up rules (a field that is unset
// takes the control's design value), and holds the ping boxes and sliders.
#pragma once

#include "overlay/SettingsWindowLink.h"

#include <array>

namespace overlay {

// The stored mode flags and position the start-up sequence uses.
struct StoredPlacement {
  std::int32_t Top = 0;
  std::int32_t Left = 0;
  bool NormalMode = false;
  bool BlendToDesktop = false;
  bool TransMode = false;
  bool GhostMode = false;
};

class StandInSettingsWindow : public SettingsWindowLink {
 public:
  // Design values: no store.
  StandInSettingsWindow();
  // Reads every value the overlay uses from the store.
  static StandInSettingsWindow fromStore(const ReadSettingFn& readSetting);

  const OverlaySettings& settings() const override { return settings_; }
  QString text(int index) const override;
  std::int32_t sliderValue(int index) const override;

  OverlaySettings& settings() { return settings_; }
  void setText(int index, const QString& text) override;
  void setSliderValue(int index, std::int32_t value);
  const StoredPlacement& placement() const { return placement_; }

 private:
  OverlaySettings settings_;
  StoredPlacement placement_;
  std::array<QString, 6> texts_;            // Text1..Text5 at [1..5]
  std::array<std::int32_t, 6> sliders_{};  // ctlEBSlider1..5 at [1..5]
};

}  // namespace overlay
