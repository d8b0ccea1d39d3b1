/*
 * Implements the in-memory key tree. Each KeyNode owns its subkeys through unique_ptr in a vector
 * sorted by upper-cased name, so findSubkey, ensureSubkey and removeSubkey share lowerBound's
 * binary search, while values sit in a plain vector searched linearly without regard to case.
 * Destruction, move assignment and equality walk the tree with explicit work lists instead of
 * recursion. RegistryTree holds one KeyNode per predefined root, in rootHandles order, and find
 * descends from a root along a name list such as splitKeyPath produces.
 */
#include "platform/registry/RegistryTree.h"

#include "core/Text.h"

#include <algorithm>
#include <utility>

namespace platform::registry {
namespace {

// Templated on Node so one body serves both the const and non-const findValue; the pointer takes
// the constness of node.values. Names are matched linearly with equalsNoCase, and the first match
// wins.
template <typename Node>
auto* findValueIn(Node& node, std::string_view name) {
  auto it = std::find_if(node.values.begin(), node.values.end(),
                         [&](const RegistryValue& v) { return core::equalsNoCase(v.name, name); });
  return it == node.values.end() ? nullptr : &*it;
}

}  // namespace

// Counts every byte that is not a continuation byte (10xxxxxx); e.g. "é" stored as C3 A9 counts 1,
// and a lone A9 counts 0.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool isAllowedKeyName(std::string_view name) {
  // The byte cap is checked first: with kMaxKeyNameLength 255, a name over 1020 bytes fails before
  // its characters are counted.
  return name.size() <= 4 * kMaxKeyNameLength && characterCount(name) <= kMaxKeyNameLength;
}

bool isAllowedValueName(std::string_view name) {
  return name.size() <= 4 * kMaxValueNameLength && characterCount(name) <= kMaxValueNameLength;
}

bool isAllowedKeyPath(const std::vector<std::string>& names) {
  // Depth counts names below the root only, so an empty path passes.
  if (names.size() > kMaxKeyDepth) return false;
  return std::all_of(names.begin(), names.end(), [](const std::string& n) { return isAllowedKeyName(n); });
}

KeyNode::KeyNode(std::string keyName) : name(std::move(keyName)), folded_(core::upperAscii(name)) {}

// This node's own subtree is freed iteratively before other's is taken, so assigning over a deep
// tree cannot recurse either.
KeyNode& KeyNode::operator=(KeyNode&& other) noexcept {
  if (this != &other) {
    releaseSubkeys();
    name = std::move(other.name);
    values = std::move(other.values);
    folded_ = std::move(other.folded_);
    subkeys_ = std::move(other.subkeys_);
  }
  return *this;
}

KeyNode::~KeyNode() { releaseSubkeys(); }

void KeyNode::releaseSubkeys() {
  // Each node is destroyed only after its own subkeys were moved out, so no
  // destructor below this one has anything left to recurse into.
  std::vector<std::unique_ptr<KeyNode>> pending = std::move(subkeys_);
  // A moved-from vector is valid but unspecified; clear makes it certainly empty before the
  // destructor or a later move looks at it.
  subkeys_.clear();
  while (!pending.empty()) {
    std::unique_ptr<KeyNode> node = std::move(pending.back());
    pending.pop_back();
    // Children are moved onto the work list before node goes out of scope at the end of this pass,
    // so node's destructor finds subkeys_ empty.
    for (auto& child : node->subkeys_) pending.push_back(std::move(child));
    node->subkeys_.clear();
  }
}

std::size_t KeyNode::lowerBound(std::string_view folded) const {
  auto it = std::lower_bound(subkeys_.begin(), subkeys_.end(), folded,
                             [](const std::unique_ptr<KeyNode>& k, std::string_view n) { return k->folded_ < n; });
  return static_cast<std::size_t>(it - subkeys_.begin());
}

KeyNode* KeyNode::findSubkey(std::string_view subkeyName) {
  // The argument is folded the same way folded_ was built, so "software" finds a subkey created as
  // "Software".
  const std::string folded = core::upperAscii(subkeyName);
  const std::size_t at = lowerBound(folded);
  return at < subkeys_.size() && subkeys_[at]->folded_ == folded ? subkeys_[at].get() : nullptr;
}

const KeyNode* KeyNode::findSubkey(std::string_view subkeyName) const {
  return const_cast<KeyNode*>(this)->findSubkey(subkeyName);
}

