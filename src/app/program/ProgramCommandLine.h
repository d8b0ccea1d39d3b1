// What Velmora's desktop programs answer on their command line before they
// need a display: the options a packager or a terminal user tries first.
// Everything else on the command line is Qt's (-platform, -display, ...) or
// ignored, as it always was.
#pragma once

#include <string>
#include <string_view>

namespace app {

enum class InformationalOption { None, Help, Version };

// --help (-h) or --version (-V) anywhere on the command line; help wins.
InformationalOption informationalOption(int argc, char** argv);

// Whether the command line names Qt's platform (-platform offscreen needs no
// display) or the X display (-display :1) itself, so the environment alone
// does not tell whether there is a display to try.
bool namesDisplayOrPlatform(int argc, char** argv);

// "velmora (Velmora) 1.0.3"
std::string versionLine(std::string_view program);

// velmora's --help.
extern const char* const kProgramHelp;

// The one line a desktop program prints when it finds no display, saying
// why (reason) and which tools work from a terminal.
std::string noDisplayLine(std::string_view program, std::string_view reason);

}  // namespace app
