// The control's side of the shared services: joining them, the enter/exit
// tracking with its 100 ms check, and the mouse, keyboard and drop events.
// Outside the hit area mouse events are handed to what lies beneath.
#include "controls/alphaimage/aicAlphaImage.h"

#include "controls/alphaimage/cCrossComm.h"
#include "core/Twips.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace controls {

namespace {
constexpr int kTrackingIntervalMs = 100;

short buttonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}
short buttonsOf(Qt::MouseButtons buttons) {
  short b = 0;
  if (buttons & Qt::LeftButton) b |= 1;
  if (buttons & Qt::RightButton) b |= 2;
  if (buttons & Qt::MiddleButton) b |= 4;
  return b;
}
// The key code the events carry: letters and digits are their upper-case
// character, the rest the classic virtual-key numbers.
short keyCodeOf(const QKeyEvent* event) {
  const int key = event->key();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) {
    return static_cast<short>(key);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<short>(112 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return static_cast<short>(key & 0x7FFF);
  }
}

// The drop action an effect answer stands for: the one proposed when the
// answer allows it, else the first allowed of copy, move and link. Both the
// effects and Qt's actions use 1 copy, 2 move, 4 link.
Qt::DropAction dropActionFor(int effect, Qt::DropActions possible, Qt::DropAction proposed) {
  const int allowed = effect & static_cast<int>(possible);
  if ((allowed & static_cast<int>(proposed)) != 0) return proposed;
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
    if ((allowed & static_cast<int>(action)) != 0) return action;
  }
  return Qt::IgnoreAction;
}

short shiftOf(Qt::KeyboardModifiers m) {
  short s = 0;
  if (m & Qt::ShiftModifier) s |= 1;
  if (m & Qt::ControlModifier) s |= 2;
  if (m & Qt::AltModifier) s |= 4;
  return s;
}
}  // namespace

void aicAlphaImage::AttachCrossComm() {
  if (!crossComm_) {
    if (QWidget* container = parentWidget()) {
      for (QObject* child : container->children()) {
        auto* other = qobject_cast<aicAlphaImage*>(child);
        if (other && other->crossComm_) {
          crossComm_ = other->crossComm_;
          break;
        }
      }
    }
    if (!crossComm_) {
      crossComm_ = std::make_shared<cCrossComm>();
      if (source_->isGDIplusEnabled()) crossComm_->ManageGDIToken(parentWidget() ? parentWidget() : this);
    }
  }
  const int token = crossComm_->imageToken();
  source_->setGdiToken(token);
  if (shadow_ && !cache_) shadow_->setGdiToken(token);
  if (isEnabled()) crossComm_->AddRef(this);
}

void aicAlphaImage::stopTracking() {
  trackTimer_.stop();
  tag_.clear();
}

void aicAlphaImage::ReleaseMouseCapture() {
  if (tag_ == QLatin1String("Timer")) stopTracking();
  emit MouseExit();
}

void aicAlphaImage::trackingTick() {
  trackTimer_.stop();
  if (!crossComm_ || crossComm_->CapturedControl() != this) {
    tag_.clear();
    return;
  }
  bool inside = false;
  QWidget* container = parentWidget();
  const QPoint cursor = QCursor::pos();
  QWidget* under = QApplication::widgetAt(cursor);
  if (container && under && (under == container || under->parentWidget() == container)) {
    const QPoint p = cursor - container->mapToGlobal(QPoint(0, 0)) - cursorOffset_;
    inside = inHitArea(p.x(), p.y());
  }
  if (inside) {
    trackTimer_.start(kTrackingIntervalMs);
  } else {
    // The write releases this control: tracking stops and MouseExit is raised.
    crossComm_->setCapturedControl(nullptr);
  }
}

void aicAlphaImage::readContainerScaleMode() {
  scaleMode_ = 9;
  if (QWidget* container = parentWidget()) {
    bool ok = false;
    const int mode = container->property("ScaleMode").toInt(&ok);
    if (ok) scaleMode_ = mode;
  }
}

