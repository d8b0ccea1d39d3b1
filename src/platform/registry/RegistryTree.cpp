#include "platform/registry/RegistryTree.h"

#include "core/Text.h"

#include <algorithm>

namespace platform::registry {
namespace {

bool lessNoCase(std::string_view a, std::string_view b) { return core::upperAscii(a) < core::upperAscii(b); }

template <typename Node>
auto* findIn(Node& node, std::string_view name) {
  auto it = std::find_if(node.subkeys.begin(), node.subkeys.end(),
                         [&](const KeyNode& k) { return core::equalsNoCase(k.name, name); });
  return it == node.subkeys.end() ? nullptr : &*it;
}

template <typename Node>
auto* findValueIn(Node& node, std::string_view name) {
  auto it = std::find_if(node.values.begin(), node.values.end(),
                         [&](const RegistryValue& v) { return core::equalsNoCase(v.name, name); });
  return it == node.values.end() ? nullptr : &*it;
}

}  // namespace

KeyNode* KeyNode::findSubkey(std::string_view subkeyName) { return findIn(*this, subkeyName); }
const KeyNode* KeyNode::findSubkey(std::string_view subkeyName) const { return findIn(*this, subkeyName); }

KeyNode& KeyNode::ensureSubkey(std::string_view subkeyName, bool* created) {
  if (created) *created = false;
  if (KeyNode* existing = findSubkey(subkeyName)) return *existing;
  auto at = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName,
                             [](const KeyNode& k, std::string_view n) { return lessNoCase(k.name, n); });
  KeyNode fresh;
  fresh.name = std::string(subkeyName);
  if (created) *created = true;
  return *subkeys.insert(at, std::move(fresh));
}

bool KeyNode::removeSubkey(std::string_view subkeyName) {
  auto it = std::find_if(subkeys.begin(), subkeys.end(),
                         [&](const KeyNode& k) { return core::equalsNoCase(k.name, subkeyName); });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

RegistryValue* KeyNode::findValue(std::string_view valueName) { return findValueIn(*this, valueName); }
const RegistryValue* KeyNode::findValue(std::string_view valueName) const { return findValueIn(*this, valueName); }

bool KeyNode::setValue(std::string_view valueName, DWORD type, std::vector<std::uint8_t> data) {
  if (RegistryValue* existing = findValue(valueName)) {
    if (existing->type == type && existing->data == data) return false;
    existing->type = type;
    existing->data = std::move(data);
    return true;
  }
  values.push_back(RegistryValue{std::string(valueName), type, std::move(data)});
  return true;
}

bool KeyNode::removeValue(std::string_view valueName) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const RegistryValue& v) { return core::equalsNoCase(v.name, valueName); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

std::vector<std::string> splitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

RegistryTree::RegistryTree() {
  for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i].name = rootKeyName(rootHandles()[i]);
}

const std::array<HKEY, 5>& RegistryTree::rootHandles() {
  static const std::array<HKEY, 5> handles{HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                           HKEY_USERS, HKEY_CURRENT_CONFIG};
  return handles;
}

KeyNode* RegistryTree::root(HKEY rootHandle) {
  const auto& handles = rootHandles();
  auto it = std::find(handles.begin(), handles.end(), rootHandle);
  return it == handles.end() ? nullptr : &roots_[static_cast<std::size_t>(it - handles.begin())];
}

const KeyNode* RegistryTree::root(HKEY rootHandle) const { return const_cast<RegistryTree*>(this)->root(rootHandle); }

KeyNode* RegistryTree::find(HKEY rootHandle, const std::vector<std::string>& path) {
  KeyNode* node = root(rootHandle);
  for (const auto& name : path) {
    if (!node) return nullptr;
    node = node->findSubkey(name);
  }
  return node;
}

const KeyNode* RegistryTree::find(HKEY rootHandle, const std::vector<std::string>& path) const {
  return const_cast<RegistryTree*>(this)->find(rootHandle, path);
}

}  // namespace platform::registry
