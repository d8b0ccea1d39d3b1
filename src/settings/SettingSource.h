// Where the probe side's stored values come from: the program's settings
// store, or a headless program's own configuration. Readers ask for one
// value at a time by its name in the store.
#pragma once

#include <string>
#include <string_view>

namespace settings {

class SettingSource {
 public:
  virtual ~SettingSource() = default;
  // The stored text of the value, empty when it is missing (a store cannot
  // tell a missing value from an empty one, so neither can a reader).
  virtual std::string text(std::string_view valueName) const = 0;
};

}  // namespace settings
