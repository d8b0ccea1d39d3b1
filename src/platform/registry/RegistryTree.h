// The registry held in memory: one tree of keys per predefined root. Names
// compare without regard to (ASCII) case and keep the case they were created
// with; values keep the order in which they were first written.
#pragma once

#include "platform/registry/RegistryTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct RegistryValue {
  std::string name;  // "" is the key's default value
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> data;

  bool operator==(const RegistryValue&) const = default;
};

struct KeyNode {
  std::string name;
  std::vector<RegistryValue> values;
  std::vector<KeyNode> subkeys;  // kept sorted by upper-cased name, as enumeration reports them

  KeyNode* findSubkey(std::string_view subkeyName);
  const KeyNode* findSubkey(std::string_view subkeyName) const;
  // Returns the subkey, creating it (in sorted place) when missing.
  KeyNode& ensureSubkey(std::string_view subkeyName, bool* created = nullptr);
  bool removeSubkey(std::string_view subkeyName);

  RegistryValue* findValue(std::string_view valueName);
  const RegistryValue* findValue(std::string_view valueName) const;
  // Sets a value; an existing one keeps its name's case and its place.
  // Returns false when the value was already exactly this.
  bool setValue(std::string_view valueName, DWORD type, std::vector<std::uint8_t> data);
  bool removeValue(std::string_view valueName);

  bool operator==(const KeyNode&) const = default;
};

// A key path split into its names; empty names (from doubled or outer
// backslashes) are dropped.
std::vector<std::string> splitKeyPath(std::string_view path);

class RegistryTree {
 public:
  RegistryTree();

  // nullptr for a handle that is not a predefined root.
  KeyNode* root(HKEY rootHandle);
  const KeyNode* root(HKEY rootHandle) const;

  KeyNode* find(HKEY rootHandle, const std::vector<std::string>& path);
  const KeyNode* find(HKEY rootHandle, const std::vector<std::string>& path) const;

  // The predefined roots in the order a file lists them.
  static const std::array<HKEY, 5>& rootHandles();

  bool operator==(const RegistryTree&) const = default;

 private:
  std::array<KeyNode, 5> roots_;
};

}  // namespace platform::registry
