// The settings window's event handlers: save, the colour and font choices,
// the mode buttons, always on top, the sliders' live effects, the interval
// box, and the tray icon with its menu.
#include "app/settings/FrmMain.h"

#include "app/store/ProgramTitle.h"
#include "core/Numbers.h"
#include "platform/notify/MessageWindows.h"
#include "settings/ProbeSideValues.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <string_view>

namespace app {
namespace {

void processPendingMessages() { QCoreApplication::processEvents(); }

QString trueFalse(bool value) { return QString::fromStdString(core::booleanText(value)); }

void showSaveFailure(QWidget* owner, const QString& message) {
  const QString title = QString::fromUtf8(ProgramTitle.data(), static_cast<int>(ProgramTitle.size()));
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, owner && owner->isVisible() ? owner : nullptr);
  box.setObjectName(QStringLiteral("SaveFailed"));
  box.exec();
}

// Stores the values in one write where the store offers it, and tells the
// user once when it refused (a full disk, a read-only folder): the window
// keeps showing the values, so without a word the loss would go unnoticed.
void storeSettings(const FrmMainServices& services, QWidget* owner, const SettingValues& values) {
  if (!services.writeSettings) {
    if (services.writeSetting)
      for (const auto& [name, text] : values) services.writeSetting(settings::kAppName, name, text);
    return;
  }
  const QString whyNot = services.writeSettings(settings::kAppName, values);
  if (whyNot.isEmpty()) return;
  const QString message = QStringLiteral("The settings could not be saved.\n\n%1").arg(whyNot);
  if (services.reportSaveFailure) services.reportSaveFailure(owner, message);
  else showSaveFailure(owner, message);
}

}  // namespace

QPoint trayMenuPlace(QPoint cursor, QSize menu) {
  const QScreen* screen = QGuiApplication::screenAt(cursor);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(cursor, menu);
  // Beside the pointer, never under it: the second click of a double-click
  // on the icon must not land on an entry and run it.
  const int x = cursor.x() - menu.width() >= area.left() ? cursor.x() - menu.width() : cursor.x() + 1;
  const int y = cursor.y() + 1 + menu.height() <= area.bottom() + 1 ? cursor.y() + 1 : cursor.y() - menu.height();
  return {x, y};
}

void FrmMain::Command1_Click() {
  SettingValues values;
  auto write = [&values](std::string_view name, const QString& text) {
    values.emplace_back(QString::fromUtf8(name), text);
  };
  // Written as the controls hold them: nothing is checked here, a value
  // that does not convert is simply not used at the next start.
  write(settings::value::IP.name, texts_[1]->text());
  write(settings::value::Sec.name, texts_[2]->text());
  write(settings::value::Bytes.name, texts_[3]->text());
  write(settings::value::TTL.name, texts_[4]->text());
  write(settings::value::Timeout.name, texts_[5]->text());
  write("Width", QString::number(sliders_[1]->Value()));
  write("Height", QString::number(sliders_[2]->Value()));
  write("Corner Size", QString::number(sliders_[3]->Value()));
  write("Background Color", QString::number(static_cast<std::int32_t>(picture1_->backColor())));
  write("Text Color", QString::number(static_cast<std::int32_t>(picture2_->backColor())));
  controls::Caption& label = overlay_->Label1();
  write("Font Name", label.fontName());
  write("Font Bold", trueFalse(label.fontBold()));
  write("Font Italic", trueFalse(label.fontItalic()));
  write("Font Strike Thru", trueFalse(label.fontStrikethru()));
  write("Font Under Line", trueFalse(label.fontUnderline()));
  write("Font Size", QString::number(label.fontSize()));
  write("Normal Mode", trueFalse(optionTrans_[3]->isChecked()));
  write("Blend To Desktop", trueFalse(optionTrans_[2]->isChecked()));
  write("Trans Mode", trueFalse(optionTrans_[0]->isChecked()));
  write("Ghost Mode", trueFalse(optionTrans_[1]->isChecked()));
  write("Trans Mode Value", QString::number(sliders_[4]->Value()));
  write("Ghost Mode Value", QString::number(sliders_[5]->Value()));
  // The boxes' values as they are: a greyed box is stored as 2.
  write("On Top", QString::number(checkBoxValue(*check2_)));
  write("Windows Startup", QString::number(checkBoxValue(*check1_)));
  storeSettings(services_, this, values);
  processPendingMessages();
  // Only a ticked box adds the entry; a greyed one removes it.
  if (checkBoxValue(*check1_) == 1) {
    if (services_.addToStartup) services_.addToStartup();
  } else {
    if (services_.removeFromStartup) services_.removeFromStartup();
  }
}

void FrmMain::chooseColor(ColorPictureBox& box, bool background) {
  if (!commonDlg_) return;
  commonDlg_->setCancelError(true);
  commonDlg_->setColor(box.backColor());
  // A cancel raises nothing and leaves Color as it was given.
  commonDlg_->ShowColor();
  // Black is kept as 1: a stored 0 would read as unset at the next start.
  if (commonDlg_->Color() == 0) commonDlg_->setColor(1);
  box.setBackColor(commonDlg_->Color());
  if (overlay_) {
    if (background) {
      overlay_->setBackColor(box.backColor());
      overlay_->Label1().setBackColor(box.backColor());
    } else {
      overlay_->Label1().setCaptionINColor(box.backColor());
    }
  }
  processPendingMessages();
}

