// The history window's "Path" page: the hops to the target in the columns
// mtr users read, and the reading of the path in words. It shows what it
// is given; the program hands it every round of the path while it is open.
#pragma once

#include "insight/path/HopWindow.h"

#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include <string>
#include <vector>

namespace app {

class PathPage : public QWidget {
 public:
  explicit PathPage(QWidget* parent = nullptr);

  // The hops in order (the last is the target) and the verdict's sentences.
  void showPath(const std::vector<insight::path::HopFigures>& hops, const std::vector<std::string>& verdict);
  // Before the first round, or with the path not probed.
  void showNothing(const QString& why);

  const QTableWidget& table() const { return *table_; }
  QString verdictText() const { return verdict_->text(); }

 private:
  QTableWidget* table_;
  QLabel* verdict_;
};

}  // namespace app
