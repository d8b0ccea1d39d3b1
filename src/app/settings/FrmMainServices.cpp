/*
 * Builds the services the settings window uses in the running program. Each setting call converts
 * Qt strings to standard strings and goes to ModMain's store. The batched write turns the store's
 * status into an empty string on success or into its status text otherwise. The start-up pair adds
 * or removes the entry under HKEY_CURRENT_USER.
 */
#include "app/settings/FrmMainServices.h"

#include "app/store/ModMain.h"
#include "app/store/Reg.h"

namespace app {

FrmMainServices systemServices() {
  FrmMainServices services;
  services.readSetting = [](const QString& section, const QString& name) {
    return QString::fromStdString(ModMain::ReadSetting(section.toStdString(), name.toStdString()));
  };
  services.writeSetting = [](const QString& section, const QString& name, const QString& data) {
    ModMain::WriteSetting(section.toStdString(), name.toStdString(), data.toStdString());
  };
  services.writeSettings = [](const QString& section, const SettingValues& values) {
    std::vector<std::pair<std::string, std::string>> texts;
    texts.reserve(values.size());
    for (const auto& [name, data] : values) texts.emplace_back(name.toStdString(), data.toStdString());
    const auto status = ModMain::WriteSettings(section.toStdString(), texts);
    return status == platform::registry::ERROR_SUCCESS
               ? QString()
               : QString::fromStdString(platform::registry::statusText(status));
  };
  // The empty argument text makes the start-up entry run the program path alone.
  services.addToStartup = [] { reg::AddToStartup("", platform::registry::HKEY_CURRENT_USER); };
  services.removeFromStartup = [] { reg::RemoveFromStartup(platform::registry::HKEY_CURRENT_USER); };
  return services;
}

}  // namespace app