QPointF aicAlphaImage::toContainerUnits(QPointF pixels) const {
  switch (scaleMode_) {
    case 3: return pixels;                          // pixels
    case 2: return pixels * 0.75;                   // points
    case 5: return pixels / 96.0;                   // inches
    case 6: return pixels * (25.4 / 96.0);          // millimetres
    case 7: return pixels * (2.54 / 96.0);          // centimetres
    default: return pixels * core::kTwipsPerPixel;  // twips, and the container's own units
  }
}

bool aicAlphaImage::forwardBeneath(QEvent* event, QPoint localPos) {
  QWidget* container = parentWidget();
  if (!container) return false;
  // Look past ourselves for the widget the point would reach without us.
  const bool wasTransparent = testAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  const QPoint inContainer = mapToParent(localPos);
  QWidget* beneath = container->childAt(inContainer);
  setAttribute(Qt::WA_TransparentForMouseEvents, wasTransparent);
  if (!beneath) beneath = container;
  if (beneath == this) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF target = beneath->mapFromGlobal(mouse->globalPosition());
  QMouseEvent copy(mouse->type(), target, target, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                   mouse->modifiers());
  QCoreApplication::sendEvent(beneath, &copy);
  return true;
}

void aicAlphaImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  int result = kHitOutside;
  HitTest(p.x(), p.y(), result);
  if (result != kHitHit) {
    forwardBeneath(event, p);
    return;
  }
  const QPointF units = toContainerUnits(event->position());
  emit MouseMove(buttonsOf(event->buttons()), shiftOf(event->modifiers()), static_cast<float>(units.x()),
                 static_cast<float>(units.y()));
}

void aicAlphaImage::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!inHitArea(p.x(), p.y())) {
    forwardBeneath(event, p);
    return;
  }
  const short button = buttonOf(event->button());
  buttonState_ = static_cast<std::uint8_t>(buttonState_ | (button & 0x0F));
  const QPointF units = toContainerUnits(event->position());
  emit MouseDown(button, shiftOf(event->modifiers()), static_cast<float>(units.x()), static_cast<float>(units.y()));
}

void aicAlphaImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!inHitArea(p.x(), p.y())) {
    forwardBeneath(event, p);
    return;
  }
  const short button = buttonOf(event->button());
  if ((buttonState_ & button) != 0) buttonState_ = static_cast<std::uint8_t>((buttonState_ & 0x0F) | (button << 4));
  const QPointF units = toContainerUnits(event->position());
  emit MouseUp(button, shiftOf(event->modifiers()), static_cast<float>(units.x()), static_cast<float>(units.y()));
  // A double click is MouseDown, MouseUp, Click, DblClick, MouseUp: its
  // second release raises no Click of its own.
  const bool endsDoubleClick = doubleClickPending_;
  doubleClickPending_ = false;
  if (rect().contains(p) && !endsDoubleClick) emit Click(static_cast<short>(buttonState_ >> 4));
}

void aicAlphaImage::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!inHitArea(p.x(), p.y())) {
    forwardBeneath(event, p);
    return;
  }
  // The press half of the double click counts as a press.
  mousePressEvent(event);
  doubleClickPending_ = true;
  emit DblClick(static_cast<short>(buttonState_ >> 4));
}

void aicAlphaImage::keyPressEvent(QKeyEvent* event) {
  short keyCode = keyCodeOf(event);
  emit KeyDown(keyCode, shiftOf(event->modifiers()));
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).unicode() < 256) {
    short ascii = static_cast<short>(text.at(0).unicode());
    emit KeyPress(ascii);
  }
}

void aicAlphaImage::keyReleaseEvent(QKeyEvent* event) {
  short keyCode = keyCodeOf(event);
  emit KeyUp(keyCode, shiftOf(event->modifiers()));
}

