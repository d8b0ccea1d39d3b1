/*
 * Implements the velmora-reg commands on top of the platform registry calls. runRegTool
 * upper-cases the first argument and answers help and version itself. Every other command first
 * gets a warning about a damaged store file, then goes to query, add, delete or export. Each
 * command reads its switches through ToolArguments, opens or creates the key, and prints messages
 * in the reg style. Bad command lines throw BadInput, which becomes exit 2, while store errors
 * pass through failed() and give exit 1. Prompts read one line from the input stream, and at end
 * of input they count as No.
 */
#include "RegTool.h"

#include "TerminalText.h"
#include "ToolArguments.h"

#include "app/store/Reg.h"
#include "core/Text.h"
#include "platform/files/UniqueFd.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

namespace regtool {
namespace {

namespace pr = platform::registry;
using pr::DWORD;
using pr::HKEY;
using pr::LONG;

// Printed to out for help, and to err after a missing or unknown command. The exit statuses it
// lists are kExitOk, kExitFailed and kExitBadInput.
constexpr const char* kUsage =
    "Usage: velmora-reg query KEY [/v NAME | /ve]\n"
    "  or:  velmora-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  or:  velmora-reg delete KEY [/v NAME | /ve] [/f]\n"
    "  or:  velmora-reg export KEY FILE [/y]\n"
    "  or:  velmora-reg /? | --help | --version\n"
    "Reads and writes Velmora's settings store with the commands and switches of\n"
    "the Windows reg tool.\n"
    "\n"
    "  KEY   ROOT[\\SubKey...]; ROOT is HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM),\n"
    "        HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU) or HKEY_CURRENT_CONFIG (HKCC)\n"
    "  /v    the value's name; /ve the key's default (unnamed) value\n"
    "  /t    REG_SZ (default), REG_EXPAND_SZ, REG_BINARY (hex digits, e.g. 0aff),\n"
    "        REG_DWORD or REG_DWORD_BIG_ENDIAN (decimal or 0x-hex, 0 to 4294967295)\n"
    "  /d    the data; /f replaces or deletes without asking; /y overwrites FILE without asking\n"
    "\n"
    "The store is $XDG_CONFIG_HOME/velmora/registry.reg (~/.config when unset).\n"
    "Exit status: 0 success, 1 operation failed or cancelled, 2 bad command line or data.\n";

// Used by failed() for ERROR_FILE_NOT_FOUND. query and delete also pass that status themselves
// when a named value is absent, so both cases print the same line.
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

// The empty name is the key's default value, which /ve selects. Other names are escaped for the
// terminal, so a name holding ESC prints as \x1b.
std::string displayName(const std::string& name) { return name.empty() ? "(Default)" : terminalText(name); }

// Opens the key for the whole command; closed on every way out.
class OpenedKey {
 public:
  // Failure is kept in status_ rather than thrown, so callers must check status() before using
  // get().
  OpenedKey(const Key& key, DWORD access) {
    status_ = pr::RegOpenKeyExA(key.root, key.path, 0, access, &handle_);
  }
  // Copying is deleted so exactly one destructor closes the handle.
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  // A zero handle means nothing was opened, so there is nothing to close.
  ~OpenedKey() {
    if (handle_) pr::RegCloseKey(handle_);
  }
  HKEY get() const { return handle_; }
  LONG status() const { return status_; }

