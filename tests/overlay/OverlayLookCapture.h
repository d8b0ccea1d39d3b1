// The overlay's pixels for the looks the graph tests compare: each look is
// an overlay set up by the settings window's values and a caption, grabbed
// as the window draws itself.
#pragma once

#include "OverlayTestSupport.h"

#include <QImage>

#include <functional>
#include <vector>

namespace overlaytest {

struct OverlayLook {
  const char* name;  // also the reference file's name, tests/data/overlay/<name>.png
  std::function<void(OverlayFixture&)> setUp;
};

inline std::vector<OverlayLook> overlayLooks() {
  return {
      {"design-look", [](OverlayFixture& f) { f.frm->setCaption("Ping: 23ms"); }},
      {"chosen-look",
       [](OverlayFixture& f) {
         f.settingsWindow.settings().Width = 2400;
         f.settingsWindow.settings().Height = 900;
         f.settingsWindow.settings().BackgroundColor = 0x00402010;
         f.settingsWindow.settings().TextColor = 0x0000FFFF;
         f.settingsWindow.settings().FontSize = QStringLiteral("10");
         f.frm->setCaption("Request Timeout");
       }},
  };
}

inline QImage captureLook(const OverlayLook& look) {
  OverlayFixture f;
  look.setUp(f);
  f.frm->ApplySettings();
  return f.frm->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace overlaytest
