/*
 * Builds the further targets' options page and writes each edit back to the store as soon as it
 * reads. Cell edits, Remove and the move buttons all end in commitList, which rebuilds the whole
 * list from the cells and checks every row. It stores the list only when no row fails and the list
 * differs from the stored one, then calls listChanged_. The three single options go through
 * commitValue, which writes one name and then calls settingsChanged_. filling_ is set while the
 * page fills or rearranges cells itself, so the itemChanged signals this raises do not commit a
 * half-built table.
 */
#include "app/options/TargetListPage.h"

#include "app/options/OptionValues.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// Gives the trimmed text of a cell; a cell with no item reads as empty, the same as a blank one.
QString cellText(const QTableWidget& table, int row, int column) {
  const QTableWidgetItem* item = table.item(row, column);
  return item ? item->text().trimmed() : QString();
}

}  // namespace

TargetListPage::TargetListPage(settings::ReadSettingFn readSetting, settings::WriteSettingFn writeSetting,
                               WriteSettingsFn writeSettings, std::function<void()> listChanged,
                               std::function<void()> settingsChanged, QWidget* parent)
    : QWidget(parent),
      readSetting_(std::move(readSetting)),
      writeSetting_(std::move(writeSetting)),
      writeSettings_(std::move(writeSettings)),
      listChanged_(std::move(listChanged)),
      settingsChanged_(std::move(settingsChanged)) {
  setObjectName(QStringLiteral("TargetListPage"));
  auto* page = new QVBoxLayout(this);
  page->addWidget(new QLabel(
      QStringLiteral("Probed beside the settings window's target, at its period. Method: auto, icmp or tcp:PORT; "
                     "empty for the settings window's target's."),
      this));
  // The three columns follow the Column enum; rows start at zero and are filled by reload.
  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName(QStringLiteral("Targets"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Target"), QStringLiteral("Method"), QStringLiteral("Label")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  page->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout;
  // Each button is owned by the page, placed in the button row, and its click calls onClick for as
  // long as the page lives.
  auto button = [this, buttons](const QString& name, const QString& text, auto onClick) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, onClick);
    buttons->addWidget(b);
  };
  button(QStringLiteral("AddTarget"), QStringLiteral("Add"), [this] { addTarget(); });
  button(QStringLiteral("RemoveTarget"), QStringLiteral("Remove"), [this] { removeTarget(); });
  // Up and Down move the current row by one; moveTarget ignores a move past either end.
  button(QStringLiteral("MoveTargetUp"), QStringLiteral("Up"), [this] { moveTarget(-1); });
  button(QStringLiteral("MoveTargetDown"), QStringLiteral("Down"), [this] { moveTarget(1); });
  buttons->addStretch(1);
  page->addLayout(buttons);
  listError_ = new QLabel(this);
  listError_->setObjectName(QStringLiteral("TargetsError"));
  listError_->setStyleSheet(QStringLiteral("color: #b00000"));
  page->addWidget(listError_);

  auto* form = new QFormLayout;
  page->addLayout(form);
  auto* rowsLine = new QHBoxLayout;
  rows_ = new QLineEdit(this);
  rows_->setObjectName(QStringLiteral("OverlayRows"));
  rowsError_ = new QLabel(this);
  rowsError_->setObjectName(QStringLiteral("OverlayRowsError"));
  rowsError_->setStyleSheet(QStringLiteral("color: #b00000"));
  rowsLine->addWidget(rows_);
  rowsLine->addWidget(rowsError_, 1);
  form->addRow(QStringLiteral("Overlay rows (1: the caption alone)"), rowsLine);
  rowColours_ = new QComboBox(this);
  rowColours_->setObjectName(QStringLiteral("OverlayRowColours"));
  rowColours_->addItem(QStringLiteral("in the colour of their result"), QStringLiteral("class"));
  rowColours_->addItem(QStringLiteral("in the caption's colour"), QStringLiteral("caption"));
  form->addRow(QStringLiteral("Rows of further targets"), rowColours_);
  trayFollows_ = new QComboBox(this);
  trayFollows_->setObjectName(QStringLiteral("TrayFollows"));
  trayFollows_->addItem(QStringLiteral("the settings window's target"), QStringLiteral("first"));
  trayFollows_->addItem(QStringLiteral("the worst of all targets"), QStringLiteral("worst"));
  form->addRow(QStringLiteral("Tray icon colour follows"), trayFollows_);

  // Any edit of a cell commits the whole list, unless the page itself is filling cells.
  connect(table_, &QTableWidget::itemChanged, this, [this] {
    if (!filling_) commitList();
  });
  // An invalid row count stays in the box with its error shown beside it, and nothing is written;
  // a valid one clears the error and is stored trimmed.
  connect(rows_, &QLineEdit::editingFinished, this, [this] {
    if (const auto error = overlayRowsError(rows_->text().trimmed())) {
      rowsError_->setText(*error + QStringLiteral(": not saved"));
      return;
    }
    rowsError_->clear();
    commitValue(option::OverlayRows, rows_->text().trimmed());
  });
  // activated is emitted only on a user's choice, not on the setCurrentIndex calls in reload, so
  // reloading writes nothing.
  connect(rowColours_, &QComboBox::activated, this,
          [this] { commitValue(option::OverlayRowColours, rowColours_->currentData().toString()); });
  connect(trayFollows_, &QComboBox::activated, this,
          [this] { commitValue(option::TrayFollows, trayFollows_->currentData().toString()); });
  reload();
}

