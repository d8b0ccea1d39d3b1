// The settings window and the program's start object. Creating it and
// calling Form_Load starts the program: the tray icon, the overlay with its
// echo cycle, the stored settings in the controls, and 250 ms later the
// overlay sized, placed and shown (Timer1). The window holds the ping boxes
// and the overlay's look, changes the overlay live, saves everything, hosts
// the tray control and its menu, and ends the program through the shutdown
// sequence.
#pragma once

#include "app/settings/DesignControls.h"
#include "app/settings/FrmMainServices.h"
#include "app/settings/SettingsRecord.h"
#include "controls/slider/ctlEBSlider.h"
#include "dialogs/cCommonDialog.h"
#include "overlay/FrmShowPing.h"
#include "overlay/SettingsPingFields.h"
#include "ping/EchoCycle.h"
#include "tray/ctlSysTray.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace app {

// How an unload was asked for.
enum class UnloadMode { FormControlMenu = 0, FromCode = 1, AppWindows = 2, TaskManager = 3 };

class FrmMain : public QWidget, public overlay::SettingsWindowLink {
  Q_OBJECT
 public:
  explicit FrmMain(FrmMainServices services, QWidget* parent = nullptr);
  ~FrmMain() override;

  // The load handler: runs once when the program starts.
  void Form_Load();
  // The one-shot start-up timer's tick.
  void Timer1_Timer();
  // Asks to unload the settings window; false when it stays loaded.
  bool Unload(UnloadMode mode);
  // Whether the shutdown sequence has run (the program is ending).
  bool unloaded() const { return unloaded_; }

  // What the overlay and the echo cycle read.
  const overlay::OverlaySettings& settings() const override { return state_.Settings; }
  QString text(int index) const override;
  void setText(int index, const QString& text) override;
  std::int32_t sliderValue(int index) const override;

  ModMainState& state() { return state_; }
  overlay::FrmShowPing* overlayWindow() { return overlay_.get(); }
  ping::EchoCycle* echoCycle() { return cycle_.get(); }
  // The service the echo cycle sends through, once the overlay is loaded.
  platform::icmp::NetworkApi* echoNetwork() { return services_.network ? services_.network : systemNetwork_.get(); }
  tray::ctlSysTray& SysTrayMain() { return *sysTrayMain_; }
  QLineEdit& Text(int index) { return *texts_.at(static_cast<std::size_t>(index)); }
  controls::ctlEBSlider& Slider(int index) { return *sliders_.at(static_cast<std::size_t>(index)); }
  QRadioButton& OptionTrans(int index) { return *optionTrans_.at(static_cast<std::size_t>(index)); }
  QCheckBox& Check1() { return *check1_; }
  QCheckBox& Check2() { return *check2_; }
  ColorPictureBox& Picture1() { return *picture1_; }
  ColorPictureBox& Picture2() { return *picture2_; }
  ImageControl& Image(int index) { return *images_.at(static_cast<std::size_t>(index)); }
  QLabel& Label9() { return *label9_; }
  QWidget& aicAlphaImage1() { return *logo_; }
  QTimer& Timer1() { return timer1_; }
  QMenu& menuMain() { return *menuMain_; }
  QAction& MenuSettings() { return *menuSettings_; }
  // Opens the history window; the program connects it (the settings window
  // has no part in the history).
  QAction& MenuHistory() { return *menuHistory_; }
  // Opens the options window; the program connects it as well.
  QAction& MenuOptions() { return *menuOptions_; }
  QAction& MenuExit() { return *menuExit_; }

