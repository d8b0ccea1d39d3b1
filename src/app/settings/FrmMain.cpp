// The settings window's construction from its design data, the controls the
// overlay and the echo cycle read, and the wiring of the controls' events to
// their handlers.
#include "app/settings/FrmMain.h"

#include "app/settings/LogoControl.h"
#include "platform/propertybag/FormDesign.h"
#include "FormResources.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>

#include <map>

namespace app {
namespace {

// Controls in design order: containers come before what they hold.
const char* const kControlNames[] = {
    "Frame2",  "Label1", "Text1", "Label2",  "Text2",  "Label3",  "Label4",  "Text3",
    "Label5",  "Text4",  "Label6", "Label7", "Text5",  "Label8",  "Frame3",  "Label10",
    "ctlEBSlider1", "Label11", "ctlEBSlider2", "Label14", "ctlEBSlider3", "Label12", "Picture1",
    "Label13", "Picture2", "Label15", "Command2", "OptionTrans(3)", "OptionTrans(2)",
    "OptionTrans(0)", "ctlEBSlider4", "OptionTrans(1)", "ctlEBSlider5", "Check2", "Label16",
    "Image1",  "Label17", "Image2", "Label18", "Image3", "Label19", "aicAlphaImage1", "Label9",
    "Command1", "Check1", "SysTrayMain"};

// Same truncating conversion as for the design controls: 5550 twips give 370 pixels.
int pixels(std::int32_t twips) { return static_cast<int>(twips / 15); }

// setPointSizeF keeps fractional sizes such as 8.25.
QFont fontOf(const platform::FontDesc& desc) {
  QFont font(desc.name);
  font.setPointSizeF(desc.size);
  font.setBold(desc.bold);
  font.setItalic(desc.italic);
  font.setUnderline(desc.underline);
  font.setStrikeOut(desc.strikethrough);
  return font;
}

}  // namespace

// The version text is the build's VELMORA_VERSION macro.
QString programVersion() { return QStringLiteral(VELMORA_VERSION); }

FrmMain::FrmMain(FrmMainServices services, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("FrmMain"));
  // The order matters. buildMenu uses the tray control that buildFromDesign created, and
  // connectHandlers needs both the controls and the menu actions.
  buildFromDesign();
  buildMenu();
  connectHandlers();
  // The timer repeats every 250 ms but is not started here.
  timer1_.setSingleShot(false);
  timer1_.setInterval(250);
  connect(&timer1_, &QTimer::timeout, this, &FrmMain::Timer1_Timer);
}

FrmMain::~FrmMain() {
  // Stopping the timer first keeps a tick from reaching a window that is being torn down.
  timer1_.stop();
  // The overlay goes before the echo cycle whose ticks it raises.
  overlay_.reset();
  cycle_.reset();
}

