#include "platform/registry/RegFileFormat.h"

#include "platform/registry/TextEncoding.h"

#include "core/Text.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace platform::registry {
namespace {

// ---- reading ---------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string starting at s[0] == '"'; \\ and \" are the escapes
// (any other backslash stands for itself, as regedit reads it). Advances s
// past the closing quote; nullopt when there is none.
std::optional<std::string> readQuoted(std::string_view& s) {
  std::string out;
  std::size_t i = 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[i + 1]);
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> readHexNumber(std::string_view s, std::size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

// "0a,ff, 00" -> bytes; an empty list is zero bytes.
std::optional<std::vector<std::uint8_t>> readHexBytes(std::string_view s) {
  std::vector<std::uint8_t> bytes;
  s = trimLeft(trimRight(s));
  if (s.empty()) return bytes;
  while (true) {
    const std::size_t comma = s.find(',');
    const std::string_view item = trimLeft(trimRight(s.substr(0, comma)));
    const auto v = readHexNumber(item, 2);
    if (!v) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*v));
    if (comma == std::string_view::npos) return bytes;
    s.remove_prefix(comma + 1);
  }
}

struct ParsedData {
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> bytes;
  bool lossy = false;  // kept, but not exactly as written
};

std::optional<ParsedData> readData(std::string_view s) {
  s = trimRight(s);
  ParsedData d;
  if (!s.empty() && s.front() == '"') {
    auto text = readQuoted(s);
    if (!text || !trimLeft(s).empty()) return std::nullopt;
    d.type = REG_SZ;
    d.bytes.assign(text->begin(), text->end());
    d.bytes.push_back(0);
    return d;
  }
  if (startsWithNoCase(s, "dword:")) {
    const auto v = readHexNumber(trimLeft(s.substr(6)), 8);
    if (!v) return std::nullopt;
    d.type = REG_DWORD;
    for (int k = 0; k < 4; ++k) d.bytes.push_back(static_cast<std::uint8_t>(*v >> (8 * k)));
    return d;
  }
  if (startsWithNoCase(s, "hex:")) {
    d.type = REG_BINARY;
    s.remove_prefix(4);
  } else if (startsWithNoCase(s, "hex(")) {
    const std::size_t close = s.find("):");
    if (close == std::string_view::npos) return std::nullopt;
    const auto type = readHexNumber(s.substr(4, close - 4), 8);
    if (!type) return std::nullopt;
    d.type = *type;
    s.remove_prefix(close + 2);
  } else {
    return std::nullopt;
  }
  auto bytes = readHexBytes(s);
  if (!bytes) return std::nullopt;
  if (d.type == REG_EXPAND_SZ) {
    bool ok = true;
    d.bytes = utf16leToUtf8(*bytes, &ok);
    d.lossy = !ok;
  } else {
    d.bytes = std::move(*bytes);
  }
  return d;
}

struct Line {
  std::string_view text;
  int number;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 1;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : lines_(splitLines(text)) {}

