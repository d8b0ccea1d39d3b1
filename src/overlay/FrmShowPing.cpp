#include "overlay/FrmShowPing.h"

#include "core/Numbers.h"
#include "core/Twips.h"
#include "platform/gdi/Region.h"
#include "platform/window/FloatingWindow.h"
#include "platform/window/SystemMove.h"
#include "platform/window/X11Window.h"

#include "FormResources.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace overlay {
namespace {

int pixelsOfTwips(double twips) { return static_cast<int>(core::roundHalfEven(twips / core::kTwipsPerPixel)); }

QPalette paletteWithBack(QPalette palette, core::OleColor color) {
  const core::OleColor rgb = core::translateColor(color);
  palette.setColor(QPalette::Window, QColor(core::redOf(rgb), core::greenOf(rgb), core::blueOf(rgb)));
  return palette;
}

}  // namespace

FrmShowPing::FrmShowPing(SettingsWindowLink& settingsWindow, WriteSettingFn writeSetting,
                         QWidget* parent)
    : QWidget(parent, platform::floatingWindowFlags()),
      settingsWindow_(settingsWindow),
      writeSetting_(std::move(writeSetting)),
      label1_(new controls::Caption(this)),  // parented: the window deletes it
      sparkline_(new OverlaySparkline(this)),
      rows_(new OverlayRows(*this, *label1_)),
      layered_(this) {
  sparkline_->hide();
  setObjectName(QStringLiteral("FrmShowPing"));
  label1_->setObjectName(QStringLiteral("Label1"));
  setAutoFillBackground(true);
  // Shown over whatever the user works in (a game, at login): the keyboard
  // stays there. Said before the native window is made, which takes it over.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The native window exists from the start, so every window-manager call
  // lands on the same window for its whole life.
  platform::x11::setSkipTaskbar(winId(), false);
  // Without the compiled-in design every value falls back to the same design
  // values, given as the defaults below.
  applyDesign(platform::FormDesign::load(resources::formDesignPath(QStringLiteral("FrmShowPing")))
                  .value_or(platform::FormDesign{}));

  connect(label1_, &controls::Caption::MouseMove, this, [this](short& button, short&, float& x, float& y) {
    if (button != 1) return;
    dragPointer_ = label1_->mapToGlobal(QPointF(x / core::kTwipsPerPixel, y / core::kTwipsPerPixel).toPoint());
    DragForm(this);
  });
  // The colour key follows the picture: every repaint of the text renews it.
  connect(label1_, &controls::Caption::Drawn, this, [this] { layered_.contentChanged(); });
  connect(sparkline_, &OverlaySparkline::Drawn, this, [this] { layered_.contentChanged(); });
  rows_->setParent(this);
  connect(rows_, &OverlayRows::Drawn, this, [this] { layered_.contentChanged(); });
  connect(rows_, &OverlayRows::DragAsked, this, [this](QPoint pointer) {
    dragPointer_ = pointer;
    DragForm(this);
  });
  connect(&timer1_, &FormTimer::Timer, this, &FrmShowPing::Timer1_Timer);
  connect(&timer2_, &ping::PingTimer::Timer, this, &FrmShowPing::Timer2_Timer);
  Form_Initialize();
}

FrmShowPing::~FrmShowPing() = default;

void FrmShowPing::yield() { QCoreApplication::processEvents(); }

void FrmShowPing::applyDesign(const platform::FormDesign& design) {
  const platform::PropertyBag& form = design.form();
  platform::FontDesc formFont;
  formFont.name = QStringLiteral("Verdana");
  formFont.size = 6.75;
  formFont.bold = true;
  formFont.weight = 700;
  formFont = form.readFont("Font", formFont);
  backColor_ = form.readColor("BackColor", 0);
  setPalette(paletteWithBack(palette(), backColor_));
  sparkline_->setBackColor(backColor_);
  resize(pixelsOfTwips(form.readInt("Width", 1830)), pixelsOfTwips(form.readInt("Height", 720)));

  const platform::PropertyBag label = design.control(QStringLiteral("Label1"));
  label1_->setAmbient(QStringLiteral("Label1"), formFont);
  label1_->setGeometry(pixelsOfTwips(label.readInt("Left", 83)), pixelsOfTwips(label.readInt("Top", 173)),
                       pixelsOfTwips(label.readInt("Width", 1665)), pixelsOfTwips(label.readInt("Height", 375)));
  label1_->ReadProperties(label);

  const platform::PropertyBag t1 = design.control(QStringLiteral("Timer1"));
  timer1_.setInterval(t1.readInt("Interval", 250));
  timer1_.setEnabled(t1.readBool("Enabled", false));
  const platform::PropertyBag t2 = design.control(QStringLiteral("Timer2"));
  timer2_.setInterval(t2.readInt("Interval", 5000));
  timer2_.setEnabled(t2.readBool("Enabled", false));
}

void FrmShowPing::setEchoCycle(std::function<void()> start, std::function<void()> tick) {
  echoStart_ = std::move(start);
  echoTick_ = std::move(tick);
}

// --- events -----------------------------------------------------------------

void FrmShowPing::Form_Initialize() {
  // The band is chosen now, but the window is not shown: loading hides it
  // straight away, and a window manager that answers the map late would put
  // it on the screen after it was hidden, where the start's own show then
  // finds it mapped (Qt complains, and the states written for the map are
  // not the ones the manager took).
  placeInBand(settingsWindow_.settings().OnTop, false);
  yield();
}

