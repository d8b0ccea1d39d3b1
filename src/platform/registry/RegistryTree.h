// The registry held in memory: one tree of keys per predefined root. Names
// compare without regard to (ASCII) case and keep the case they were created
// with; values keep the order in which they were first written.
//
// Subkeys are kept sorted by their upper-cased name, so lookups are binary
// searches and enumeration by index is direct. Nothing here recurses over the
// tree (destruction, comparison), so no file can exhaust the stack.
#pragma once

#include "platform/registry/RegistryTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// Limits a key path and its names must keep. They are the original
// registry's own (key paths at most 512 levels, key names at most 255
// characters, value names at most 16,383), so every key written there fits
// here, while a hostile file cannot make one path cost unbounded memory and
// time. Lengths count characters (UTF-8 sequences); a name may also take at
// most four bytes per allowed character, so stray continuation bytes, which
// count as no character, cannot make a name unbounded either.
inline constexpr std::size_t kMaxKeyDepth = 512;  // names below the root
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;

// Characters in UTF-8 text (bytes that do not continue a sequence).
std::size_t characterCount(std::string_view text);
bool isAllowedKeyName(std::string_view name);
bool isAllowedValueName(std::string_view name);

struct RegistryValue {
  std::string name;  // "" is the key's default value
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> data;

  bool operator==(const RegistryValue&) const = default;
};

class KeyNode {
 public:
  KeyNode() = default;
  explicit KeyNode(std::string keyName);
  KeyNode(KeyNode&&) noexcept = default;
  KeyNode& operator=(KeyNode&&) noexcept;
  KeyNode(const KeyNode&) = delete;
  KeyNode& operator=(const KeyNode&) = delete;
  ~KeyNode();

  std::string name;
  std::vector<RegistryValue> values;

  // In enumeration order (by upper-cased name).
  std::size_t subkeyCount() const { return subkeys_.size(); }
  bool hasSubkeys() const { return !subkeys_.empty(); }
  KeyNode& subkeyAt(std::size_t index) { return *subkeys_[index]; }
  const KeyNode& subkeyAt(std::size_t index) const { return *subkeys_[index]; }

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

  // Same names, values and subkeys all the way down (compared without
  // recursion).
  bool operator==(const KeyNode& other) const;

 private:
  // Index of the first subkey whose folded name is not less than folded.
  std::size_t lowerBound(std::string_view folded) const;
  // Moves every descendant out and frees them one level at a time.
  void releaseSubkeys();

  std::string folded_;  // upper-cased name: the sort and lookup key
  std::vector<std::unique_ptr<KeyNode>> subkeys_;
};

// A key path split into its names; empty names (from doubled or outer
// backslashes) are dropped.
std::vector<std::string> splitKeyPath(std::string_view path);

// Whether a path of names below a root keeps the depth and name limits.
bool isAllowedKeyPath(const std::vector<std::string>& names);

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

  bool operator==(const RegistryTree& other) const;

 private:
  std::array<KeyNode, 5> roots_;
};

}  // namespace platform::registry