  ParsedRegistry run() {
    bool headerSeen = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      const std::string_view text = trimRight(line.text);
      if (text.empty()) continue;
      if (!headerSeen) {
        headerSeen = true;
        if (text == kRegistryFileHeader) continue;
        result_.headerMissing = true;
      }
      if (text.front() == '[') {
        readSection(text, line.number);
      } else if (text.front() == '"' || text.front() == '@') {
        i = readValue(i);
      } else {
        damage(line.number);  // comments, stray continuation lines, anything else
      }
    }
    return std::move(result_);
  }

 private:
  void damage(int lineNumber) { result_.damagedLines.push_back(lineNumber); }

  void readSection(std::string_view text, int lineNumber) {
    current_ = nullptr;
    if (text.size() < 2 || text.back() != ']' || text[1] == '-') return damage(lineNumber);
    const std::string_view inner = text.substr(1, text.size() - 2);
    const std::size_t slash = inner.find('\\');
    const HKEY root = rootKeyFromName(std::string(inner.substr(0, slash)));
    KeyNode* node = result_.tree.root(root);
    if (!node) return damage(lineNumber);
    std::vector<std::string_view> names;
    if (slash != std::string_view::npos && !splitWithinLimits(inner.substr(slash + 1), names)) return damage(lineNumber);

    // What the keys this line creates will cost in the rewritten file: one
    // section line each ("[" path "]\n\n").
    std::size_t pathBytes = rootKeyName(root).size();
    std::size_t cost = 0;
    const KeyNode* existing = node;
    for (const auto name : names) {
      pathBytes += 1 + name.size();
      existing = existing ? existing->findSubkey(name) : nullptr;
      if (!existing) cost += pathBytes + 4;
    }
    if (cost > kMaxRegistryFileBytes - keySectionBytes_) return damage(lineNumber);
    keySectionBytes_ += cost;

    currentPath_ = rootKeyName(root);
    for (const auto name : names) {
      node = &node->ensureSubkey(name);
      currentPath_ += '\\';
      currentPath_ += core::upperAscii(name);
    }
    current_ = node;
  }

  // Splits a key path into its names, giving up as soon as it is deeper or a
  // name longer than the limits allow (without building the rest).
  static bool splitWithinLimits(std::string_view path, std::vector<std::string_view>& names) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('\\', start);
      if (end == std::string_view::npos) end = path.size();
      if (end > start) {
        const std::string_view name = path.substr(start, end - start);
        if (names.size() == kMaxKeyDepth || !isAllowedKeyName(name)) return false;
        names.push_back(name);
      }
      start = end + 1;
    }
    return true;
  }

  // Reads the value starting at line index i, joining hex continuation lines
  // ("...,\" then an indented line). Returns the index of its last line.
  std::size_t readValue(std::size_t i) {
    const int first = lines_[i].number;
    std::string_view s = trimRight(lines_[i].text);
    std::string name;
    if (s.front() == '@') {
      s.remove_prefix(1);
    } else {
      auto quoted = readQuoted(s);
      if (!quoted || !isAllowedValueName(*quoted)) return damageLine(i);
      name = std::move(*quoted);
    }
    s = trimLeft(s);
    if (s.empty() || s.front() != '=') return damageLine(i);
    s = trimLeft(s.substr(1));

    std::string joined(s);
    std::size_t last = i;
    if (startsWithNoCase(s, "hex")) {
      while (!joined.empty() && joined.back() == '\\' && last + 1 < lines_.size()) {
        joined.pop_back();
        joined += trimLeft(trimRight(lines_[++last].text));
      }
    }
    auto data = readData(joined);
    if (!current_ || !data) {
      for (std::size_t k = i; k <= last; ++k) damage(lines_[k].number);
      return last;
    }
    // A repeated value replaces the earlier one, as an import would; the
    // earlier one survives only in the copy of the file, hence "damaged".
    const bool repeated = !seenValues_[currentPath_].insert(core::upperAscii(name)).second;
    if (data->lossy || repeated) damage(first);
    if (repeated) current_->setValue(name, data->type, std::move(data->bytes));
    else current_->values.push_back(RegistryValue{std::move(name), data->type, std::move(data->bytes)});
    return last;
  }

  std::size_t damageLine(std::size_t i) {
    damage(lines_[i].number);
    return i;
  }

  std::vector<Line> lines_;
  ParsedRegistry result_;
  KeyNode* current_ = nullptr;
  std::string currentPath_;  // upper-cased "ROOT\\path" of current_
  std::size_t keySectionBytes_ = 0;  // section lines of the keys kept so far
  // Upper-cased value names per key path, so a large file is read in linear
  // time. (Keyed by path: nodes move when siblings are added.)
  std::unordered_map<std::string, std::unordered_set<std::string>> seenValues_;
};

// ---- writing ---------------------------------------------------------------

