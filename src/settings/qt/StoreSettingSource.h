// The settings store's values under the program's name as a SettingSource;
// no read function reads every value as missing.
#pragma once

#include "settings/SettingSource.h"
#include "settings/qt/StoreFunctions.h"

namespace settings {

class StoreSettingSource final : public SettingSource {
 public:
  explicit StoreSettingSource(ReadSettingFn readSetting) : readSetting_(std::move(readSetting)) {}

  std::string text(std::string_view valueName) const override;

 private:
  ReadSettingFn readSetting_;
};

}  // namespace settings
