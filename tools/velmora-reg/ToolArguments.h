// Reading velmora-reg's command line: the key, the switches, the value
// types and their data. Anything wrong is reported as BadInput, with the
// message the user sees.
#pragma once

#include "platform/registry/RegistryTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace regtool {

struct BadInput {
  std::string message;
};

struct Key {
  platform::registry::HKEY root = 0;
  std::string path;  // without the root, backslash-separated
  std::string display() const;
};

// ROOT[\path]; full and short root names, any letter case.
Key parseKey(const std::string& text);

// Switches after the positional arguments: "/v NAME", "/ve", "/f", ...; "-"
// works as well as "/", letter case does not matter.
struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::optional<std::string>> switches;

  bool has(const std::string& name) const { return switches.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;
};

// known: switch name (lower case) -> whether it takes a value.
Options parseOptions(const std::vector<std::string>& args, std::size_t first, const std::map<std::string, bool>& known);

// The value name from /v or /ve ("" for the default value); nullopt when
// neither was given.
std::optional<std::string> valueName(const Options& options);

std::string typeName(platform::registry::DWORD type);
platform::registry::DWORD parseType(const std::string& text);

// The bytes to store for data of the given type.
std::vector<std::uint8_t> parseData(platform::registry::DWORD type, const std::string& data);

}  // namespace regtool
