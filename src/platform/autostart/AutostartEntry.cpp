#include "platform/autostart/AutostartEntry.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ConfigHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

namespace platform::autostart {
namespace {

// Characters that make the Desktop Entry rules require a quoted argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string quoteArgument(const std::string& argument) {
  std::string doubled;  // "%" starts a field code; a literal one is "%%"
  for (char c : argument) {
    doubled.push_back(c);
    if (c == '%') doubled.push_back('%');
  }
  if (!doubled.empty() && doubled.find_first_of(kReserved) == std::string::npos) return doubled;
  std::string quoted = "\"";
  for (char c : doubled) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + '"';
}

// The general escapes of string values, applied after quoting: a literal
// backslash inside a quoted argument therefore ends up as four.
std::string escapeStringValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::filesystem::path autostartEntryPath(const std::string& fileName) {
  return files::configHome() / "autostart" / fileName;
}

std::string execLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = quoteArgument(program);
  for (const auto& argument : arguments) line += ' ' + quoteArgument(argument);
  return escapeStringValue(line);
}

std::string desktopEntryText(const AutostartEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + escapeStringValue(entry.name) + '\n';
  if (!entry.comment.empty()) text += "Comment=" + escapeStringValue(entry.comment) + '\n';
  text += "Exec=" + execLine(entry.program, entry.arguments) + '\n';
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool writeAutostartEntry(const AutostartEntry& entry) {
  const std::filesystem::path path = autostartEntryPath(entry.fileName);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return false;
  const std::filesystem::path temporary = path.parent_path() / ('.' + entry.fileName + ".tmp-" + std::to_string(::getpid()));
  std::filesystem::remove(temporary, ec);
  return files::replaceFileAtomically(path, temporary, desktopEntryText(entry), 0644) == 0;
}

bool removeAutostartEntry(const std::string& fileName) {
  std::error_code ec;
  std::filesystem::remove(autostartEntryPath(fileName), ec);
  return !ec;
}

std::string installedProgramPath(const std::string& linkText, const struct stat& running) {
  // The link names the running file as it is: that is the path to keep.
  struct stat named {};
  if (::stat(linkText.c_str(), &named) == 0 && named.st_dev == running.st_dev && named.st_ino == running.st_ino)
    return linkText;
  // The running file was deleted: the kernel adds " (deleted)". When a
  // package upgrade replaced it, its path names the new program under the
  // same name, which is what a start at login should run.
  constexpr std::string_view kDeleted = " (deleted)";
  if (linkText.size() > kDeleted.size() && linkText.ends_with(kDeleted)) {
    const std::string installed = linkText.substr(0, linkText.size() - kDeleted.size());
    struct stat st {};
    if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(installed.c_str(), X_OK) == 0)
      return installed;
  }
  // Removed and not replaced (or unknown): no path would start anything.
  return {};
}

std::string executablePath() {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  struct stat running {};
  if (ec || ::stat("/proc/self/exe", &running) != 0) return {};
  return installedProgramPath(path.string(), running);
}

}  // namespace platform::autostart
