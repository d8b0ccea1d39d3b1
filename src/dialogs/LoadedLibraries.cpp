/*
 * Keeps one program-wide table from small integer handles to libraries opened with dlopen, so
 * callers hold a 32-bit number instead of a pointer. Freeing or looking up a handle that is not in
 * the table does nothing.
 */
#include "dialogs/LoadedLibraries.h"

#include <dlfcn.h>

#include <map>

namespace dialogs {
namespace {

struct LibraryTable {
  std::map<std::int32_t, void*> loaded;
  std::int32_t lastHandle = 0;
  ~LibraryTable() {
    for (auto& [handle, library] : loaded) dlclose(library);
  }
};

LibraryTable& table() {
  static LibraryTable libraries;
  return libraries;
}

}  // namespace

std::int32_t loadDialogLibrary(const std::string& name) {
  if (name.empty()) return 0;
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  auto& t = table();
  // Handles count up from 1, so 0 is left free to mean failure, and a freed handle's number is not
  // handed out again by later loads.
  const std::int32_t handle = ++t.lastHandle;
  t.loaded.emplace(handle, library);
  return handle;
}

bool freeDialogLibrary(std::int32_t handle) {
  auto& t = table();
  const auto it = t.loaded.find(handle);
  if (it == t.loaded.end()) return false;
  dlclose(it->second);
  t.loaded.erase(it);
  return true;
}

void* dialogLibrarySymbol(std::int32_t handle, const char* symbol) {
  auto& t = table();
  const auto it = t.loaded.find(handle);
  if (it == t.loaded.end()) return nullptr;
  return dlsym(it->second, symbol);
}

}  // namespace dialogs