void FrmShowPing::Load() {
  hide();
  if (echoStart_) echoStart_();
  timer2_.startWithPeriodText(settingsWindow_.text(2).toStdString());
}

void FrmShowPing::setTrayPictureHandler(std::function<void(ping::TrayPicture)> handler) {
  trayPicture_ = std::move(handler);
}

void FrmShowPing::setCaption(const std::string& caption) { label1_->setCaption(QString::fromStdString(caption)); }

void FrmShowPing::setTrayPicture(ping::TrayPicture picture) {
  if (trayPicture_) trayPicture_(picture);
}

void FrmShowPing::Timer2_Timer() {
  if (echoTick_) echoTick_();
}

void FrmShowPing::setVisible(bool visible) {
  // A window manager forgets a window's states when it is withdrawn, and
  // the overlay is hidden and shown again while the program starts: the
  // states go with every map, as the property before it (read when the
  // manager takes the window on) and as a request after it (for a manager
  // that was still forgetting the last map when the property was written).
  const bool mapping = visible && !isVisible();
  if (mapping) platform::x11::setSkipTaskbar(winId(), false);
  QWidget::setVisible(visible);
  if (mapping && isVisible()) platform::x11::setSkipTaskbar(winId(), true);
}

void FrmShowPing::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    SetOnTopNow(settingsWindow_.settings().OnTop);
    yield();
  }
}

void FrmShowPing::mousePressEvent(QMouseEvent*) {
  SetOnTopNow(settingsWindow_.settings().OnTop);
  yield();
}

void FrmShowPing::mouseReleaseEvent(QMouseEvent*) {
  SetOnTopNow(settingsWindow_.settings().OnTop);
  yield();
}

void FrmShowPing::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::LeftButton) return;
  dragPointer_ = event->globalPosition().toPoint();
  DragForm(this);
}

void FrmShowPing::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (size() != handledSize_) Form_Resize();
}

void FrmShowPing::Form_Resize() {
  handledSize_ = size();
  yield();
  label1_->setGeometry(0, 0, width(), captionHeight());
  rows_->place(width(), captionHeight());
  if (graphStrip_) sparkline_->setGeometry(0, height() - stripHeight(), width(), stripHeight());
  repaint();
  yield();
  setRoundRegion(settingsWindow_.sliderValue(3));
  yield();
}

// --- dragging ---------------------------------------------------------------

void FrmShowPing::DragForm(QWidget* frm) {
  if (!frm) return;
  platform::releaseCapture();
  platform::runSystemMove(frm->window(), std::exchange(dragPointer_, std::nullopt));
  yield();
  if (writeSetting_) {
    const QWidget* window = frm->window();
    writeSetting_(kAppName, QStringLiteral("Top"),
                  QString::fromStdString(core::singleText(static_cast<float>(core::twipsFromPixels(window->y())))));
    writeSetting_(kAppName, QStringLiteral("Left"),
                  QString::fromStdString(core::singleText(static_cast<float>(core::twipsFromPixels(window->x())))));
  }
  yield();
}

// --- form properties --------------------------------------------------------

void FrmShowPing::setBackColor(core::OleColor color) {
  backColor_ = color;
  setPalette(paletteWithBack(palette(), color));
  sparkline_->setBackColor(color);
}

void FrmShowPing::setGraphStrip(bool on) {
  if (on == graphStrip_) return;
  const int rowsHeight = height() - stripHeight();
  graphStrip_ = on;
  sparkline_->setVisible(on);
  resize(width(), rowsHeight + stripHeight());
  if (size() != handledSize_) Form_Resize();
  // The strip's pixels take part in a colour key like the caption's.
  layered_.contentChanged();
}

void FrmShowPing::setRowCount(int rows) {
  rows = std::max(rows, 1);
  if (rows == rows_->count()) return;
  const int caption = captionHeight();
  rows_->setCount(rows);
  resize(width(), caption * rows + stripHeight());
  if (size() != handledSize_) Form_Resize();
  layered_.contentChanged();
}

std::int32_t FrmShowPing::widthTwips() const { return core::twipsFromPixels(width()); }
std::int32_t FrmShowPing::heightTwips() const { return core::twipsFromPixels(height()); }
std::int32_t FrmShowPing::leftTwips() const { return core::twipsFromPixels(x()); }
std::int32_t FrmShowPing::topTwips() const { return core::twipsFromPixels(y()); }

void FrmShowPing::setWidthTwips(std::int32_t twips) {
  const int pixels = pixelsOfTwips(twips);
  if (pixels < 1) return;  // the host refuses a window without width
  resize(pixels, height());
  // A hidden window gets its resize event only when shown; the handler has
  // to run now, as every size change runs it.
  if (size() != handledSize_) Form_Resize();
}

void FrmShowPing::setHeightTwips(std::int32_t twips) {
  const int pixels = pixelsOfTwips(twips);
  if (pixels < 1) return;
  resize(width(), pixels * rows_->count() + stripHeight());
  if (size() != handledSize_) Form_Resize();
}

void FrmShowPing::MoveTwips(double left, double top) { move(pixelsOfTwips(left), pixelsOfTwips(top)); }

}  // namespace overlay
