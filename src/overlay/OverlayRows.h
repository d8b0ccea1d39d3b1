// Rows under the overlay's caption for further targets: each row a caption
// control of its own with Label1's look (font, colours, outline, shadow,
// alignment), copied again whenever Label1 changes, and its own text and,
// when asked, its own text colour. The rows count the caption itself: one
// row (the default) is the caption alone, and then no row control exists.
#pragma once

#include "controls/caption/Caption.h"
#include "core/Colors.h"
#include "platform/propertybag/PropertyBag.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace overlay {

struct OverlayRow {
  QString text;
  std::optional<core::OleColor> color;  // none: the caption's own
  bool operator==(const OverlayRow&) const = default;
};

class OverlayRows : public QObject {
  Q_OBJECT
 public:
  // The rows are children of window, beside caption.
  OverlayRows(QWidget& window, controls::Caption& caption);

  // Rows in all, the caption included; at least 1.
  void setCount(int rows);
  int count() const { return static_cast<int>(rows_.size()) + 1; }
  // What the rows below the caption show, in order; rows without an entry
  // stay empty.
  void setTexts(const std::vector<OverlayRow>& texts);
  // Places row k (1 and up) below the caption, each as tall as it.
  void place(int width, int rowHeight);

  const std::vector<controls::Caption*>& controls() const { return rows_; }

 signals:
  // A row drew new content (the window's colour key follows it).
  void Drawn();
  // The left button moved on a row: the window's drag starts, with the
  // pointer's place on the screen.
  void DragAsked(QPoint globalPointer);

 private:
  // Label1's properties but its text, as the rows take them.
  platform::PropertyBag look() const;
  void lookChanged();
  void show(std::size_t index);

  QWidget& window_;
  controls::Caption& caption_;
  std::vector<controls::Caption*> rows_;
  std::vector<OverlayRow> texts_;
  platform::PropertyBag look_;
};

}  // namespace overlay