// Rebuilds the table from the stored list with filling_ set, so no row is committed while it is
// being added, then shows the live options. Clearing both error labels drops any message about an
// edit the store never took.
void TargetListPage::reload() {
  filling_ = true;
  table_->setRowCount(0);
  for (const settings::FurtherTarget& entry : readTargetList(readSetting_)) addRow(entry);
  filling_ = false;
  listError_->clear();
  const LiveOptions live = readLiveOptions(readSetting_);
  rows_->setText(QString::number(live.overlayRows));
  rowsError_->clear();
  // Index 0 of each box is the first item added above: class colours for the rows, the settings
  // window's target for the tray.
  rowColours_->setCurrentIndex(live.rowsInClassColours ? 0 : 1);
  trayFollows_->setCurrentIndex(live.trayFollowsWorst ? 1 : 0);
}

// Appends one row with an item in every column.
void TargetListPage::addRow(const settings::FurtherTarget& entry) {
  const int row = table_->rowCount();
  table_->insertRow(row);
  table_->setItem(row, TargetColumn, new QTableWidgetItem(QString::fromStdString(entry.target)));
  table_->setItem(row, MethodColumn, new QTableWidgetItem(QString::fromStdString(entry.method)));
  table_->setItem(row, LabelColumn, new QTableWidgetItem(QString::fromStdString(entry.label)));
}

// Adds an empty row without committing (commitList would skip an all-empty row anyway) and opens
// its target cell for typing; the commit comes with the first itemChanged of that edit.
void TargetListPage::addTarget() {
  filling_ = true;
  addRow({});
  filling_ = false;
  table_->setCurrentCell(table_->rowCount() - 1, TargetColumn);
  table_->editItem(table_->item(table_->rowCount() - 1, TargetColumn));
}

// Removing a row raises no itemChanged, so the list is committed here; with no current row nothing
// happens.
void TargetListPage::removeTarget() {
  const int row = table_->currentRow();
  if (row < 0) return;
  table_->removeRow(row);
  commitList();
}

// Swaps the items of the two rows column by column; takeItem leaves both cells empty until they
// are refilled. Example: three rows, current row 2, by 1 gives to 3, which is past the end, so
// nothing moves. filling_ keeps the setItem calls from committing a table caught mid-swap, and a
// single commit follows.
void TargetListPage::moveTarget(int by) {
  const int row = table_->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= table_->rowCount()) return;
  filling_ = true;
  for (int column = 0; column < table_->columnCount(); ++column) {
    QTableWidgetItem* a = table_->takeItem(row, column);
    QTableWidgetItem* b = table_->takeItem(to, column);
    table_->setItem(row, column, b);
    table_->setItem(to, column, a);
  }
  filling_ = false;
  // The current cell follows the moved row, so repeated presses keep moving the same target.
  table_->setCurrentCell(to, table_->currentColumn());
  commitList();
}

void TargetListPage::commitList() {
  std::vector<settings::FurtherTarget> list;
  QStringList problems;
  for (int row = 0; row < table_->rowCount(); ++row) {
    const QString target = cellText(*table_, row, TargetColumn);
    const QString method = cellText(*table_, row, MethodColumn);
    const QString label = cellText(*table_, row, LabelColumn);
    // A row just added and not typed in yet is no target.
    if (target.isEmpty() && method.isEmpty() && label.isEmpty()) continue;
    const settings::FurtherTarget typed{target.toStdString(), method.toStdString(), label.toStdString()};
    // Round trip: the typed fields are written as entry text and parsed again. The parse must
    // succeed and give back the same target and label; the method is stored in the form the parser
    // returns.
    const std::optional<settings::FurtherTarget> entry = settings::parseTargetEntry(settings::targetEntryText(typed));
    if (!entry || entry->target != typed.target || entry->label != typed.label) {
      // Rows are numbered from 1 in the message.
      problems << QStringLiteral("row %1").arg(row + 1);
      continue;
    }
    list.push_back(*entry);
  }
  // One bad row keeps the whole list from being stored, and the stored list stays as it was.
  if (!problems.isEmpty()) {
    listError_->setText(problems.join(QStringLiteral(", ")) +
                        QStringLiteral(": a target without blanks, a method of auto, icmp or tcp:PORT, a label of "
                                       "at most 64 characters: not saved"));
    return;
  }
  // The count limit is checked only after every row reads.
  if (list.size() > settings::kMostFurtherTargets) {
    listError_->setText(QStringLiteral("at most %1 targets: not saved").arg(settings::kMostFurtherTargets));
    return;
  }
  listError_->clear();
  // An unchanged list is not written and listChanged_ is not called, for example after a move that
  // was then undone.
  if (list == readTargetList(readSetting_)) return;
  // A non-empty return means the store refused the list; in that case listChanged_ is not called.
  const QString refused = writeTargetList(readSetting_, writeSettings_, list);
  if (!refused.isEmpty()) {
    listError_->setText(refused + QStringLiteral(": not saved"));
    return;
  }
  if (listChanged_) listChanged_();
}

// Writes one option under the app name only when a writer exists and the stored text differs, and
// calls settingsChanged_ only after a write. Without readSetting_ every value counts as changed.
void TargetListPage::commitValue(const QString& name, const QString& text) {
  if (!writeSetting_) return;
  if (readSetting_ && readSetting_(settings::kAppName, name) == text) return;
  writeSetting_(settings::kAppName, name, text);
  if (settingsChanged_) settingsChanged_();
}

}  // namespace app