 private:
  HKEY handle_ = 0;
  LONG status_ = 0;
};

// The null buffers ask only whether the value can be queried. Any status other than success counts
// as absent, including errors that are not "not found".
bool valueExists(HKEY key, const std::string& name) {
  return pr::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == pr::ERROR_SUCCESS;
}

// At end of input it prints a newline, so the next output starts on its own line, and answers No.
// Otherwise the answer is trimmed and upper-cased, so " yes " becomes "YES" and gives true.
// Anything other than Y or YES is No.
bool confirm(std::istream& in, std::ostream& out, const std::string& question) {
  out << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(in, answer)) {
    out << '\n';
    return false;
  }
  answer = core::upperAscii(core::trimBlanks(answer));
  return answer == "Y" || answer == "YES";
}

// Always returns kExitFailed, so each caller can write "return failed(...)" on any store error.
int failed(std::ostream& err, LONG status) {
  err << (status == pr::ERROR_FILE_NOT_FOUND ? std::string(kNotFound) : "ERROR: " + pr::statusText(status)) << '\n';
  return kExitFailed;
}

// Returns the "TYPE    DATA" part of a query line. On a query error it writes the message, sets
// exitCode to kExitFailed and returns an empty string, so callers must test exitCode before
// printing.
std::string dataText(HKEY key, const std::string& name, std::ostream& err, int& exitCode) {
  app::Variant value;
  DWORD type = 0;
  const LONG status = app::reg::QueryValue(key, name, value, type);
  if (status == -1) {
    // A type the program does not read: show its bytes.
    DWORD size = 0;
    // The first call fills only size and the second fills a buffer of that size. Each byte prints
    // as two upper-case hex digits separated by spaces, so bytes 0a ff give "0A FF".
    pr::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    pr::RegQueryValueExA(key, name, nullptr, nullptr, bytes.data(), &size);
    std::string text;
    char hex[4];
    for (DWORD i = 0; i < size; ++i) {
      std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
      text += hex;
    }
    return typeName(type) + "    " + text;
  }
  if (status != pr::ERROR_SUCCESS) {
    exitCode = failed(err, status);
    return {};
  }
  // Integers print as unsigned hex, so a stored -1 shows as 0xffffffff. That is the longest
  // possible text and fits in hex[16].
  if (const auto* number = std::get_if<std::int32_t>(&value)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<std::uint32_t>(*number));
    return typeName(type) + "    " + hex;
  }
  // Every other variant is turned into text and escaped, because stored strings may hold control
  // characters.
  return typeName(type) + "    " + terminalText(app::variantText(value));
}