void FrmMain::Picture1_Click() { chooseColor(*picture1_, true); }
void FrmMain::Picture2_Click() { chooseColor(*picture2_, false); }

void FrmMain::Command2_Click() {
  if (!commonDlg_ || !overlay_) return;
  controls::Caption& label = overlay_->Label1();
  commonDlg_->setCancelError(true);
  commonDlg_->setFontName(label.fontName().toStdString());
  commonDlg_->setFontBold(label.fontBold());
  commonDlg_->setFontItalic(label.fontItalic());
  commonDlg_->setFontStrikethru(label.fontStrikethru());
  commonDlg_->setFontUnderline(label.fontUnderline());
  commonDlg_->setFontSize(label.fontSize());
  processPendingMessages();
  // A cancel raises nothing; the dialog then still holds the copied values.
  commonDlg_->ShowFont();
  if (!overlay_) return;  // the program ended while the dialog was open
  label.setFontName(QString::fromStdString(commonDlg_->FontName()));
  label.setFontBold(commonDlg_->FontBold());
  label.setFontItalic(commonDlg_->FontItalic());
  label.setFontStrikethru(commonDlg_->FontStrikethru());
  label.setFontUnderline(commonDlg_->FontUnderline());
  label.setFontSize(commonDlg_->FontSize());
  processPendingMessages();
}

void FrmMain::OptionTrans_Click(int index) {
  if (!overlay_ || unloaded_) return;
  switch (index) {
    case 3: overlay_->GoToNormalMode(); break;
    case 2: overlay_->Timer1().setEnabled(true); break;
    case 1: overlay_->GoToGhostMode(sliders_[5]->Value()); break;
    case 0: overlay_->GoToTransMode(sliders_[4]->Value()); break;
    default: break;
  }
  processPendingMessages();
}

void FrmMain::Check2_Click() {
  state_.Settings.OnTop = checkBoxValue(*check2_);
  if (overlay_ && !unloaded_) overlay_->SetOnTopNow(state_.Settings.OnTop);
  processPendingMessages();
}

void FrmMain::ctlEBSlider1_Changed() {
  processPendingMessages();
  if (overlay_ && !unloaded_) overlay_->setWidthTwips(sliders_[1]->Value());
  processPendingMessages();
  processPendingMessages();
}

void FrmMain::ctlEBSlider2_Changed() {
  processPendingMessages();
  if (overlay_ && !unloaded_) overlay_->setHeightTwips(sliders_[2]->Value());
  processPendingMessages();
  processPendingMessages();
}

void FrmMain::ctlEBSlider3_Released() {
  if (overlay_ && !unloaded_) overlay_->SetCorners(sliders_[3]->Value());
  processPendingMessages();
}

void FrmMain::ctlEBSlider4_Changed() {
  processPendingMessages();
  if (overlay_ && !unloaded_ && optionTrans_[0]->isChecked()) overlay_->GoToTransMode(sliders_[4]->Value());
  processPendingMessages();
}

void FrmMain::ctlEBSlider5_Changed() {
  processPendingMessages();
  if (overlay_ && !unloaded_ && optionTrans_[1]->isChecked()) overlay_->GoToGhostMode(sliders_[5]->Value());
  processPendingMessages();
}

void FrmMain::Text2_Change() {
  if (!overlay_ || unloaded_) return;
  // Empty or "0" leaves the period alone; letters give 0, which silences the
  // timer until a number is typed; over 65 s the timer keeps its period.
  overlay_->Timer2().applyPeriodText(texts_[2]->text().toStdString());
  processPendingMessages();
}

void FrmMain::SysTrayMain_Click(short Button) {
  if (Button != 2 || unloaded_) return;
  // Bring the settings window forward so the menu closes when the user
  // clicks elsewhere; a hidden window has nothing to raise.
  if (isVisible()) {
    raise();
    activateWindow();
  }
  processPendingMessages();
  menuMain_->setDefaultAction(menuExit_);
  // Where the click was: the pointer on an XEmbed tray, the place a tray
  // host gave with its request.
  QPoint cursor;
  platform::getCursorPos(&cursor);
  menuMain_->exec(trayMenuPlace(cursor, menuMain_->sizeHint()));
  processPendingMessages();
}

void FrmMain::showAndFocus() {
  show();
  raise();
  activateWindow();
  setFocus();
}

void FrmMain::SysTrayMain_DblClick(short Button) {
  if (Button != 1 || unloaded_) return;
  state_.ExitOnClose = false;
  showAndFocus();
  processPendingMessages();
}

void FrmMain::SysTrayMain_MouseMove() {
  if (unloaded_) return;
  const QString caption = overlay_ ? overlay_->Label1().caption() : QString();
  QString tip = QStringLiteral("Velmora v") + programVersion() + QStringLiteral("\r\n") + caption;
  if (tooltipExtraLine_) {
    const QString extra = tooltipExtraLine_();
    if (!extra.isEmpty()) tip += QStringLiteral("\r\n") + extra;
  }
  sysTrayMain_->setToolTip(tip);
  processPendingMessages();
}

void FrmMain::MenuSettings_Click() {
  if (unloaded_) return;
  state_.ExitOnClose = false;
  showAndFocus();
}

}  // namespace app
