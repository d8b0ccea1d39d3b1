#include "app/store/ModMain.h"

#include "app/store/Reg.h"

namespace app::ModMain {

std::string ReadSetting(const std::string& section, const std::string& valueName) {
  return variantText(
      reg::GetKeyValue("Kestrune", section, valueName, "", platform::registry::HKEY_CURRENT_USER, "SOFTWARE", false));
}

bool WriteSetting(const std::string& section, const std::string& valueName, const std::string& data) {
  return reg::SetKeyValue("Kestrune", section, valueName, Variant(data), platform::registry::HKEY_CURRENT_USER,
                          "SOFTWARE", platform::registry::REG_SZ);
}

}  // namespace app::ModMain
