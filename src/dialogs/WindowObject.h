// An object a dialog can be centred over: it may have a window handle, and an
// object without one counts as no window.
#pragma once

#include <cstdint>
#include <optional>

namespace dialogs {

class WindowObject {
 public:
  virtual ~WindowObject() = default;
  virtual std::optional<std::int32_t> hwnd() const = 0;
};

}  // namespace dialogs