std::string escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A text value is written as a quoted string only when reading that string
// gives back the very same bytes: one terminating NUL, no other NUL, no line
// breaks, valid UTF-8.
bool fitsQuotedString(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty() || bytes.back() != 0) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
  if (text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return false;
  return isValidUtf8(text);
}

std::string hexList(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

std::string hexTyped(DWORD type, const std::vector<std::uint8_t>& bytes) {
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
  return prefix + hexList(bytes);
}

std::string dataText(const RegistryValue& v) {
  switch (v.type) {
    case REG_SZ:
      if (fitsQuotedString(v.data))
        return '"' + escaped(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1)) + '"';
      return hexTyped(v.type, v.data);
    case REG_EXPAND_SZ: {
      const std::string_view text(reinterpret_cast<const char*>(v.data.data()), v.data.size());
      return hexTyped(v.type, utf8ToUtf16le(text));
    }
    case REG_BINARY:
      return "hex:" + hexList(v.data);
    case REG_DWORD:
      if (v.data.size() == 4) {
        char buf[20];
        const std::uint32_t n = static_cast<std::uint32_t>(v.data[0]) | (static_cast<std::uint32_t>(v.data[1]) << 8) |
                                (static_cast<std::uint32_t>(v.data[2]) << 16) |
                                (static_cast<std::uint32_t>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        return buf;
      }
      return hexTyped(v.type, v.data);
    default:
      return hexTyped(v.type, v.data);
  }
}

void writeSection(std::string& out, const KeyNode& node, std::string_view fullPath) {
  out += '[';
  out += fullPath;
  out += "]\n";
  for (const auto& v : node.values) {
    out += v.name.empty() ? std::string("@") : '"' + escaped(v.name) + '"';
    out += '=' + dataText(v) + '\n';
  }
  out += '\n';
}

// The key and everything below it, depth first in enumeration order, with an
// explicit stack: one path string grows and shrinks with the walk.
void writeKey(std::string& out, const KeyNode& top, std::string fullPath, bool isRoot) {
  struct Pending {
    const KeyNode* node;
    std::size_t parentPathSize;  // where this node's "\\name" starts
  };
  if (!isRoot || !top.values.empty()) writeSection(out, top, fullPath);
  std::vector<Pending> pending;
  const std::size_t topSize = fullPath.size();
  for (std::size_t i = top.subkeyCount(); i-- > 0;) pending.push_back({&top.subkeyAt(i), topSize});
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    fullPath.resize(next.parentPathSize);
    fullPath += '\\';
    fullPath += next.node->name;
    writeSection(out, *next.node, fullPath);
    const std::size_t size = fullPath.size();
    for (std::size_t i = next.node->subkeyCount(); i-- > 0;) pending.push_back({&next.node->subkeyAt(i), size});
  }
}

}  // namespace

ParsedRegistry parseRegistryText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Parser(text).run();
}

std::string formatRegistryText(const RegistryTree& tree) {
  std::string out(kRegistryFileHeader);
  out += "\n\n";
  for (HKEY handle : RegistryTree::rootHandles()) writeKey(out, *tree.root(handle), rootKeyName(handle), true);
  return out;
}

std::string formatRegistrySubtree(const RegistryTree& tree, HKEY rootHandle, const std::vector<std::string>& path) {
  std::string out(kRegistryFileHeader);
  out += "\n\n";
  const KeyNode* node = tree.find(rootHandle, path);
  if (!node) return out;
  std::string fullPath = rootKeyName(rootHandle);
  for (const auto& name : path) fullPath += '\\' + name;
  // The exported key gets its section even when it is a root, so the file
  // names what was exported.
  writeKey(out, *node, fullPath, false);
  return out;
}

std::vector<std::uint8_t> normalizeExpandableText(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (isValidUtf8(text)) return bytes;
  return utf16leToUtf8(utf8ToUtf16le(text), nullptr);
}

}  // namespace platform::registry
