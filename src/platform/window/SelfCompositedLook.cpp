#include "platform/window/SelfCompositedLook.h"

#include <QPainter>
#include <QWidget>

namespace platform {

void SelfCompositedLook::setLook(const std::optional<QRegion>& shape, std::uint8_t opacity) {
  if (shape == shape_ && opacity == opacity_) return;
  shape_ = shape;
  opacity_ = opacity;
  update();
}

void SelfCompositedLook::draw(QPainter* painter) {
  QPoint offset;
  const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  painter->save();
  // The window's buffer starts transparent; what is not drawn here stays so.
  if (shape_) painter->setClipRegion(*shape_);
  painter->setOpacity(opacity_ / 255.0);
  painter->drawPixmap(offset, picture);
  painter->restore();
}

SelfCompositedLook* drawLookInWindow(QWidget* window) {
  window->setAttribute(Qt::WA_TranslucentBackground);
  auto* look = new SelfCompositedLook;
  window->setGraphicsEffect(look);  // the window owns it
  return look;
}

}  // namespace platform
