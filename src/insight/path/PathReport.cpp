#include "insight/path/PathReport.h"

#include <cstdio>
#include <ctime>

namespace insight::path {
namespace {

// Formats one double through snprintf into a 64-byte buffer; snprintf truncates longer output
// instead of overflowing.
std::string printf1(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string jsonNumber(const std::optional<double>& value) {
  // Three decimals, so 12.5 becomes 12.500; an empty optional becomes the literal null.
  return value ? printf1("%.3f", *value) : std::string("null");
}

}  // namespace

std::string pathReportText(const std::string& localHost, std::int64_t startUtcSeconds,
                           const std::vector<HopFigures>& hops) {
  char start[64];
  const std::time_t t = static_cast<std::time_t>(startUtcSeconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  std::strftime(start, sizeof start, "%Y-%m-%dT%H:%M:%S+0000", &utc);
  // The host column is as wide as the longest name, 25 at least.
  std::size_t width = 25;
  // One more than the longest shown address, 25 at least: a 30-character address gives 31.
  for (const HopFigures& hop : hops) width = std::max(width, hop.address.value_or("???").size() + 1);
  std::string text = std::string("Start: ") + start + "\n";
  char line[512];
  // "Loss%" ends where the hops' loss figures end.
  std::snprintf(line, sizeof line, "HOST: %-*s Loss%%   Snt   Last   Avg  Best  Wrst StDev\n",
                static_cast<int>(width + 2), localHost.c_str());
  text += line;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const HopFigures& h = hops[i];
    // The host field is width-1 wide after "NNN.|-- ". For example, hop 3 prints as "  3.|-- ".
    std::snprintf(line, sizeof line, "%3zu.|-- %-*s %5.1f%% %5zu %6.1f %5.1f %5.1f %5.1f %5.1f\n", i + 1,
                  static_cast<int>(width - 1), h.address.value_or("???").c_str(), h.lossPercent, h.sent,
                  h.lastMs.value_or(0), h.avgMs.value_or(0), h.bestMs.value_or(0), h.worstMs.value_or(0),
                  h.stddevMs.value_or(0));
    text += line;
  }
  return text;
}

std::string pathReportJson(const std::string& target, const std::vector<HopFigures>& hops,
                           const std::vector<std::string>& verdict) {
  std::string out = "{\"target\":" + jsonString(target) + ",\"hops\":[";
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const HopFigures& h = hops[i];
    // A comma goes before every hop but the first.
    if (i) out += ",";
    out += "{\"hop\":" + std::to_string(i + 1) +
           ",\"address\":" + (h.address ? jsonString(*h.address) : std::string("null")) +
           ",\"loss_percent\":" + printf1("%.1f", h.lossPercent) + ",\"sent\":" + std::to_string(h.sent) +
           ",\"last_ms\":" + jsonNumber(h.lastMs) + ",\"avg_ms\":" + jsonNumber(h.avgMs) +
           ",\"best_ms\":" + jsonNumber(h.bestMs) + ",\"worst_ms\":" + jsonNumber(h.worstMs) +
           ",\"stddev_ms\":" + jsonNumber(h.stddevMs) + ",\"jitter_ms\":" + jsonNumber(h.jitterMs) + "}";
  }
  out += "]";
  // With no sentences the "verdict" key is left out entirely rather than written as an empty
  // array.
  if (!verdict.empty()) {
    out += ",\"verdict\":[";
    for (std::size_t i = 0; i < verdict.size(); ++i) out += (i ? "," : "") + jsonString(verdict[i]);
    out += "]";
  }
  return out + "}";
}

}  // namespace insight::path
