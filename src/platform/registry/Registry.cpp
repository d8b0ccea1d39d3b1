/*
 * Implements the registry calls over the registry file by giving out handles that name a root plus
 * a path, kept in one process-wide table. Read calls load a snapshot with loadRegistry and look
 * the key up by path each time. Changes pass a lambda to modifyRegistry that edits the tree and
 * sets changed; nothing is written when it reports no change or returns an error. Because handles
 * hold only paths, a key another process removed is noticed at the next call and reported through
 * missingKeyStatus. Access rights recorded at open time are checked by each call, not by the file.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryFile.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::registry {
namespace {

// What a handle stands for: the root, the names below it, and the rights it was opened with.
struct OpenKey {
  HKEY root = 0;
  std::vector<std::string> path;  // in the case the names are stored with
  REGSAM access = 0;
};

// Open handles of this process. Values start well away from 0 and from the
// predefined roots and grow in steps of 4, like real handles.
class HandleTable {
 public:
  // Handles are issued 0x1004, 0x1008 and so on; once the counter reaches 0x80000000 or wraps
  // below kFirst, it starts again from kFirst.
  HKEY add(OpenKey key) {
    std::lock_guard guard(mutex_);
    next_ += 4;
    if (next_ >= 0x80000000u || next_ < kFirst) next_ = kFirst;
    table_[next_] = std::move(key);
    return next_;
  }
  std::optional<OpenKey> find(HKEY handle) {
    // Roots are never stored in the table; they resolve to an empty path with full access without
    // taking the lock.
    if (isRootKey(handle)) return OpenKey{handle, {}, KEY_ALL_ACCESS};
    std::lock_guard guard(mutex_);
    auto it = table_.find(handle);
    if (it == table_.end()) return std::nullopt;
    // Returns a copy, so the caller keeps using it after the lock is released.
    return it->second;
  }
  bool remove(HKEY handle) {
    std::lock_guard guard(mutex_);
    return table_.erase(handle) == 1;
  }

 private:
  static constexpr HKEY kFirst = 0x1000;
  std::mutex mutex_;
  std::unordered_map<HKEY, OpenKey> table_;
  HKEY next_ = kFirst;
};

// A function-local static, built once on first use, thread-safely by the language's rules.
HandleTable& handles() {
  static HandleTable table;
  return table;
}

// NUL and line breaks cannot be written into the file's line-based layout.
bool isStorableName(std::string_view name) {
  // The explicit length 3 is needed: built from the literal alone, the view would end at the
  // embedded NUL and check nothing.
  return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

bool isStorablePath(std::string_view path) { return isStorableName(path); }

bool isStorableValueName(std::string_view name) { return isStorableName(name) && isAllowedValueName(name); }

// The error an operation on a key that is no longer there gives: the roots
// always exist, any other opened key was deleted behind our back.
LONG missingKeyStatus(const OpenKey& key) {
  // For example, a handle to HKEY_CURRENT_USER\A whose A was deleted gives ERROR_KEY_DELETED.
  return key.path.empty() ? ERROR_INVALID_HANDLE : ERROR_KEY_DELETED;
}

std::vector<std::string> joinPath(const OpenKey& base, std::string_view subKey) {
  std::vector<std::string> path = base.path;
  // The base's names are copied first, so subKey is always taken as relative to the handle's key.
  for (auto& name : splitKeyPath(subKey)) path.push_back(std::move(name));
  return path;
}

// The names as stored, for a path that exists in the tree.
std::vector<std::string> storedCase(const RegistryTree& tree, HKEY root, const std::vector<std::string>& path) {
  // Precondition: every name in path exists, since findSubkey's result is dereferenced unchecked;
  // callers use this only after find succeeded or after ensureSubkey.
  std::vector<std::string> stored;
  const KeyNode* node = tree.root(root);
  for (const auto& name : path) {
    node = node->findSubkey(name);
    stored.push_back(node->name);
  }
  return stored;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, std::string_view subKey, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  const auto base = handles().find(key);
  if (!base) return ERROR_INVALID_HANDLE;
  const std::vector<std::string> path = joinPath(*base, subKey);
  const RegistrySnapshot snapshot = loadRegistry();
  if (snapshot.status != ERROR_SUCCESS) return snapshot.status;
  if (!snapshot.parsed->tree.find(base->root, path)) {
    // Tells the cases apart: if the base key still exists only the subkey is absent; otherwise the
    // handle's own key is gone.
    return snapshot.parsed->tree.find(base->root, base->path) ? ERROR_FILE_NOT_FOUND : missingKeyStatus(*base);
  }
  *result = handles().add(OpenKey{base->root, storedCase(snapshot.parsed->tree, base->root, path), access});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, std::string_view subKey, DWORD, std::string_view, DWORD, REGSAM access, const void*,
                     HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  const auto base = handles().find(key);
  if (!base) return ERROR_INVALID_HANDLE;
  // Checked on the raw text, so a NUL or line break is refused before the path is split.
  if (!isStorablePath(subKey)) return ERROR_INVALID_PARAMETER;
  const std::vector<std::string> path = joinPath(*base, subKey);
  if (!isAllowedKeyPath(path)) return ERROR_INVALID_PARAMETER;

  std::vector<std::string> stored;
  bool createdAny = false;
  const LONG status = modifyRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
    KeyNode* node = tree.find(base->root, base->path);
    if (!node) return missingKeyStatus(*base);
    for (std::size_t i = base->path.size(); i < path.size(); ++i) {
      // Only a missing level needs KEY_CREATE_SUB_KEY on the base; with base SOFTWARE and subKey
      // "A\B" where A exists, the right is needed just for B. A refusal partway returns an error,
      // so modifyRegistry writes none of the levels already added.
      if (!node->findSubkey(path[i]) && !(base->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      bool created = false;
      node = &node->ensureSubkey(path[i], &created);
      createdAny = createdAny || created;
    }
    // When every level already existed, changed stays false and the file is not rewritten.
    changed = createdAny;
    // Taken inside the lambda because the edited tree is gone once modifyRegistry returns.
    stored = storedCase(tree, base->root, path);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = handles().add(OpenKey{base->root, std::move(stored), access});
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, std::string_view valueName, DWORD*, DWORD* type, std::uint8_t* data,
                      DWORD* dataSize) {
  const auto open = handles().find(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // A buffer without its size cannot be checked against the value's length.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  const RegistrySnapshot snapshot = loadRegistry();
  if (snapshot.status != ERROR_SUCCESS) return snapshot.status;
  const KeyNode* node = snapshot.parsed->tree.find(open->root, open->path);
  if (!node) return missingKeyStatus(*open);
  const RegistryValue* value = node->findValue(valueName);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  const auto size = static_cast<DWORD>(value->data.size());
  if (data) {
    // With a 10-byte value and *dataSize of 4, this sets *dataSize to 10 and copies nothing.
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    // Skipped for an empty value, whose data() may be null, which memcpy does not accept even with
    // a zero length.
    if (size) std::memcpy(data, value->data.data(), size);
  }
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, std::string_view valueName, DWORD, DWORD type, const std::uint8_t* data,
                    DWORD dataSize) {
  const auto open = handles().find(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // A null data with dataSize 0 is allowed and stores an empty value.
  if (!isStorableValueName(valueName) || (!data && dataSize)) return ERROR_INVALID_PARAMETER;
  std::vector<std::uint8_t> bytes(data, data + dataSize);
  // Normalized before storing so a later query returns the same bytes the file will give back.
  if (type == REG_EXPAND_SZ) bytes = normalizeExpandableText(bytes);
  return modifyRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
    KeyNode* node = tree.find(open->root, open->path);
    if (!node) return missingKeyStatus(*open);
    // The file is rewritten only when setValue reports a change.
    changed = node->setValue(valueName, type, std::move(bytes));
    return ERROR_SUCCESS;
  });
}

LONG RegSetValuesA(HKEY key, std::string_view subKey, const std::vector<RegistryValue>& values) {
  const auto base = handles().find(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!isStorablePath(subKey)) return ERROR_INVALID_PARAMETER;
  const std::vector<std::string> path = joinPath(*base, subKey);
  if (!isAllowedKeyPath(path)) return ERROR_INVALID_PARAMETER;
  // KEY_SET_VALUE on the base is required only when the values go on the base key itself; for a
  // subkey, the base's rights matter only for creating missing levels.
  if (path.size() == base->path.size() && !(base->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // All names are checked before any edit, so one bad name refuses the whole batch.
  std::vector<RegistryValue> normalized = values;
  for (auto& value : normalized) {
    if (!isStorableValueName(value.name)) return ERROR_INVALID_PARAMETER;
    if (value.type == REG_EXPAND_SZ) value.data = normalizeExpandableText(value.data);
  }
  return modifyRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
    KeyNode* node = tree.find(base->root, base->path);
    if (!node) return missingKeyStatus(*base);
    for (std::size_t i = base->path.size(); i < path.size(); ++i) {
      if (!node->findSubkey(path[i]) && !(base->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      bool created = false;
      node = &node->ensureSubkey(path[i], &created);
      changed = changed || created;
    }
    // setValue is called before the || so an earlier change cannot short-circuit it away.
    for (auto& value : normalized) changed = node->setValue(value.name, value.type, std::move(value.data)) || changed;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, std::string_view valueName) {
  const auto open = handles().find(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return modifyRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
    KeyNode* node = tree.find(open->root, open->path);
    if (!node) return missingKeyStatus(*open);
    changed = node->removeValue(valueName);
    // Removing a value that is not there leaves changed false, so nothing is written.
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

namespace {

LONG deleteKey(HKEY key, std::string_view subKey, bool withSubkeys) {
  const auto base = handles().find(key);
  if (!base) return ERROR_INVALID_HANDLE;
  const std::vector<std::string> path = joinPath(*base, subKey);
  // A predefined root cannot be deleted; refusing with "access denied" would
  // invite a caller that reads that as "has subkeys" to empty the whole root.
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  return modifyRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
    // The handle's own key must still exist before the target is looked at, as with the other
    // calls.
    if (!tree.find(base->root, base->path)) return missingKeyStatus(*base);
    // path is non-empty here, so dropping its last name is valid.
    const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    KeyNode* parent = tree.find(base->root, parentPath);
    const KeyNode* target = parent ? parent->findSubkey(path.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    // Only RegDeleteKeyA stops here; RegDeleteTreeA removes the key with its subtree.
    if (!withSubkeys && target->hasSubkeys()) return ERROR_ACCESS_DENIED;
    changed = parent->removeSubkey(path.back());
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, std::string_view subKey) { return deleteKey(key, subKey, false); }

LONG RegDeleteTreeA(HKEY key, std::string_view subKey) { return deleteKey(key, subKey, true); }

LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD nameSize) {
  const auto open = handles().find(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  const RegistrySnapshot snapshot = loadRegistry();
  if (snapshot.status != ERROR_SUCCESS) return snapshot.status;
  const KeyNode* node = snapshot.parsed->tree.find(open->root, open->path);
  if (!node) return missingKeyStatus(*open);
  // Checked before the buffer, so the end of enumeration is reported even without one.
  if (index >= node->subkeyCount()) return ERROR_NO_MORE_ITEMS;
  if (!name) return ERROR_INVALID_PARAMETER;
  const std::string& found = node->subkeyAt(index).name;
  // nameSize counts the NUL: a subkey "Foo" needs 4.
  if (nameSize < found.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, found.c_str(), found.size() + 1);
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type, std::uint8_t* data,
                   DWORD* dataSize) {
  const auto open = handles().find(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  const RegistrySnapshot snapshot = loadRegistry();
  if (snapshot.status != ERROR_SUCCESS) return snapshot.status;
  const KeyNode* node = snapshot.parsed->tree.find(open->root, open->path);
  if (!node) return missingKeyStatus(*open);
  if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& value = node->values[index];
  // Same rule as RegEnumKeyA, but on success the length without the NUL is written back.
  if (*nameSize < value.name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameSize = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  const auto size = static_cast<DWORD>(value.data.size());
  if (data) {
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, value.data.data(), size);
  }
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // Roots are never in the table, so closing one always succeeds.
  if (isRootKey(key)) return ERROR_SUCCESS;
  // A second close of the same handle finds nothing and gives ERROR_INVALID_HANDLE.
  return handles().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform::registry
