// Libraries loaded for dialog templates, known to callers by a 32-bit handle
// (the instance handle a file dialog record carries). A freed or unknown
// handle resolves to nothing, so a stale handle can never reach freed code.
#pragma once

#include <cstdint>
#include <string>

namespace dialogs {

// 0 when the library cannot be loaded.
std::int32_t loadDialogLibrary(const std::string& name);
bool freeDialogLibrary(std::int32_t handle);
// The address of an exported symbol, or nullptr.
void* dialogLibrarySymbol(std::int32_t handle, const char* symbol);

}  // namespace dialogs