// Drop modes: 0 none (drags pass by), 1 manual (the container decides
// through OLEDragOver and OLEDragDrop), 2 automatic (a picture or a file is
// taken in by the control itself and no drag event is raised).
void aicAlphaImage::dragEnterEvent(QDragEnterEvent* event) {
  if (oleDropMode_ == kDropManual) {
    reportDragOver(event, kDragEnter);
    // The control stays the drag's target whatever the handler answered, so
    // it keeps hearing of the drag (and can change its mind) until it leaves.
    event->accept();
    return;
  }
  if (oleDropMode_ == kDropAutomatic && automaticDropCanTake(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void aicAlphaImage::dragMoveEvent(QDragMoveEvent* event) {
  if (oleDropMode_ == kDropManual) {
    reportDragOver(event, kDragOver);
    return;
  }
  if (oleDropMode_ == kDropAutomatic && automaticDropCanTake(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void aicAlphaImage::dragLeaveEvent(QDragLeaveEvent* event) {
  if (oleDropMode_ == kDropManual) {
    // A leave carries no data or place of its own: the drag's data and the
    // last place it was reported at stand in.
    imaging::DropDataObject data{lastDragData_.data(), {}};
    int effect = 0;
    const QPointF units = toContainerUnits(lastDragPos_);
    emit OLEDragOver(data, effect, buttonsOf(QGuiApplication::mouseButtons()),
                     shiftOf(QGuiApplication::keyboardModifiers()), static_cast<float>(units.x()),
                     static_cast<float>(units.y()), kDragLeave);
  }
  lastDragData_.clear();
  event->accept();
}

void aicAlphaImage::reportDragOver(QDragMoveEvent* event, short state) {
  lastDragData_ = event->mimeData();
  lastDragPos_ = event->position();
  imaging::DropDataObject data{event->mimeData(), {}};
  // In: what the source allows; out: what a drop here would do (0: refused).
  int effect = static_cast<int>(event->possibleActions());
  const QPointF units = toContainerUnits(event->position());
  emit OLEDragOver(data, effect, buttonsOf(event->buttons()), shiftOf(event->modifiers()),
                   static_cast<float>(units.x()), static_cast<float>(units.y()), state);
  const Qt::DropAction action = dropActionFor(effect, event->possibleActions(), event->proposedAction());
  event->setDropAction(action);
  if (action == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->accept();
  }
}

void aicAlphaImage::dropEvent(QDropEvent* event) {
  lastDragData_.clear();
  if (oleDropMode_ == kDropAutomatic) {
    if (takeAutomaticDrop(event->mimeData())) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
    return;
  }
  if (oleDropMode_ != kDropManual) {
    event->ignore();
    return;
  }
  // The handler gets the data object itself, with its file list rebuilt in
  // full Unicode.
  imaging::DropDataObject data{event->mimeData(), {}};
  imaging::GetDroppedFileNames(&data);
  int effect = static_cast<int>(event->possibleActions());
  const QPointF units = toContainerUnits(event->position());
  emit OLEDragDrop(data, effect, buttonsOf(event->buttons()), shiftOf(event->modifiers()),
                   static_cast<float>(units.x()), static_cast<float>(units.y()));
  const Qt::DropAction action = dropActionFor(effect, event->possibleActions(), event->proposedAction());
  event->setDropAction(action);
  if (action == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->accept();
  }
}

bool aicAlphaImage::automaticDropCanTake(const QMimeData* data) {
  return data && (data->hasImage() || !platform::fileNamesOf(data).empty());
}

bool aicAlphaImage::takeAutomaticDrop(const QMimeData* data) {
  if (!data) return false;
  // A picture is preferred to a file list, as the image-source page does
  // with the clipboard.
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) return LoadImage_FromStdPicture(platform::StdPicture::fromImage(image));
  }
  const std::vector<std::string> files = platform::fileNamesOf(data);
  return !files.empty() && LoadImage_FromFile(files.front());
}

void aicAlphaImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (userMode_ && crossComm_ && isEnabled()) crossComm_->AddRef(this);
  if (scaledCx_ == 0) RefreshLayout();
}

void aicAlphaImage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopFade();
  stopTracking();
  if (userMode_ && crossComm_ && isEnabled()) crossComm_->RemoveRef(this);
}

void aicAlphaImage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
}

}  // namespace controls
