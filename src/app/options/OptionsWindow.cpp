/*
 * Builds a top-level window with two tabs, the further targets' page and the options page. Both
 * pages get the same reader, writer and settingsChanged callback.
 */
#include "app/options/OptionsWindow.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace app {

OptionsWindow::OptionsWindow(settings::ReadSettingFn readSetting, settings::WriteSettingFn writeSetting,
                             WriteSettingsFn writeSettings, std::function<void()> listChanged,
                             std::function<void()> settingsChanged, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("OptionsWindow"));
  setWindowTitle(QStringLiteral("Options - Velmora"));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  targets_ = new TargetListPage(readSetting, writeSetting, std::move(writeSettings), std::move(listChanged),
                                settingsChanged, tabs_);
  options_ = new HistoryOptionsPage(readSetting, writeSetting, settingsChanged, tabs_);
  tabs_->addTab(targets_, QStringLiteral("Targets"));
  tabs_->addTab(options_, QStringLiteral("Options"));
  resize(560, 520);
}

void OptionsWindow::open() {
  // Both pages reload before the window shows, so values stored since the last open appear. raise
  // and activateWindow bring an already open window to the front.
  targets_->reload();
  options_->reload();
  show();
  raise();
  activateWindow();
}

}  // namespace app
