// The desktop's "start at login" list: one Desktop Entry file per program in
// $XDG_CONFIG_HOME/autostart, which session managers run at login.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::autostart {

struct AutostartEntry {
  std::string fileName;  // e.g. "velmora.desktop"
  std::string name;      // shown by session settings
  std::string comment;
  std::string program;   // full path of the executable
  std::vector<std::string> arguments;
};

std::filesystem::path autostartEntryPath(const std::string& fileName);

// The Exec value for program and arguments: each one quoted where the
// Desktop Entry rules require it, "%" doubled, then escaped as a string value.
std::string execLine(const std::string& program, const std::vector<std::string>& arguments);

// The whole file's text.
std::string desktopEntryText(const AutostartEntry& entry);

// Writes (atomically) or removes the entry; true on success. Removing an
// entry that does not exist succeeds.
bool writeAutostartEntry(const AutostartEntry& entry);
bool removeAutostartEntry(const std::string& fileName);

// The running program's executable, from /proc/self/exe: the path it was
// started from, or, when that file was replaced while it runs (a package
// upgrade: the link then ends in " (deleted)"), the path of the installed
// program that replaced it. "" when unknown or removed without replacement.
std::string executablePath();

// The decision executablePath makes, for the text of /proc/self/exe and the
// identity of the running file (stat of /proc/self/exe).
std::string installedProgramPath(const std::string& linkText, const struct stat& running);

}  // namespace platform::autostart
