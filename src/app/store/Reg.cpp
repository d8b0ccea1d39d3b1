/*
 * Wraps registry-style calls for the program. Keys are named by three parts joined into one
 * backslash path, opened or created on each call and closed by KeyCloser on every exit. Values
 * travel as Variant: they are converted to bytes by type on write and back to text or a number on
 * read. GetKeyValue, SetKeyValue, SetKeyValues and DeleteKeyValue build on QueryValue, WriteValue
 * and EnumSubKeys. The start-up pair writes the Run value and, for HKEY_CURRENT_USER, a desktop
 * autostart entry as well.
 */
#include "app/store/Reg.h"

#include "app/store/ProgramTitle.h"
#include "core/Text.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/registry/Registry.h"

#include <cstdio>
#include <cstring>

namespace app::reg {
namespace {

namespace pr = platform::registry;

// Closes the key when the procedure leaves, however it leaves.
class KeyCloser {
 public:
  // Holds a reference rather than a copy, so a key opened after construction through the same
  // variable is the one that gets closed.
  explicit KeyCloser(HKEY& key) : key_(key) {}
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;
  ~KeyCloser() {
    // A key still at 0 was never opened, so there is nothing to close.
    if (key_ != 0) pr::RegCloseKey(key_);
  }

 private:
  HKEY& key_;
};

// The start-up entry's key, in JoinKeyPath's three parts.
const std::string kRunPart1 = "Software\\Microsoft\\Windows";
// The Run key is kept in separate parts so that JoinKeyPath places the separators.
const std::string kRunPart2 = "CurrentVersion";
const std::string kRunPart3 = "Run";
constexpr const char* kAutostartFileName = "velmora.desktop";

// Only the first match is replaced; the callers check with find first, because a position of npos
// would make replace throw out_of_range.
void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
}

// Desktop entries take a list of arguments, not a command line: the argument
// text is split at blanks into words, each passed as it is.
std::vector<std::string> splitArguments(const std::string& args) {
  std::vector<std::string> words;
  std::string word;
  for (char c : args) {
    // Runs of blanks yield no empty words, so "a  b " gives a and b. Quotes get no special
    // treatment, so a quoted argument that contains a blank becomes two words.
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

// An empty later part adds no separator, and an empty first part adds none before the second.
// Doubled backslashes then collapse to one, so a first part "A\" followed by "B" gives "A\B"
// rather than "A\\B". Finally each slash becomes a backslash.
std::string JoinKeyPath(const std::string& part1, const std::string& part2, const std::string& part3) {
  std::string path = part1;
  for (const std::string* part : {&part2, &part3}) {
    if (part->empty()) continue;
    if (!path.empty()) path += '\\';
    path += *part;
  }
  while (path.find("\\\\") != std::string::npos) replaceFirst(path, "\\\\", "\\");
  while (path.find('/') != std::string::npos) replaceFirst(path, "/", "\\");
  return path;
}

// The name is upper-cased before it is compared with each of the five roots' names; no match
// returns 0.
HKEY RootKeyFromName(const std::string& rootName) {
  const std::string upper = core::upperAscii(rootName);
  for (HKEY root : {pr::HKEY_CLASSES_ROOT, pr::HKEY_CURRENT_USER, pr::HKEY_LOCAL_MACHINE, pr::HKEY_USERS,
                    pr::HKEY_CURRENT_CONFIG})
    if (upper == pr::rootKeyName(root)) return root;
  return 0;
}

std::string RootKeyName(HKEY root) { return pr::rootKeyName(root); }

// The first query passes no buffer, to learn the type and size; the second reads into a buffer of
// that size. value starts as an empty string, so every failure still returns text, never an empty
// Variant.
LONG QueryValue(HKEY key, const std::string& valueName, Variant& value, DWORD& valueType) {
  value = std::string();
  DWORD type = 0;
  DWORD size = 0;
  LONG status = pr::RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
  if (status != pr::ERROR_SUCCESS) return status;
  // valueType changes only after the first query has succeeded.
  valueType = type;
  switch (type) {
    case pr::REG_SZ:
    case pr::REG_EXPAND_SZ: {
      std::vector<std::uint8_t> buffer(size);
      status = pr::RegQueryValueExA(key, valueName, nullptr, nullptr, buffer.data(), &size);
      if (status != pr::ERROR_SUCCESS) {
        value = std::string();
      } else if (size > 0) {
        // The stored terminator is dropped.
        value = std::string(reinterpret_cast<const char*>(buffer.data()), size - 1);
      }
      break;
    }
    case pr::REG_BINARY: {
      std::vector<std::uint8_t> buffer(size);
      status = pr::RegQueryValueExA(key, valueName, nullptr, nullptr, buffer.data(), &size);
      if (status != pr::ERROR_SUCCESS) {
        value = std::string();
        break;
      }
      std::string text;
      char hex[4];
      // Each byte becomes two upper-case hex digits, with one blank before every byte but the
      // first: bytes 0x0A and 0xFF give "0A FF". Four chars fit the blank, two digits and the NUL.
      for (DWORD i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", buffer[i]);
        text += hex;
      }
      value = text;
      break;
    }
    case pr::REG_DWORD:
    case pr::REG_DWORD_BIG_ENDIAN: {
      // The bytes are taken as they are stored, for either type.
      std::uint8_t bytes[4] = {};
      // The read size is fixed at four bytes. On a failed read, value stays the empty string set
      // above.
      DWORD four = sizeof bytes;
      status = pr::RegQueryValueExA(key, valueName, nullptr, nullptr, bytes, &four);
      if (status == pr::ERROR_SUCCESS) {
        std::int32_t number = 0;
        // The bytes are copied in host order, so a big-endian value is not swapped.
        std::memcpy(&number, bytes, sizeof number);
        value = number;
      }
      break;
    }
    default:
      // Any other type returns -1 with value empty and valueType already set to that type.
      return -1;
  }
  return status;
}

namespace {

// The bytes WriteValue stores for the data: text with a terminating NUL for
// types 1 and 2, a 32-bit integer for 4 and 5; nullopt when the data does not
// convert, an empty list for types that write nothing.
std::optional<std::vector<std::uint8_t>> valueBytes(DWORD valueType, const Variant& data) {
  switch (valueType) {
    case pr::REG_SZ:
    case pr::REG_EXPAND_SZ: {
      const std::string text = variantText(data);
      std::vector<std::uint8_t> bytes(text.begin(), text.end());
      bytes.push_back(0);
      return bytes;
    }
    case pr::REG_DWORD:
    case pr::REG_DWORD_BIG_ENDIAN: {
      // variantLong decides what converts. A nullopt here makes WriteValue and SetKeyValues fail
      // without writing anything.
      const auto number = variantLong(data);
      if (!number) return std::nullopt;
      std::vector<std::uint8_t> bytes(4);
      std::memcpy(bytes.data(), &*number, bytes.size());
      return bytes;
    }
    default:
      return std::vector<std::uint8_t>();
  }
}

// These are the four types valueBytes turns into bytes; any other type writes nothing and counts
// as success.
bool writesSomething(DWORD valueType) {
  return valueType == pr::REG_SZ || valueType == pr::REG_EXPAND_SZ || valueType == pr::REG_DWORD ||
         valueType == pr::REG_DWORD_BIG_ENDIAN;
}

}  // namespace

// Returns nullopt when the data does not convert for the type, and otherwise the store's status.
std::optional<LONG> WriteValue(HKEY key, const std::string& valueName, DWORD valueType, const Variant& data) {
  if (!writesSomething(valueType)) return pr::ERROR_SUCCESS;
  const auto bytes = valueBytes(valueType, data);
  if (!bytes) return std::nullopt;
  return pr::RegSetValueExA(key, valueName, 0, valueType, bytes->data(), static_cast<DWORD>(bytes->size()));
}

// The key is opened, read and closed on each call. A failed open, a failed read, or a value whose
// text trims to nothing gives defaultValue as a text Variant. Otherwise the value comes back as
// QueryValue made it, a number for the DWORD types.
Variant GetKeyValue(const std::string& keyPart2, const std::string& keyPart3, const std::string& valueName,
                    const std::string& defaultValue, HKEY root, const std::string& keyPart1, bool writeAccess) {
  const std::string path = JoinKeyPath(keyPart1, keyPart2, keyPart3);
  HKEY key = 0;
  KeyCloser closer(key);
  // A failed open leaves key 0, which the read then rejects: the default.
  pr::RegOpenKeyExA(root, path, 0, writeAccess ? WriteAccess : ReadAccess, &key);
  Variant value;
  DWORD type = 0;
  QueryValue(key, valueName, value, type);
  if (std::holds_alternative<std::monostate>(value) || core::trimBlanks(variantText(value)).empty())
    return Variant(defaultValue);
  return value;
}

// The result is true only when the create-or-open call and the write both report success and the
// data converted for the type.
bool SetKeyValue(const std::string& keyPart2, const std::string& keyPart3, const std::string& valueName,
                 const Variant& data, HKEY root, const std::string& keyPart1, DWORD valueType) {
  const std::string path = JoinKeyPath(keyPart1, keyPart2, keyPart3);
  HKEY key = 0;
  KeyCloser closer(key);
  DWORD disposition = 0;
  const LONG created = pr::RegCreateKeyExA(root, path, 0, "", 0, WriteAccess, nullptr, &key, &disposition);
  const auto written = WriteValue(key, valueName, valueType, data);
  return created == pr::ERROR_SUCCESS && written && *written == pr::ERROR_SUCCESS;
}

// Every value is converted before the store is touched. A single unconvertible value returns
// ERROR_INVALID_PARAMETER with nothing stored, and a type that writes nothing sends an empty list.
// The whole list then goes to RegSetValuesA in one call.
LONG SetKeyValues(const std::string& keyPart2, const std::string& keyPart3,
                  const std::vector<std::pair<std::string, Variant>>& values, HKEY root, const std::string& keyPart1,
                  DWORD valueType) {
  std::vector<pr::RegistryValue> stored;
  stored.reserve(values.size());
  for (const auto& [name, data] : values) {
    // The type is the same for every pair, so this leaves the list empty from the first pair on.
    if (!writesSomething(valueType)) break;
    auto bytes = valueBytes(valueType, data);
    if (!bytes) return pr::ERROR_INVALID_PARAMETER;
    stored.push_back(pr::RegistryValue{name, valueType, std::move(*bytes)});
  }
  return pr::RegSetValuesA(root, JoinKeyPath(keyPart1, keyPart2, keyPart3), stored);
}

// With a value name, the value is deleted from the key reached through the create call. With an
// empty name, the whole key is deleted; when that is refused as access denied, each subkey is
// deleted in turn and the delete is tried once more.
bool DeleteKeyValue(const std::string& keyPart2, const std::string& keyPart3, const std::string& valueName,
                    HKEY root, const std::string& keyPart1, bool /*unused*/) {
  const std::string path = JoinKeyPath(keyPart1, keyPart2, keyPart3);
  LONG status = 0;
  if (!valueName.empty()) {
    HKEY key = 0;
    KeyCloser closer(key);
    DWORD disposition = 0;
    pr::RegCreateKeyExA(root, path, 0, "", 0, WriteAccess, nullptr, &key, &disposition);
    status = pr::RegDeleteValueA(key, valueName);
  } else {
    status = pr::RegDeleteKeyA(root, path);
    if (status == pr::ERROR_ACCESS_DENIED) {  // the key still has subkeys
      const std::string rootName = RootKeyName(root);
      std::vector<std::string> names;
      std::vector<bool> flags;
      EnumSubKeys(names, flags, rootName, path, false);
      // Each child path is passed as the first key part with both other parts empty, so
      // JoinKeyPath keeps it unchanged. The children's results are ignored; only the final
      // delete's status counts.
      for (const auto& name : names) DeleteKeyValue("", "", "", root, path + "\\" + name, false);
      status = pr::RegDeleteKeyA(root, path);
    }
  }
  return status == pr::ERROR_SUCCESS;
}

// Clears both lists, then asks for subkey 0, 1, 2 and so on until a request fails, reopening the
// parent key for each index. hasSubKeys is filled only when wantFlags is true, with whether each
// subkey has a first child. The root is looked up by name, so an unknown rootName gives root 0.
void EnumSubKeys(std::vector<std::string>& names, std::vector<bool>& hasSubKeys, const std::string& rootName,
                 const std::string& keyPath, bool wantFlags) {
  names.clear();
  hasSubKeys.clear();
  // With two empty parts, JoinKeyPath only normalizes the separators of keyPath.
  const std::string path = JoinKeyPath(keyPath, "", "");
  const HKEY root = RootKeyFromName(rootName);
  constexpr DWORD kNameBufferSize = 2000;
  std::vector<char> buffer(kNameBufferSize);
  for (DWORD index = 0;; ++index) {
    LONG status = 0;
    {
      HKEY key = 0;
      KeyCloser closer(key);
      pr::RegOpenKeyExA(root, path, 0, ReadAccess, &key);
      buffer[0] = '\0';
      status = pr::RegEnumKeyA(key, index, buffer.data(), kNameBufferSize);
    }
    if (status != pr::ERROR_SUCCESS) break;
    // Names are read into a 2000-byte buffer and cut at the first NUL.
    const std::string name(buffer.data());  // cut at the terminating NUL
    if (wantFlags) {
      HKEY subkey = 0;
      KeyCloser closer(subkey);
      // An empty parent path makes the subkey's path the name alone, with no leading separator.
      pr::RegOpenKeyExA(root, path.empty() ? name : path + "\\" + name, 0, ReadAccess, &subkey);
      std::vector<char> first(kNameBufferSize);
      hasSubKeys.push_back(pr::RegEnumKeyA(subkey, 0, first.data(), kNameBufferSize) == pr::ERROR_SUCCESS);
    }
    names.push_back(name);
  }
}

void AddToStartup(const std::string& args, HKEY root) {
  // The path of the executable actually running, rather than a folder and a
  // name with ".exe" glued on, which would not name a file here.
  const std::string program = platform::autostart::executablePath();
  // Removed without a replacement: no entry could start anything.
  if (program.empty()) return;
  // Program and arguments are joined by one blank; empty args leave the path alone.
  const std::string data = program + (args.empty() ? std::string() : " " + args);
  // With kRunPart1 as the first part, the value lands in
  // Software\Microsoft\Windows\CurrentVersion\Run under the program title. The desktop entry below
  // gets the same program, with args split into words.
  SetKeyValue(kRunPart2, kRunPart3, std::string(ProgramTitle), Variant(data), root, kRunPart1, pr::REG_SZ);
  if (root == pr::HKEY_CURRENT_USER) {
    platform::autostart::writeAutostartEntry({kAutostartFileName, std::string(ProgramTitle),
                                              "Network latency monitor", program, splitArguments(args)});
  }
}

// Removes the Run value named after the program title and, for HKEY_CURRENT_USER only, the desktop
// entry; both results are ignored.
void RemoveFromStartup(HKEY root) {
  DeleteKeyValue(kRunPart2, kRunPart3, std::string(ProgramTitle), root, kRunPart1, false);
  if (root == pr::HKEY_CURRENT_USER) platform::autostart::removeAutostartEntry(kAutostartFileName);
}

}  // namespace app::reg
