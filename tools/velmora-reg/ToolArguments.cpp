/*
 * Turns command-line text into checked inputs. parseKey resolves the root and tidies the subkey
 * path, and parseOptions separates switches from positional arguments. valueName chooses between
 * /v and /ve, and parseType and parseData turn /t and /d into a type code and stored bytes. Every
 * rejection throws BadInput carrying the exact message the user sees.
 */
#include "ToolArguments.h"

#include "app/store/Reg.h"
#include "core/Text.h"
#include "platform/registry/RegistryTree.h"

#include <cctype>

namespace regtool {

namespace pr = platform::registry;
using pr::DWORD;

// Gives just the root's name for an empty path, otherwise the root name, a backslash and the path.
std::string Key::display() const { return pr::rootKeyName(root) + (path.empty() ? "" : "\\" + path); }

// Either kind of slash ends the root name. With no slash, the whole text is the root.
Key parseKey(const std::string& text) {
  const std::size_t slash = text.find_first_of("\\/");
  const std::string rootName = text.substr(0, slash);
  Key key;
  key.root = pr::rootKeyFromName(rootName);
  // rootKeyFromName gives 0 for a name it does not know.
  if (key.root == 0)
    throw BadInput{"ERROR: Invalid key name \"" + text + "\": unknown root \"" + rootName +
                   "\". Use HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT (HKCR), "
                   "HKEY_USERS (HKU) or HKEY_CURRENT_CONFIG (HKCC)."};
  if (slash != std::string::npos) {
    // Leading and trailing backslashes are then removed from the joined path, so an empty path or
    // lone separators leave path empty.
    key.path = app::reg::JoinKeyPath(text.substr(slash + 1), "", "");
    while (!key.path.empty() && key.path.front() == '\\') key.path.erase(0, 1);
    while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
  }
  // The store's own limits, said plainly here rather than as "the parameter
  // is incorrect" from the store.
  const std::vector<std::string> names = pr::splitKeyPath(key.path);
  // Checked here so the user sees the depth limit rather than a generic error from the store.
  if (names.size() > pr::kMaxKeyDepth)
    throw BadInput{"ERROR: Invalid key name: a key path has at most " + std::to_string(pr::kMaxKeyDepth) +
                   " levels below the root; this one has " + std::to_string(names.size()) + "."};
  // The message gives the length in both characters and bytes, because the two differ for
  // multi-byte text.
  for (const auto& name : names)
    if (!pr::isAllowedKeyName(name))
      throw BadInput{"ERROR: Invalid key name: a key name has at most " + std::to_string(pr::kMaxKeyNameLength) +
                     " characters; one here has " + std::to_string(pr::characterCount(name)) + " (" +
                     std::to_string(name.size()) + " bytes)."};
  return key;
}

// Returns nullopt both when the switch is absent and when it takes no value, so test presence with
// has().
std::optional<std::string> Options::value(const std::string& name) const {
  auto it = switches.find(name);
  return it == switches.end() ? std::nullopt : it->second;
}

// Arguments before first are skipped. Switch names match after lower-casing. A switch that takes a
// value consumes the next argument whatever it is, so "/d /f" stores "/f" as the data.
Options parseOptions(const std::vector<std::string>& args, std::size_t first, const std::map<std::string, bool>& known) {
  Options options;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') ? arg.substr(1) : std::string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = known.find(name);
    // A short "/x" that is not one of ours is a mistyped option; anything
    // longer (like /tmp/out.reg) is an argument.
    const bool looksLikeOption = !name.empty() && name.size() <= 3 &&
                                 name.find_first_not_of("abcdefghijklmnopqrstuvwxyz?") == std::string::npos;
    // For example, -abc or /q is rejected, but /tmp/out.reg has other characters and stays
    // positional.
    if (it == known.end() && looksLikeOption) throw BadInput{"ERROR: Invalid option \"" + arg + "\"."};
    if (it != known.end()) {
      // Names are lower-cased first, so /v and /V together count as a repeat.
      if (options.has(name)) throw BadInput{"ERROR: Option \"" + arg + "\" given twice."};
      if (it->second) {
        if (i + 1 >= args.size()) throw BadInput{"ERROR: Option \"" + arg + "\" needs a value."};
        options.switches[name] = args[++i];
      } else {
        options.switches[name] = std::nullopt;
      }
    } else {
      options.positional.push_back(arg);
    }
  }
  return options;
}