void FrmMain::buildFromDesign() {
  const std::optional<platform::FormDesign> loaded = platform::FormDesign::load(resources::formDesignPath(QStringLiteral("FrmMain")));
  // A failed load leaves an empty design. The window then takes the title "FrmMain" and 5550 by
  // 5400 twips, which is 370 by 360 pixels.
  const platform::FormDesign design = loaded.value_or(platform::FormDesign());
  const platform::PropertyBag& form = design.form();

  setWindowTitle(form.readText(QStringLiteral("Caption"), QStringLiteral("FrmMain")));
  setFont(fontOf(form.readFont(QStringLiteral("Font"), platform::FontDesc{})));
  if (const auto icon = form.readBytes(QStringLiteral("Icon"))) {
    // The icon is used only when its bytes decode to a picture.
    if (const platform::Picture picture = platform::StdPicture::fromData(*icon)) setWindowIcon(picture->icon());
  }
  // A fixed single border: the window cannot be resized.
  setFixedSize(pixels(form.readInt(QStringLiteral("Width"), 5550)), pixels(form.readInt(QStringLiteral("Height"), 5400)));

  // Maps design names to the widgets built so far; containers are resolved through it.
  std::map<QString, QWidget*> built;
  for (const char* rawName : kControlNames) {
    const QString name = QString::fromLatin1(rawName);
    const platform::PropertyBag bag = design.control(name);
    const QString containerName = bag.readText(QStringLiteral("Container"), {});
    QWidget* container = this;
    // Only controls built earlier in kControlNames can be containers. An empty or unknown
    // Container leaves the window itself as the parent.
    if (const auto it = built.find(containerName); it != built.end()) container = it->second;
    const QString kind = bag.readText(QStringLiteral("Kind"), {});

    QWidget* control = nullptr;
    if (kind == QLatin1String("ctlEBSlider")) {
      auto* slider = new controls::ctlEBSlider(container);
      slider->setObjectName(name);
      slider->ReadProperties(bag);
      placeFromDesign(*slider, bag);
      control = slider;
      // The slot is the name's last digit, so "ctlEBSlider3" goes to sliders_[3].
      sliders_.at(static_cast<std::size_t>(name.back().digitValue())) = slider;
    } else if (kind == QLatin1String("ctlSysTray")) {
      sysTrayMain_ = new tray::ctlSysTray(container);
      sysTrayMain_->setObjectName(name);
      sysTrayMain_->ReadProperties(bag);
      placeFromDesign(*sysTrayMain_, bag);
      control = sysTrayMain_;
    } else if (kind == QLatin1String("aicAlphaImage")) {
      // The logo control is built from the whole design rather than from its own bag.
      logo_ = createLogoControl(design, container);
      control = logo_;
    } else {
      control = createStandardControl(name, bag, container);
    }
    // Kinds that built nothing are left out of built, so find later returns nullptr for them.
    if (!control) continue;
    // A control is hidden only when its design says so; a missing Visible means visible.
    if (!bag.readBool(QStringLiteral("Visible"), true)) control->setVisible(false);
    built[name] = control;
  }

  // count() is checked before operator[] so a lookup of an absent name does not insert an empty
  // entry.
  auto find = [&](const char* name) { return built.count(QString::fromLatin1(name)) ? built[QString::fromLatin1(name)] : nullptr; };
  // The arrays are indexed from 1 to match the control names, so slot 0 stays null.
  for (int i = 1; i <= 5; ++i) texts_.at(static_cast<std::size_t>(i)) = qobject_cast<QLineEdit*>(find(("Text" + std::to_string(i)).c_str()));
  for (int i = 0; i <= 3; ++i)
    optionTrans_.at(static_cast<std::size_t>(i)) = qobject_cast<QRadioButton*>(find(("OptionTrans(" + std::to_string(i) + ")").c_str()));
  // ImageControl has no Q_OBJECT, so qobject_cast cannot be used and dynamic_cast takes its place.
  for (int i = 1; i <= 3; ++i) images_.at(static_cast<std::size_t>(i)) = dynamic_cast<ImageControl*>(find(("Image" + std::to_string(i)).c_str()));
  check1_ = qobject_cast<QCheckBox*>(find("Check1"));
  check2_ = qobject_cast<QCheckBox*>(find("Check2"));
  picture1_ = qobject_cast<ColorPictureBox*>(find("Picture1"));
  picture2_ = qobject_cast<ColorPictureBox*>(find("Picture2"));
  command1_ = qobject_cast<QPushButton*>(find("Command1"));
  command2_ = qobject_cast<QPushButton*>(find("Command2"));
  label9_ = qobject_cast<QLabel*>(find("Label9"));

  // Centred on the screen when first shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // availableGeometry's centre minus half the window size. For example, a 1920 by 1040 area at
    // the origin and a 370 by 360 window give (774, 339), since QRect's centre of that area is
    // (959, 519).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void FrmMain::buildMenu() {
  // The menu has no parent widget; menuMain_ owns it.
  menuMain_ = std::make_unique<QMenu>(QStringLiteral("Main"));
  menuMain_->setObjectName(QStringLiteral("menuMain"));
  menuSettings_ = menuMain_->addAction(QStringLiteral("Settings"));
  menuSettings_->setObjectName(QStringLiteral("MenuSettings"));
  menuHistory_ = menuMain_->addAction(QStringLiteral("History"));
  menuHistory_->setObjectName(QStringLiteral("MenuHistory"));
  menuOptions_ = menuMain_->addAction(QStringLiteral("Options"));
  menuOptions_->setObjectName(QStringLiteral("MenuOptions"));
  menuMain_->addSeparator()->setObjectName(QStringLiteral("line1"));
  menuExit_ = menuMain_->addAction(QStringLiteral("Exit"));
  menuExit_->setObjectName(QStringLiteral("MenuExit"));
  // Trays that draw the item's menu themselves get this one.
  sysTrayMain_->setMenu(menuMain_.get());
}

