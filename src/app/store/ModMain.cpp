/*
 * Each call passes "SOFTWARE" as the first key part and "Kestrune" and the section as the other
 * two, so reads and writes reach the same key through JoinKeyPath.
 */
#include "app/store/ModMain.h"

#include "app/store/Reg.h"

namespace app::ModMain {

std::string ReadSetting(const std::string& section, const std::string& valueName) {
  // The key is opened without write access, and the empty default makes a missing or blank value
  // come back as "".
  return variantText(
      reg::GetKeyValue("Kestrune", section, valueName, "", platform::registry::HKEY_CURRENT_USER, "SOFTWARE", false));
}

bool WriteSetting(const std::string& section, const std::string& valueName, const std::string& data) {
  return reg::SetKeyValue("Kestrune", section, valueName, Variant(data), platform::registry::HKEY_CURRENT_USER,
                          "SOFTWARE", platform::registry::REG_SZ);
}

platform::registry::LONG WriteSettings(const std::string& section,
                                       const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::pair<std::string, Variant>> texts;
  texts.reserve(values.size());
  // Each text is wrapped as a Variant so the registry helper can turn it into REG_SZ bytes before
  // the single batched store.
  for (const auto& [name, data] : values) texts.emplace_back(name, Variant(data));
  return reg::SetKeyValues("Kestrune", section, texts, platform::registry::HKEY_CURRENT_USER, "SOFTWARE",
                           platform::registry::REG_SZ);
}

}  // namespace app::ModMain