  // Event handlers, public so the program's tests can raise them as the
  // controls would.
  void Command1_Click();
  void Command2_Click();
  void Picture1_Click();
  void Picture2_Click();
  void OptionTrans_Click(int index);
  void Check2_Click();
  void ctlEBSlider1_Changed();
  void ctlEBSlider2_Changed();
  void ctlEBSlider3_Released();
  void ctlEBSlider4_Changed();
  void ctlEBSlider5_Changed();
  void Text2_Change();
  void SysTrayMain_Click(short Button);
  void SysTrayMain_DblClick(short Button);
  void SysTrayMain_MouseMove();
  // A line the tooltip shows under the caption when it returns text; empty
  // (the default) keeps the tooltip to its two lines.
  void setTooltipExtraLine(std::function<QString()> line) { tooltipExtraLine_ = std::move(line); }
  // Which picture the tray shows when the first target's echo asks for one;
  // none (the default) shows that one.
  void setTrayPictureFollower(std::function<ping::TrayPicture(ping::TrayPicture first)> follower) {
    trayPictureFollower_ = std::move(follower);
  }
  // Asks the follower again for the first target's last picture, and shows
  // its answer if that is not the picture shown (something else it follows
  // changed between two echoes).
  void refreshTrayPicture();
  void MenuSettings_Click();
  void MenuExit_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildFromDesign();
  void buildMenu();
  void connectHandlers();
  void loadOverlay();
  void chooseColor(ColorPictureBox& box, bool background);
  void showAndFocus();
  // Selects or clears an option button by code, raising its click when it
  // becomes selected.
  void setOptionValue(int index, bool value);
  // Twips of the window's outer frame.
  std::int32_t leftTwips() const;
  std::int32_t topTwips() const;
  std::int32_t widthTwips() const;
  std::int32_t heightTwips() const;
  // The overlay's first-run place beside the window, as stored ("Top",
  // "Left").
  std::pair<QString, QString> placeBesideWindow() const;
  void Form_QueryUnload(bool& Cancel, UnloadMode mode);
  void Form_Unload();
  void shutdownSequence();

  FrmMainServices services_;
  ModMainState state_;
  std::unique_ptr<platform::icmp::NetworkApi> systemNetwork_;
  std::unique_ptr<dialogs::cCommonDialog> commonDlg_;

  std::array<QLineEdit*, 6> texts_{};                   // Text1..Text5 at [1..5]
  std::array<controls::ctlEBSlider*, 6> sliders_{};     // ctlEBSlider1..5 at [1..5]
  std::array<QRadioButton*, 4> optionTrans_{};          // OptionTrans(0..3)
  std::array<ImageControl*, 4> images_{};               // Image1..3 at [1..3]
  QCheckBox* check1_ = nullptr;
  QCheckBox* check2_ = nullptr;
  ColorPictureBox* picture1_ = nullptr;
  ColorPictureBox* picture2_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  QLabel* label9_ = nullptr;
  QWidget* logo_ = nullptr;
  tray::ctlSysTray* sysTrayMain_ = nullptr;
  std::unique_ptr<QMenu> menuMain_;
  QAction* menuSettings_ = nullptr;
  QAction* menuHistory_ = nullptr;
  QAction* menuOptions_ = nullptr;
  QAction* menuExit_ = nullptr;
  QTimer timer1_;

  // The overlay loads at its first use in the load handler; the echo cycle
  // it hosts reads the ping boxes through pingFields_.
  overlay::SettingsPingFields pingFields_{*this};
  std::unique_ptr<overlay::FrmShowPing> overlay_;
  std::unique_ptr<ping::EchoCycle> cycle_;
  bool unloaded_ = false;
  bool shuttingDown_ = false;
  std::function<QString()> tooltipExtraLine_;
  std::function<ping::TrayPicture(ping::TrayPicture)> trayPictureFollower_;
  std::optional<ping::TrayPicture> firstTargetPicture_;
  std::optional<ping::TrayPicture> shownTrayPicture_;
  void showTrayPicture(ping::TrayPicture picture);
  // What the first run stored as the overlay's place; a window manager may
  // frame and move the window after that.
  std::optional<std::pair<QString, QString>> firstRunPlace_;
};

// Where the tray menu of the given size pops up for a pointer at cursor: at
// the icon, but with the pointer outside it.
QPoint trayMenuPlace(QPoint cursor, QSize menu);

// "1.0.3": the build's major, minor and revision numbers.
QString programVersion();

}  // namespace app
