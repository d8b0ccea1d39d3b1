/*
 * Answers --help and --version and builds the lines the desktop programs print before Qt starts,
 * all from argv and fixed text, with no display needed.
 */
#include "app/program/ProgramCommandLine.h"

namespace app {

const char* const kProgramHelp =
    "Usage: velmora [--help | --version]\n"
    "Velmora watches the round-trip time to one host: every few seconds it sends an\n"
    "ICMP echo and shows the result in a floating overlay and in the colour of its\n"
    "tray icon. It is a desktop program for an X11 or Wayland session and takes no\n"
    "other options of its own (Qt's, such as -platform NAME, go to Qt). A second\n"
    "start opens the running one's settings window.\n"
    "\n"
    "Its settings are the stored values in $XDG_CONFIG_HOME/velmora/registry.reg\n"
    "(~/.config when unset), edited in the settings window or with velmora-reg.\n"
    "From a terminal, velmora-echo pings a host the way Velmora does and\n"
    "velmora-history reads the probe history. See velmora(1).\n";

// Scans every argument after argv[0]. Help returns at once, while version is only remembered, so
// {velmora, -V, -h} reaches i 2 and gives Help.
InformationalOption informationalOption(int argc, char** argv) {
  InformationalOption found = InformationalOption::None;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return InformationalOption::Help;
    if (arg == "--version" || arg == "-V") found = InformationalOption::Version;
  }
  return found;
}

// Only these exact spellings count; a joined form such as -platform=offscreen is not matched.
bool namesDisplayOrPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform" || arg == "-display" || arg == "--display") return true;
  }
  return false;
}

// VELMORA_VERSION has to be supplied by the build as a string, since it is appended here.
std::string versionLine(std::string_view program) {
  return std::string(program) + " (Velmora) " + VELMORA_VERSION;
}

// The program name opens the line and is repeated in the advice: program "velmora" with reason
// "cannot open the display" gives "velmora: cannot open the display; velmora is a desktop program
// ...".
std::string noDisplayLine(std::string_view program, std::string_view reason) {
  const std::string name(program);
  return name + ": " + std::string(reason) + "; " + name +
         " is a desktop program for an X11 or Wayland session (from a terminal, velmora-echo pings a host "
         "the way Velmora does and velmora-history reads the probe history)";
}

}  // namespace app