// /ve yields the empty name, which means the default value. /v with an empty argument is refused
// and points to /ve.
std::optional<std::string> valueName(const Options& options) {
  if (options.has("v") && options.has("ve")) throw BadInput{"ERROR: Give either /v NAME or /ve, not both."};
  if (options.has("ve")) return std::string();
  if (options.has("v")) {
    if (options.value("v")->empty()) throw BadInput{"ERROR: /v needs a value name; use /ve for the default value."};
    if (!pr::isAllowedValueName(*options.value("v")))
      throw BadInput{"ERROR: Invalid value name: a value name has at most " +
                     std::to_string(pr::kMaxValueNameLength) + " characters."};
    return options.value("v");
  }
  return std::nullopt;
}

// Unknown codes print as REG_0x plus hex, e.g. 9 gives REG_0x9.
std::string typeName(DWORD type) {
  static const std::map<DWORD, std::string> names = {
      {0, "REG_NONE"},      {1, "REG_SZ"},       {2, "REG_EXPAND_SZ"},       {3, "REG_BINARY"},
      {4, "REG_DWORD"},     {5, "REG_DWORD_BIG_ENDIAN"}, {6, "REG_LINK"},  {7, "REG_MULTI_SZ"},
      {8, "REG_RESOURCE_LIST"}, {11, "REG_QWORD"}};
  auto it = names.find(type);
  if (it != names.end()) return it->second;
  char buf[24];
  std::snprintf(buf, sizeof buf, "REG_0x%x", type);
  return buf;
}

// Only the five writable types are accepted, compared in any case against typeName, so reg_dword
// gives REG_DWORD.
DWORD parseType(const std::string& text) {
  const std::string upper = core::upperAscii(text);
  for (DWORD type : {pr::REG_SZ, pr::REG_EXPAND_SZ, pr::REG_BINARY, pr::REG_DWORD, pr::REG_DWORD_BIG_ENDIAN})
    if (upper == typeName(type)) return type;
  throw BadInput{"ERROR: Invalid type \"" + text +
                 "\". Use REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD or REG_DWORD_BIG_ENDIAN."};
}

std::vector<std::uint8_t> parseData(DWORD type, const std::string& data) {
  std::vector<std::uint8_t> bytes;
  // Strings get a terminating zero byte, so "ab" gives 61 62 00, and an empty /d gives a single
  // 00.
  if (type == pr::REG_SZ || type == pr::REG_EXPAND_SZ) {
    if (data.find('\n') != std::string::npos || data.find('\r') != std::string::npos)
      throw BadInput{"ERROR: Invalid data for " + typeName(type) + ": line breaks cannot be stored."};
    bytes.assign(data.begin(), data.end());
    bytes.push_back(0);
    return bytes;
  }
  if (type == pr::REG_BINARY) {
    if (data.size() % 2 != 0 || data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw BadInput{"ERROR: Invalid data for REG_BINARY: \"" + data +
                     "\". Give an even number of hex digits, e.g. 0aff."};
    // Each pair of digits is one byte, so 0aff gives 0A FF, and empty data gives no bytes.
    for (std::size_t i = 0; i < data.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
    return bytes;
  }
  // REG_DWORD and REG_DWORD_BIG_ENDIAN: stored in the same byte order, which
  // is how the program itself writes and reads both.
  const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
  const std::string digits = hex ? data.substr(2) : data;
  // The digit limits keep stoull in range. Ten decimal digits can still exceed 4294967295, e.g.
  // 9999999999, which the range check below catches.
  const bool valid = !digits.empty() && digits.size() <= (hex ? 8u : 10u) &&
                     digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos;
  const unsigned long long number = valid ? std::stoull(digits, nullptr, hex ? 16 : 10) : 0;
  if (!valid || number > 0xFFFFFFFFull)
    throw BadInput{"ERROR: Invalid data for " + typeName(type) + ": \"" + data +
                   "\". Give a decimal number or 0x-hex from 0 to 4294967295."};
  // Low byte first, so 0x12345678 is stored as 78 56 34 12.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(number >> (8 * k)));
  return bytes;
}

}  // namespace regtool
