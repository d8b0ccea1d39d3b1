// How the Qt programs reach the settings store: a value is read and written
// as text under the program's name. The probe side reads through a
// SettingSource over the read function (StoreSettingSource).
#pragma once

#include <QString>

#include <functional>

namespace settings {

// WriteSetting(application, value name, text) of the settings store.
using WriteSettingFn = std::function<void(const QString& appName, const QString& valueName, const QString& text)>;
// ReadSetting(application, value name): the stored text, empty when missing.
using ReadSettingFn = std::function<QString(const QString& appName, const QString& valueName)>;

inline const QString kAppName = QStringLiteral("Velmora");

}  // namespace settings
