/*
 * Keeps extra caption controls under the main caption for further targets. Each row copies the
 * caption's properties, minus its text, from a cached property bag, then shows its own text and
 * optional colour. setCount builds or deletes rows and refreshes the cache. setTexts re-shows only
 * the rows whose entry changed. lookChanged, fired on every drawing of the caption, recopies the
 * look into all rows only when the bag differs from the cache.
 */
#include "overlay/OverlayRows.h"

#include "core/Twips.h"
#include "platform/propertybag/PropertyBag.h"

namespace overlay {

OverlayRows::OverlayRows(QWidget& window, controls::Caption& caption) : window_(window), caption_(caption) {
  // Whatever the settings window changes on the caption, the rows take too:
  // the font's parts change without a property notice, so every drawing of
  // the caption is a chance, taken only when its look did change.
  connect(&caption_, &controls::Caption::Drawn, this, &OverlayRows::lookChanged);
}

platform::PropertyBag OverlayRows::look() const {
  platform::PropertyBag bag;
  caption_.WriteProperties(bag);
  // Overwrites the Caption entry with an empty text, so copying the look never brings the
  // caption's own text into a row.
  bag.writeText(QStringLiteral("Caption"), QString(), QString());
  return bag;
}

void OverlayRows::lookChanged() {
  // With no rows there is nothing to recopy; setCount refreshes look_ before it builds any row.
  if (rows_.empty()) return;
  platform::PropertyBag now = look();
  if (now == look_) return;
  look_ = std::move(now);
  for (std::size_t i = 0; i < rows_.size(); ++i) show(i);
}

void OverlayRows::show(std::size_t index) {
  controls::Caption& row = *rows_[index];
  if (look_.isEmpty()) look_ = look();
  row.ReadProperties(look_);
  const OverlayRow text = index < texts_.size() ? texts_[index] : OverlayRow{};
  // Set after ReadProperties so it overrides the copied text colour; without one the row keeps the
  // caption's colour.
  if (text.color) row.setCaptionINColor(*text.color);
  row.setCaption(text.text);
}

void OverlayRows::setCount(int rows) {
  // The caption counts as a row: setCount(3) keeps two controls, and 0 or less is taken as 1,
  // which means no controls.
  const std::size_t wanted = static_cast<std::size_t>(std::max(rows, 1) - 1);
  while (rows_.size() > wanted) {
    delete rows_.back();
    rows_.pop_back();
  }
  look_ = look();
  while (rows_.size() < wanted) {
    auto* row = new controls::Caption(&window_);
    // Numbering starts at 2 because row 1 is the caption, so the first control is Row2.
    row->setObjectName(QStringLiteral("Row%1").arg(rows_.size() + 2));
    row->setAmbient(row->objectName(), caption_.fontDesc());
    connect(row, &controls::Caption::Drawn, this, &OverlayRows::Drawn);
    connect(row, &controls::Caption::MouseMove, this, [this, row](short& button, short&, float& x, float& y) {
      // Only button 1 drags; x and y come in twips and are turned into pixels before mapping to
      // the screen.
      if (button != 1) return;
      emit DragAsked(row->mapToGlobal(QPointF(x / core::kTwipsPerPixel, y / core::kTwipsPerPixel).toPoint()));
    });
    rows_.push_back(row);
    show(rows_.size() - 1);
    row->show();
  }
}

void OverlayRows::setTexts(const std::vector<OverlayRow>& texts) {
  if (texts == texts_) return;
  const std::vector<OverlayRow> before = std::exchange(texts_, texts);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const OverlayRow now = i < texts_.size() ? texts_[i] : OverlayRow{};
    const OverlayRow was = i < before.size() ? before[i] : OverlayRow{};
    // Rows whose entry is unchanged, including missing entries on both sides, are not redrawn.
    if (now != was) show(i);
  }
}

void OverlayRows::place(int width, int rowHeight) {
  // Row i sits at rowHeight times (i + 1), leaving the top slot to the caption: with rowHeight 20,
  // the first control is at y 20.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    rows_[i]->setGeometry(0, rowHeight * static_cast<int>(i + 1), width, rowHeight);
}

}  // namespace overlay