KeyNode& KeyNode::ensureSubkey(std::string_view subkeyName, bool* created) {
  if (created) *created = false;
  const std::string folded = core::upperAscii(subkeyName);
  const std::size_t at = lowerBound(folded);
  // An existing subkey is returned as it is; its stored name keeps the case it was created with
  // even when subkeyName differs.
  if (at < subkeys_.size() && subkeys_[at]->folded_ == folded) return *subkeys_[at];
  if (created) *created = true;
  auto fresh = std::make_unique<KeyNode>(std::string(subkeyName));
  // Inserting at the lower bound keeps subkeys_ sorted; insert returns an iterator to the new
  // unique_ptr, which is dereferenced twice to reach the node.
  return **subkeys_.insert(subkeys_.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
}

bool KeyNode::removeSubkey(std::string_view subkeyName) {
  const std::string folded = core::upperAscii(subkeyName);
  const std::size_t at = lowerBound(folded);
  if (at >= subkeys_.size() || subkeys_[at]->folded_ != folded) return false;
  // Taking the pointer out before erase leaves the vector with only an empty slot to remove.
  std::unique_ptr<KeyNode> removed = std::move(subkeys_[at]);
  subkeys_.erase(subkeys_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;  // removed's destructor frees its subtree without recursing
}

RegistryValue* KeyNode::findValue(std::string_view valueName) { return findValueIn(*this, valueName); }
const RegistryValue* KeyNode::findValue(std::string_view valueName) const { return findValueIn(*this, valueName); }

bool KeyNode::setValue(std::string_view valueName, DWORD type, std::vector<std::uint8_t> data) {
  if (RegistryValue* existing = findValue(valueName)) {
    // False only when both type and bytes already match, so a caller can tell that nothing
    // changed.
    if (existing->type == type && existing->data == data) return false;
    existing->type = type;
    existing->data = std::move(data);
    return true;
  }
  // A new value goes at the end, which is how values keep the order of their first write.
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

bool KeyNode::operator==(const KeyNode& other) const {
  // Pairs of nodes wait on an explicit stack; names compare with case here, and subkeys pair up by
  // index, which lines up because both vectors keep the same sorted order.
  std::vector<std::pair<const KeyNode*, const KeyNode*>> pending{{this, &other}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->name != b->name || a->values != b->values || a->subkeys_.size() != b->subkeys_.size()) return false;
    for (std::size_t i = 0; i < a->subkeys_.size(); ++i) pending.emplace_back(a->subkeys_[i].get(), b->subkeys_[i].get());
  }
  return true;
}

std::vector<std::string> splitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The <= lets the segment after the last backslash be taken; e.g. "\A\\B\" yields {A, B}, and ""
  // yields an empty list.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

RegistryTree::RegistryTree() {
  // roots_ starts as five unnamed nodes; each is replaced by a node named for the handle at the
  // same index, so roots_[i] belongs to rootHandles()[i].
  for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i] = KeyNode(rootKeyName(rootHandles()[i]));
}

const std::array<HKEY, 5>& RegistryTree::rootHandles() {
  static const std::array<HKEY, 5> handles{HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                           HKEY_USERS, HKEY_CURRENT_CONFIG};
  return handles;
}

KeyNode* RegistryTree::root(HKEY rootHandle) {
  const auto& handles = rootHandles();
  auto it = std::find(handles.begin(), handles.end(), rootHandle);
  // The handle's position in rootHandles selects the root, so both arrays must stay in the same
  // order.
  return it == handles.end() ? nullptr : &roots_[static_cast<std::size_t>(it - handles.begin())];
}

const KeyNode* RegistryTree::root(HKEY rootHandle) const { return const_cast<RegistryTree*>(this)->root(rootHandle); }

KeyNode* RegistryTree::find(HKEY rootHandle, const std::vector<std::string>& path) {
  KeyNode* node = root(rootHandle);
  for (const auto& name : path) {
    // A missing name anywhere ends the walk with nullptr; an empty path returns the root itself.
    if (!node) return nullptr;
    node = node->findSubkey(name);
  }
  return node;
}

const KeyNode* RegistryTree::find(HKEY rootHandle, const std::vector<std::string>& path) const {
  return const_cast<RegistryTree*>(this)->find(rootHandle, path);
}

bool RegistryTree::operator==(const RegistryTree& other) const {
  for (std::size_t i = 0; i < roots_.size(); ++i)
    if (!(roots_[i] == other.roots_[i])) return false;
  return true;
}

}  // namespace platform::registry
