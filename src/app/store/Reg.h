// The registry module: reading a value with a default, creating a key and
// writing a typed value, deleting a value or a whole key tree, listing
// subkeys, joining key paths, root-key names, and the program's start-up
// entry. Nothing here reports an error to the user or lets one escape.
//
// Key paths come in up to three parts (part 1, 2, 3) that JoinKeyPath glues
// together; the root travels separately as a handle.
#pragma once

#include "app/store/Variant.h"
#include "platform/registry/RegistryTypes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app::reg {

using platform::registry::DWORD;
using platform::registry::HKEY;
using platform::registry::LONG;

// Access masks the module asks for: reads open with KEY_READ, writes and
// deletes create or open with query, set, create-subkey, enumerate, notify
// and create-link.
inline constexpr DWORD ReadAccess = platform::registry::KEY_READ;
inline constexpr DWORD WriteAccess = 0x3F;

// The value, or defaultValue when it is missing, empty or only blanks.
Variant GetKeyValue(const std::string& keyPart2, const std::string& keyPart3, const std::string& valueName,
                    const std::string& defaultValue, HKEY root, const std::string& keyPart1, bool writeAccess);

// Creates the key as needed and writes the value. False when the data does
// not convert to the type or the store refused the key or the write.
bool SetKeyValue(const std::string& keyPart2, const std::string& keyPart3, const std::string& valueName,
                 const Variant& data, HKEY root, const std::string& keyPart1, DWORD valueType);

// Like SetKeyValue for several values of one type in one key, written in the
// given order with one replacement of the store: all are stored or none.
// Returns the store's status (ERROR_SUCCESS, or why it refused), or
// ERROR_INVALID_PARAMETER when a value does not convert to the type.
LONG SetKeyValues(const std::string& keyPart2, const std::string& keyPart3,
                  const std::vector<std::pair<std::string, Variant>>& values, HKEY root, const std::string& keyPart1,
                  DWORD valueType);

// Types 1 and 2 write the data's text with a terminating NUL, 4 and 5 the data
// as a 32-bit integer (both in the same byte order); other types write
// nothing and give 0. nullopt when the data does not convert to an integer.
std::optional<LONG> WriteValue(HKEY key, const std::string& valueName, DWORD valueType, const Variant& data);

// Reads a value of type 1 to 5 into value (binary as "0A FF"); -1 for other
// types. valueType is set only when the value exists.
LONG QueryValue(HKEY key, const std::string& valueName, Variant& value, DWORD& valueType);

// With a value name: deletes that value (creating the key if it is missing).
// Without: deletes the key and, when it has subkeys, all of them first.
// The last argument is not used.
bool DeleteKeyValue(const std::string& keyPart2, const std::string& keyPart3, const std::string& valueName,
                    HKEY root, const std::string& keyPart1, bool unused);

void EnumSubKeys(std::vector<std::string>& names, std::vector<bool>& hasSubKeys, const std::string& rootName,
                 const std::string& keyPath, bool wantFlags);

std::string JoinKeyPath(const std::string& part1, const std::string& part2, const std::string& part3);

// Only the five full root names, any letter case; 0 / "" otherwise.
HKEY RootKeyFromName(const std::string& rootName);
std::string RootKeyName(HKEY root);

// The start-up entry: value ProgramTitle in
// Software\Microsoft\Windows\CurrentVersion\Run, holding the running
// executable's path (and args after a blank). Under HKEY_CURRENT_USER the
// entry is mirrored to the desktop's autostart list. When the executable was
// replaced while running (an upgrade), the installed program's path is
// written; when it was removed, nothing is.
void AddToStartup(const std::string& args, HKEY root);
void RemoveFromStartup(HKEY root);

}  // namespace app::reg
