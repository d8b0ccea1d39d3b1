// Stored values held as plain texts by name, for a configuration read from a
// file and for tests.
#pragma once

#include "settings/SettingSource.h"

#include <map>
#include <string>

namespace settings {

class TextSettingSource final : public SettingSource {
 public:
  TextSettingSource() = default;
  explicit TextSettingSource(std::map<std::string, std::string, std::less<>> texts) : texts_(std::move(texts)) {}

  void set(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }

  std::string text(std::string_view valueName) const override {
    const auto it = texts_.find(valueName);
    return it == texts_.end() ? std::string() : it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace settings
