#include "app/history/PathPage.h"

#include <QHeaderView>
#include <QStringList>
#include <QVBoxLayout>

#include <optional>

namespace app {

namespace {

// mtr's columns, jitter at the end as its -o J adds it.
const QStringList kColumns = {QStringLiteral("Hop"),  QStringLiteral("Host"), QStringLiteral("Loss%"),
                              QStringLiteral("Snt"),  QStringLiteral("Last"), QStringLiteral("Avg"),
                              QStringLiteral("Best"), QStringLiteral("Wrst"), QStringLiteral("StDev"),
                              QStringLiteral("Jttr")};

// A time in milliseconds with mtr's one decimal; empty when there is none.
QString millisecondsText(const std::optional<double>& ms) {
  // An absent figure gives an empty cell, not zero; a figure such as 12.36 prints as "12.4".
  return ms ? QString::number(*ms, 'f', 1) : QString();
}

}  // namespace

PathPage::PathPage(QWidget* parent) : QWidget(parent) {
  // The column count comes from kColumns, so the header labels and the cells built in showPath
  // stay in step.
  table_ = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
  table_->setHorizontalHeaderLabels(kColumns);
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  // Column 1 is Host, the only text column, so it takes the spare width.
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  verdict_ = new QLabel(this);
  verdict_->setWordWrap(true);
  verdict_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(verdict_);
  showNothing(QStringLiteral("The path has not been probed yet."));
}

void PathPage::showPath(const std::vector<insight::path::HopFigures>& hops, const std::vector<std::string>& verdict) {
  // Resizing first drops rows left from a longer path; every remaining cell is then set anew
  // below.
  table_->setRowCount(static_cast<int>(hops.size()));
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const insight::path::HopFigures& hop = hops[i];
    const QStringList cells = {
        QString::number(i + 1),
        hop.address ? QString::fromStdString(*hop.address) : QStringLiteral("???"),
        QString::number(hop.lossPercent, 'f', 1),
        QString::number(hop.sent),
        millisecondsText(hop.lastMs),
        millisecondsText(hop.avgMs),
        millisecondsText(hop.bestMs),
        millisecondsText(hop.worstMs),
        millisecondsText(hop.stddevMs),
        millisecondsText(hop.jitterMs),
    };
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Numbers are right-aligned so their decimals line up; the host stays left-aligned.
      if (column != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(static_cast<int>(i), column, item);
    }
  }
  QStringList lines;
  for (const std::string& line : verdict) lines << QString::fromStdString(line);
  // One verdict sentence per line; an empty verdict leaves the label empty.
  verdict_->setText(lines.join(QLatin1Char('\n')));
}

void PathPage::showNothing(const QString& why) {
  table_->setRowCount(0);
  verdict_->setText(why);
}

}  // namespace app