void FrmMain::connectHandlers() {
  connect(command1_, &QPushButton::clicked, this, &FrmMain::Command1_Click);
  connect(command2_, &QPushButton::clicked, this, &FrmMain::Command2_Click);
  connect(picture1_, &ColorPictureBox::clicked, this, &FrmMain::Picture1_Click);
  connect(picture2_, &ColorPictureBox::clicked, this, &FrmMain::Picture2_Click);
  for (int i = 0; i <= 3; ++i) {
    // A button's click comes when it becomes selected, by the user or by code.
    connect(optionTrans_.at(static_cast<std::size_t>(i)), &QRadioButton::toggled, this, [this, i](bool checked) {
      if (checked) OptionTrans_Click(i);
    });
  }
  // Every change of the box's value is a click, greying included.
  connect(check2_, &QCheckBox::stateChanged, this, &FrmMain::Check2_Click);
  connect(sliders_[1], &controls::ctlEBSlider::Changed, this, &FrmMain::ctlEBSlider1_Changed);
  connect(sliders_[2], &controls::ctlEBSlider::Changed, this, &FrmMain::ctlEBSlider2_Changed);
  // Slider 3 acts only on release, while the others act on every change.
  connect(sliders_[3], &controls::ctlEBSlider::Released, this, &FrmMain::ctlEBSlider3_Released);
  connect(sliders_[4], &controls::ctlEBSlider::Changed, this, &FrmMain::ctlEBSlider4_Changed);
  connect(sliders_[5], &controls::ctlEBSlider::Changed, this, &FrmMain::ctlEBSlider5_Changed);
  connect(texts_[2], &QLineEdit::textChanged, this, &FrmMain::Text2_Change);
  // The tray signals carry four shorts; only the button is passed on.
  connect(sysTrayMain_, &tray::ctlSysTray::Click, this, [this](short Button, short, short, short) { SysTrayMain_Click(Button); });
  connect(sysTrayMain_, &tray::ctlSysTray::DblClick, this,
          [this](short Button, short, short, short) { SysTrayMain_DblClick(Button); });
  connect(sysTrayMain_, &tray::ctlSysTray::MouseMove, this, [this](short, short, short, short) { SysTrayMain_MouseMove(); });
  connect(menuSettings_, &QAction::triggered, this, &FrmMain::MenuSettings_Click);
  connect(menuExit_, &QAction::triggered, this, &FrmMain::MenuExit_Click);
}

QString FrmMain::text(int index) const {
  // Indices outside 1 to 5 give an empty string without touching the array.
  if (index < 1 || index > 5) return {};
  return texts_.at(static_cast<std::size_t>(index))->text();
}

void FrmMain::setText(int index, const QString& text) {
  if (index >= 1 && index <= 5) texts_.at(static_cast<std::size_t>(index))->setText(text);
}

std::int32_t FrmMain::sliderValue(int index) const {
  // Out-of-range indices read as 0.
  if (index < 1 || index > 5) return 0;
  return sliders_.at(static_cast<std::size_t>(index))->Value();
}

// frameGeometry includes the window manager's frame; pixels times 15 gives twips, so 100 pixels
// are 1500.
std::int32_t FrmMain::leftTwips() const { return frameGeometry().left() * 15; }
std::int32_t FrmMain::topTwips() const { return frameGeometry().top() * 15; }
std::int32_t FrmMain::widthTwips() const { return frameGeometry().width() * 15; }
std::int32_t FrmMain::heightTwips() const { return frameGeometry().height() * 15; }

void FrmMain::closeEvent(QCloseEvent* event) {
  // The close box: the query-unload rules decide between hiding and ending.
  if (Unload(UnloadMode::FormControlMenu)) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace app
