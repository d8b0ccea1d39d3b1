/*
 * Reads one value from the settings store under the program's name and passes its text back as a
 * std::string.
 */
#include "settings/qt/StoreSettingSource.h"

namespace settings {

std::string StoreSettingSource::text(std::string_view valueName) const {
  if (!readSetting_) return {};
  // The length is passed, since a string_view need not end with a null character.
  const QString name = QString::fromUtf8(valueName.data(), static_cast<qsizetype>(valueName.size()));
  return readSetting_(kAppName, name).toStdString();
}

}  // namespace settings
