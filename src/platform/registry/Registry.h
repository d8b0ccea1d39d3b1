// The registry calls the program was designed around, over the registry file
// (RegistryFile.h). They keep the original calls' arguments, handle rules and
// status numbers, so code above them reads and behaves as designed. Text is
// UTF-8 on both sides (the "A" calls have no code page to convert to here).
//
// Handles: the predefined roots are always open; other handles name a key by
// its path and stay valid until RegCloseKey. Every call sees the file as it is
// now, so a key deleted by another process gives ERROR_KEY_DELETED.
#pragma once

#include "platform/registry/RegistryTree.h"
#include "platform/registry/RegistryTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::registry {

LONG RegOpenKeyExA(HKEY key, std::string_view subKey, DWORD options, REGSAM access, HKEY* result);

// Opens the key, creating missing levels. className, options and security
// are accepted for the caller's sake; keys are always kept in the file.
LONG RegCreateKeyExA(HKEY key, std::string_view subKey, DWORD reserved, std::string_view className, DWORD options,
                     REGSAM access, const void* securityAttributes, HKEY* result, DWORD* disposition);

// With data == nullptr: reports type and size only. Otherwise *dataSize is the
// buffer's size; ERROR_MORE_DATA (with the needed size) when it is too small.
LONG RegQueryValueExA(HKEY key, std::string_view valueName, DWORD* reserved, DWORD* type, std::uint8_t* data,
                      DWORD* dataSize);

LONG RegSetValueExA(HKEY key, std::string_view valueName, DWORD reserved, DWORD type, const std::uint8_t* data,
                    DWORD dataSize);

// Not one of the original calls: creates subKey below key as needed (as
// RegCreateKeyExA) and sets every value there in the given order (as
// RegSetValueExA), all in one replacement of the file, so either all of
// them are stored or none. Saves a form's many values with one durable write
// instead of one per value.
LONG RegSetValuesA(HKEY key, std::string_view subKey, const std::vector<RegistryValue>& values);

LONG RegDeleteValueA(HKEY key, std::string_view valueName);

// ERROR_ACCESS_DENIED while the key still has subkeys, as the original does.
LONG RegDeleteKeyA(HKEY key, std::string_view subKey);

// Deletes the key with everything below it in one replacement of the file.
LONG RegDeleteTreeA(HKEY key, std::string_view subKey);

// nameSize counts the terminating NUL.
LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD nameSize);

// *nameSize: buffer size in, name length (without NUL) out.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   std::uint8_t* data, DWORD* dataSize);

LONG RegCloseKey(HKEY key);

}  // namespace platform::registry
