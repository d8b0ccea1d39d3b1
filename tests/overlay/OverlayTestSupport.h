// An overlay under test: a stand-in settings window and an in-memory store
// that records every WriteSetting.
#pragma once

#include "overlay/FrmShowPing.h"
#include "overlay/StandInSettingsWindow.h"

#include <QRegion>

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

struct OverlayFixture {
  overlay::StandInSettingsWindow settingsWindow;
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
