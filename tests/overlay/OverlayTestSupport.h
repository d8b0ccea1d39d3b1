// An overlay under test: a small fake of the settings window (the overlay's
// SettingsWindowLink) holding the controls' design values, and an in-memory
// store that records every WriteSetting.
#pragma once

#include "overlay/FrmShowPing.h"
#include "overlay/SettingsWindowLink.h"

#include <QRegion>

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace overlaytest {

struct Written {
  QString name;
  QString text;
  friend bool operator==(const Written&, const Written&) = default;
};

// What the settings window shows before any stored value: the design texts
// of Text1..Text5, the sliders' design values and the record's fields as the
// start-up fills them from those. Tests change them freely.
class FakeSettingsWindow final : public overlay::SettingsWindowLink {
 public:
  FakeSettingsWindow() {
    settings_.Width = sliders_[1];
    settings_.Height = sliders_[2];
    settings_.CornerSize = sliders_[3];
    settings_.BackgroundColor = 0;
    settings_.TextColor = 0xFFFFFF;
  }
  const overlay::OverlaySettings& settings() const override { return settings_; }
  overlay::OverlaySettings& settings() { return settings_; }
  QString text(int index) const override { return valid(index) ? texts_[static_cast<std::size_t>(index)] : QString(); }
  void setText(int index, const QString& text) override {
    if (valid(index)) texts_[static_cast<std::size_t>(index)] = text;
  }
  std::int32_t sliderValue(int index) const override {
    return valid(index) ? sliders_[static_cast<std::size_t>(index)] : 0;
  }
  void setSliderValue(int index, std::int32_t value) {
    if (valid(index)) sliders_[static_cast<std::size_t>(index)] = value;
  }

 private:
  static bool valid(int index) { return index >= 1 && index <= 5; }
  overlay::OverlaySettings settings_;
  std::array<QString, 6> texts_{QString(), QStringLiteral("8.8.8.8"), QStringLiteral("5"), QStringLiteral("32"),
                                QStringLiteral("255"), QStringLiteral("2500")};
  std::array<std::int32_t, 6> sliders_{0, 1830, 720, 20, 175, 175};
};

struct OverlayFixture {
  FakeSettingsWindow settingsWindow;
  std::vector<Written> writes;
  std::unique_ptr<overlay::FrmShowPing> frm;

  OverlayFixture() {
    frm = std::make_unique<overlay::FrmShowPing>(
        settingsWindow, [this](const QString& app, const QString& name, const QString& text) {
          if (app == overlay::kAppName) writes.push_back({name, text});
        });
  }
};

inline QRegion toQRegion(const gdi::Region& region) {
  QRegion result;
  for (const gdi::Rect& r : region.rects()) result += QRect(r.left, r.top, r.width(), r.height());
  return result;
}

}  // namespace overlaytest
