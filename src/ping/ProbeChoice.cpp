/*
 * Turns the stored method text into a ProbeChoice by exact matches on its trimmed, lower-cased
 * form, and prints a measured method back as text.
 */
#include "ping/ProbeChoice.h"

#include <algorithm>
#include <cctype>

namespace ping {
namespace {

// Only spaces and tabs are cut, from both ends; any other whitespace stays in the text and then
// fails every match.
std::string trimmedLower(const std::string& text) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string out = text.substr(begin, end - begin);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<ProbeChoice> parseProbeChoice(const std::string& text) {
  const std::string wanted = trimmedLower(text);
  if (wanted.empty() || wanted == "auto") return ProbeChoice{};
  if (wanted == "icmp") return ProbeChoice{ProbeChoice::Kind::Icmp, 0};
  const std::string prefix = "tcp:";
  // For a text shorter than the prefix, compare looks only at what is there, so "tc" gives nothing
  // here instead of throwing.
  if (wanted.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = wanted.substr(prefix.size());
  // Five digits at most, so the number cannot overflow before the range check.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Leading zeros pass, so "tcp:00080" gives port 80; "tcp:0" and "tcp:65536" fall outside the
  // range and give nothing.
  const long port = std::stol(digits);
  if (port < 1 || port > 65535) return std::nullopt;
  return ProbeChoice{ProbeChoice::Kind::Tcp, static_cast<std::uint16_t>(port)};
}

std::string methodName(bool tcp, std::uint16_t port) {
  return tcp ? "tcp:" + std::to_string(port) : "icmp";
}

}  // namespace ping
