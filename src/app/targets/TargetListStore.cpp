/*
 * Reads and writes the further targets' list through the settings store functions, under the
 * section formed from the program's name and the list's key, adapting the store's reader to the
 * name-to-text reader the list code takes.
 */
#include "app/targets/TargetListStore.h"

namespace app {

QString targetListSection() {
  return settings::kAppName + QLatin1Char('\\') + QString::fromUtf8(settings::kTargetListKey.data(),
                                                                    static_cast<int>(settings::kTargetListKey.size()));
}

namespace {

settings::ReadListValue listReader(const settings::ReadSettingFn& readSetting) {
  // Without a store reader the result is an empty function.
  if (!readSetting) return {};
  const QString section = targetListSection();
  // The section and the reader are captured by value, so the returned reader keeps working after
  // this call.
  return [readSetting, section](const std::string& name) {
    return readSetting(section, QString::fromStdString(name)).toStdString();
  };
}

}  // namespace

std::vector<settings::FurtherTarget> readTargetList(const settings::ReadSettingFn& readSetting) {
  return settings::readTargetList(listReader(readSetting));
}

QString writeTargetList(const settings::ReadSettingFn& readSetting, const WriteSettingsFn& writeSettings,
                        const std::vector<settings::FurtherTarget>& list) {
  if (!writeSettings) return QStringLiteral("no store to write to");
  SettingValues values;
  for (const auto& [name, text] :
       settings::targetListValues(list, settings::storedTargetPlaces(listReader(readSetting))))
    values.emplace_back(QString::fromStdString(name), QString::fromStdString(text));
  // A list that yields no values writes nothing and reports success as "".
  if (values.empty()) return {};
  return writeSettings(targetListSection(), values);
}

}  // namespace app
