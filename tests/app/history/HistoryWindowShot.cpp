// velmora-history-window-shot HISTORY OUT.png [RANGE] [NOW_MS]: the history
// window opened on a history file at one of its ranges (0 to 4, the last 30
// days by default), as it ends at NOW_MS (default: now), saved as a PNG.
// For the README's picture; run it under Xvfb.
#include "app/history/HistoryWindow.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: velmora-history-window-shot HISTORY OUT.png [RANGE] [NOW_MS]\n");
    return 2;
  }
  app::HistoryWindowSettings settings;
  settings.historyPath = argv[1];
  settings.periodMs = 1000;
  if (argc > 4) {
    const std::int64_t now = std::atoll(argv[4]);
    settings.nowUtcMs = [now] { return now; };
  }
  app::HistoryWindow window(settings);
  window.resize(900, 600);
  window.setRangeIndex(argc > 3 ? std::atoi(argv[3]) : 4);
  window.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "velmora-history-window-shot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