// With /v or /ve it prints one value under the key header. Without either, it lists every value in
// enumeration order, then a blank line, then each direct child key as a full path.
int query(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Options options = parseOptions(args, 1, {{"v", true}, {"ve", false}});
  if (options.positional.size() != 1) throw BadInput{"ERROR: query needs exactly one KEY."};
  const Key key = parseKey(options.positional[0]);
  const auto name = valueName(options);
  OpenedKey opened(key, pr::KEY_READ);
  if (opened.status() != pr::ERROR_SUCCESS) return failed(err, opened.status());

  int exitCode = kExitOk;
  if (name) {
    // A missing value exits 1 with the not-found line before anything is printed.
    if (!valueExists(opened.get(), *name)) return failed(err, pr::ERROR_FILE_NOT_FOUND);
    const std::string line = dataText(opened.get(), *name, err, exitCode);
    if (exitCode != kExitOk) return exitCode;
    out << '\n' << key.display() << "\n    " << displayName(*name) << "    " << line << "\n\n";
    return kExitOk;
  }

  out << '\n' << key.display() << '\n';
  std::vector<char> nameBuffer(16384);
  for (DWORD index = 0;; ++index) {
    // nameSize is reset to the buffer size on every pass, because RegEnumValueA replaces it with
    // the length of the name it wrote.
    DWORD nameSize = static_cast<DWORD>(nameBuffer.size());
    const LONG status =
        pr::RegEnumValueA(opened.get(), index, nameBuffer.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
    // ERROR_NO_MORE_ITEMS is the normal end of the list. Any other status stops with exit 1, after
    // the lines already printed.
    if (status == pr::ERROR_NO_MORE_ITEMS) break;
    if (status != pr::ERROR_SUCCESS) return failed(err, status);
    // Built from the length the call reported, not read as a C string.
    const std::string valueName(nameBuffer.data(), nameSize);
    const std::string line = dataText(opened.get(), valueName, err, exitCode);
    if (exitCode != kExitOk) return exitCode;
    out << "    " << displayName(valueName) << "    " << line << '\n';
  }
  out << '\n';
  std::vector<std::string> subkeys;
  std::vector<bool> flags;
  // Each child name prints after the key's full path and a backslash. The closing blank line
  // appears only when there was at least one child.
  app::reg::EnumSubKeys(subkeys, flags, pr::rootKeyName(key.root), key.path, false);
  for (const auto& subkey : subkeys) out << key.display() << '\\' << terminalText(subkey) << '\n';
  if (!subkeys.empty()) out << '\n';
  return kExitOk;
}

// Type and data are parsed before the store is touched, so bad data exits 2 without creating
// anything. Without a value name, the command only creates the key.
int add(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const Options options =
      parseOptions(args, 1, {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"f", false}});
  if (options.positional.size() != 1) throw BadInput{"ERROR: add needs exactly one KEY."};
  const Key key = parseKey(options.positional[0]);
  const auto name = valueName(options);
  const DWORD type = options.has("t") ? parseType(*options.value("t")) : pr::REG_SZ;
  std::string data = options.has("d") ? *options.value("d") : std::string();
  // With no /d, a string type stores an empty string and a DWORD type stores 0, since parseData
  // rejects an empty number.
  if (!options.has("d") && (type == pr::REG_DWORD || type == pr::REG_DWORD_BIG_ENDIAN)) data = "0";
  const std::vector<std::uint8_t> bytes = parseData(type, data);
  // This check comes after parsing, so a bad /t or /d is reported before a missing value name.
  if (!name && (options.has("t") || options.has("d")))
    throw BadInput{"ERROR: /t and /d need a value name (/v NAME or /ve)."};
  // Creating a bare root is refused, but with a value name a value may be set directly on a root.
  if (key.path.empty() && !name) throw BadInput{"ERROR: Give a key below the root to create."};

  HKEY handle = 0;
  DWORD disposition = 0;
  // Creates the key if it is absent, else opens it. The key therefore exists afterwards even if
  // the value write is cancelled or fails.
  const LONG created =
      pr::RegCreateKeyExA(key.root, key.path, 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &handle, &disposition);
  if (created != pr::ERROR_SUCCESS) return failed(err, created);
  // Closer releases the handle on every return below, including the cancelled and failed ones.
  struct Closer {
    HKEY h;
    ~Closer() { pr::RegCloseKey(h); }
  } closer{handle};

  if (name) {
    // The prompt appears only when the value already exists and /f is absent. No, or end of input,
    // cancels with exit 1 and keeps the old data.
    if (valueExists(handle, *name) && !options.has("f") &&
        !confirm(in, out, "Value " + displayName(*name) + " exists, overwrite")) {
      out << "The operation was cancelled.\n";
      return kExitFailed;
    }
    const LONG status =
        pr::RegSetValueExA(handle, *name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    if (status != pr::ERROR_SUCCESS) return failed(err, status);
  }
  // Also printed when only the key was created or opened.
  out << "The operation completed successfully.\n";
  return kExitOk;
}

// Deletes one value (/v or /ve) or the key with everything under it. The key is opened first, so a
// missing key reports not found before any prompt.
int remove(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const Options options = parseOptions(args, 1, {{"v", true}, {"ve", false}, {"f", false}});
  if (options.positional.size() != 1) throw BadInput{"ERROR: delete needs exactly one KEY."};
  const Key key = parseKey(options.positional[0]);
  const auto name = valueName(options);
  // Refused before the open, so /f cannot remove a root either.
  if (!name && key.path.empty()) throw BadInput{"ERROR: A root key cannot be deleted."};
  OpenedKey opened(key, pr::KEY_ALL_ACCESS);
  if (opened.status() != pr::ERROR_SUCCESS) return failed(err, opened.status());

  LONG status = 0;
  if (name) {
    if (!valueExists(opened.get(), *name)) return failed(err, pr::ERROR_FILE_NOT_FOUND);
    if (!options.has("f") && !confirm(in, out, "Delete the registry value " + displayName(*name))) {
      out << "The operation was cancelled.\n";
      return kExitFailed;
    }
    status = pr::RegDeleteValueA(opened.get(), *name);
  } else {
    if (!options.has("f") && !confirm(in, out, "Permanently delete the registry key " + key.display())) {
      out << "The operation was cancelled.\n";
      return kExitFailed;
    }
    // The tree is deleted by root and path, not through the open handle. That handle stays open
    // until opened goes out of scope.
    status = pr::RegDeleteTreeA(key.root, key.path);
  }
  if (status != pr::ERROR_SUCCESS) return failed(err, status);
  out << "The operation completed successfully.\n";
  return kExitOk;
}

int exportKey(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const Options options = parseOptions(args, 1, {{"y", false}});
  if (options.positional.size() != 2) throw BadInput{"ERROR: export needs a KEY and a FILE."};
  const Key key = parseKey(options.positional[0]);
  const std::string file = options.positional[1];

  const pr::RegistrySnapshot snapshot = pr::loadRegistry();
  if (snapshot.status != pr::ERROR_SUCCESS) return failed(err, snapshot.status);
  // Each path level is looked up in turn, and once one is missing, node stays null. stored
  // collects node->name at each level, so the export uses names as stored rather than as typed.
  const auto names = pr::splitKeyPath(key.path);
  const pr::KeyNode* node = snapshot.parsed->tree.root(key.root);
  std::vector<std::string> stored;
  for (const auto& n : names) {
    node = node ? node->findSubkey(n) : nullptr;
    if (node) stored.push_back(node->name);
  }
  // An empty path leaves node at the root's own node, so the whole root is exported.
  if (!node) return failed(err, pr::ERROR_FILE_NOT_FOUND);

  std::error_code ec;
  // If exists fails, it reports false, so the write then goes ahead without a prompt.
  if (std::filesystem::exists(file, ec) && !options.has("y") &&
      !confirm(in, out, "File " + file + " already exists. Overwrite the file")) {
    out << "The operation was cancelled.\n";
    return kExitFailed;
  }
  // The subtree is formatted only after the overwrite question has been answered.
  const std::string text = pr::formatRegistrySubtree(snapshot.parsed->tree, key.root, stored);
  // A plain write, not a rename: FILE may be a terminal or a pipe.
  platform::files::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  bool ok = fd.valid();
  // Loops because write may accept fewer bytes than asked. EINTR retries, and any other result of
  // zero or less ends with ok false.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // errno is saved before close() runs, because close() can change it.
  const int error = errno;
  // A failed open, write or close all end the same way: exit 1 with the saved error text.
  if (!fd.close() || !ok) {
    err << "ERROR: Cannot write " << file << ": " << std::strerror(error) << '\n';
    return kExitFailed;
  }
  out << "The operation completed successfully.\n";
  return kExitOk;
}

// A hand-edited file with lines the store cannot read still works; say so,
// since those lines take effect nowhere until fixed.
void warnAboutDamage(std::ostream& err) {
  // This loads the store again, separately from the command's own reads. A load error is silent
  // here and left to the command.
  const pr::RegistrySnapshot snapshot = pr::loadRegistry();
  if (snapshot.status != pr::ERROR_SUCCESS || !snapshot.parsed->damaged()) return;
  err << "WARNING: " << pr::registryFilePath().string();
  // An oversized file is reported alone, because it was never parsed. The byte limit is shifted
  // right by 20 to print it in MiB.
  if (snapshot.parsed->tooLarge) {
    err << " is larger than " << (pr::kMaxRegistryFileBytes >> 20)
        << " MiB and was not read. The next change keeps it in a .bad-<time> copy beside it and starts afresh.\n";
    return;
  }
  // The header and bad-line reports join into one sentence, e.g. "does not start with ... and has
  // lines that cannot be read: 3 7."
  if (snapshot.parsed->headerMissing) err << " does not start with \"" << pr::kRegistryFileHeader << "\"";
  if (!snapshot.parsed->damagedLines.empty()) {
    err << (snapshot.parsed->headerMissing ? " and" : "") << " has lines that cannot be read:";
    for (int line : snapshot.parsed->damagedLines) err << ' ' << line;
  }
  err << ". The next change keeps the file as it is now in a .bad-<time> copy beside it.\n";
}

}  // namespace

// Commands match in any letter case because args[0] is upper-cased. The unknown-command message
// echoes the original spelling.
int runRegTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "ERROR: Missing command.\n\n" << kUsage;
    return kExitBadInput;
  }
  const std::string command = core::upperAscii(args[0]);
  if (command == "/?" || command == "-H" || command == "--HELP" || command == "HELP") {
    out << kUsage;
    return kExitOk;
  }
  if (command == "--VERSION") {
    out << "velmora-reg (Velmora) " << VELMORA_VERSION << '\n';
    return kExitOk;
  }
  // The damage warning runs before every store command, even an unknown one, and exceptions it
  // throws are caught below too.
  try {
    warnAboutDamage(err);
    if (command == "QUERY") return query(args, out, err);
    if (command == "ADD") return add(args, in, out, err);
    if (command == "DELETE") return remove(args, in, out, err);
    if (command == "EXPORT") return exportKey(args, in, out, err);
    err << "ERROR: Unknown command \"" << args[0] << "\".\n\n" << kUsage;
    return kExitBadInput;
  } catch (const BadInput& bad) {
    err << bad.message << "\nType \"velmora-reg /?\" for usage.\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    err << "ERROR: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace regtool
