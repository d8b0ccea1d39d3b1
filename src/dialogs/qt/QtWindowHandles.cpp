/*
 * Hands out 32-bit handles for widgets, resolves them back (falling back to native window ids),
 * and keeps one result per handle; each lookup by widget sweeps out destroyed ones.
 */
#include "dialogs/qt/QtWindowHandles.h"

namespace dialogs {

std::int32_t QtWindowHandles::handleOf(QWidget* widget) {
  if (!widget) return 0;
  for (auto it = widgets_.begin(); it != widgets_.end();) {
    // A destroyed widget's entry goes together with its stored result, so messageResult reads 0
    // for that handle afterwards.
    if (it->second.isNull()) {
      results_.erase(it->first);
      it = widgets_.erase(it);
    } else if (it->second == widget) {
      return it->first;
    } else {
      ++it;
    }
  }
  const std::int32_t handle = next_++;
  widgets_.emplace(handle, widget);
  return handle;
}

QWidget* QtWindowHandles::widget(std::int32_t handle) const {
  if (handle == 0) return nullptr;
  const auto it = widgets_.find(handle);
  if (it != widgets_.end()) return it->second.data();
  if (handle < 0) return nullptr;
  return QWidget::find(static_cast<WId>(handle));
}

std::int32_t QtWindowHandles::messageResult(std::int32_t handle) const {
  const auto it = results_.find(handle);
  return it == results_.end() ? 0 : it->second;
}

}  // namespace dialogs
