/*
 * Maps the five predefined root handles to and from their names through one table, and turns
 * status numbers into message text for the command-line tool.
 */
#include "platform/registry/RegistryTypes.h"

#include "core/Text.h"

#include <array>
#include <string_view>

namespace platform::registry {
namespace {

struct RootName {
  HKEY handle;
  std::string_view longName;
  std::string_view shortName;
};

// Each handle appears once with a long and a short name; rootKeyName returns the long one, while
// rootKeyFromName accepts either.
constexpr std::array<RootName, 5> kRoots{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
}};

}  // namespace

std::string rootKeyName(HKEY root) {
  for (const auto& r : kRoots)
    if (r.handle == root) return std::string(r.longName);
  return {};
}

HKEY rootKeyFromName(const std::string& name) {
  for (const auto& r : kRoots)
    if (core::equalsNoCase(name, r.longName) || core::equalsNoCase(name, r.shortName)) return r.handle;
  // 0 is not one of the five handles in the table, so callers can test the result for 0 to detect
  // an unknown name.
  return 0;
}

// Relies on rootKeyName returning an empty string only for handles outside the table.
bool isRootKey(HKEY key) { return !rootKeyName(key).empty(); }

std::string statusText(LONG status) {
  switch (status) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory.";
    case ERROR_WRITE_FAULT: return "The settings file could not be written.";
    case ERROR_READ_FAULT: return "The settings file could not be read.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_FILE_TOO_LARGE: return "The settings file would grow beyond its size limit.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_KEY_DELETED: return "The key has been deleted.";
    // An unlisted number still gets a message naming it; e.g. 1 gives "Error 1.".
    default: return "Error " + std::to_string(status) + ".";
  }
}

}  // namespace platform::registry
