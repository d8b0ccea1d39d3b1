#include "EchoToolReport.h"

#include "insight/RoundTripText.h"
#include "platform/icmp/IpStatus.h"

#include <cstdio>
#include <ctime>

namespace echo_tool {
namespace {

// Length of the UTF-8 sequence starting at text[at], or 0 when it is not a
// well-formed one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // Narrowing the second byte's range rejects the forms a lead alone cannot: after E0 a byte below
  // A0 is overlong, after ED one above 9F is a surrogate, after F0 below 90 is overlong and after
  // F4 above 8F passes U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they only start overlong two-byte forms; continuation bytes 80
  // to BF and leads F5 to FF fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed too.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string jsonString(const std::string& value) {
  std::string out = "\"";
  for (std::size_t at = 0; at < value.size();) {
    const auto c = static_cast<unsigned char>(value[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8Length(value, at);
      if (length == 0) {
        out += "\\ufffd";
        ++at;
      } else {
        out.append(value, at, length);
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string fixed3(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

std::string isoUtcTime(std::int64_t utcMs) {
  // Floors toward minus infinity so the milliseconds stay in 0 to 999: -1 gives seconds -1 and
  // millis 999, printed as 23:59:59.999 of the day before the epoch.
  const std::int64_t seconds = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
  const int millis = static_cast<int>(utcMs - seconds * 1000);
  const auto asTime = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&asTime, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

std::optional<std::chrono::microseconds> measuredRoundTrip(const ping::ProbeOutcome& outcome) {
  // The microsecond measure wins; whole milliseconds are the fallback.
  if (outcome.roundTrip) return outcome.roundTrip;
  if (outcome.roundTripMs) return std::chrono::milliseconds(*outcome.roundTripMs);
  return std::nullopt;
}

std::string probeJson(const ping::ProbeOutcome& outcome, std::int64_t utcMs) {
  const std::optional<std::chrono::microseconds> roundTrip = measuredRoundTrip(outcome);
  // rtt_ms is a bare number or the literal null; every text field goes through jsonString.
  return "{\"time_utc\":\"" + isoUtcTime(utcMs) + "\",\"target\":" + jsonString(outcome.target) +
         ",\"address\":" + jsonString(outcome.addressText) + ",\"method\":" + jsonString(outcome.method) +
         ",\"status\":" + std::to_string(outcome.status) +
         ",\"rtt_ms\":" + (roundTrip ? insight::roundTripText(*roundTrip) : "null") + "}";
}

std::string summaryText(const std::string& target, const insight::ProbeStatistics& s, std::size_t errors,
                        std::int64_t elapsedMs) {
  char loss[32];
  // %g drops trailing zeros, so 10 prints as "10%" and a third as "33.3333%".
  std::snprintf(loss, sizeof loss, "%g%%", s.lossPercent);
  std::string text = "--- " + target + " velmora-echo statistics ---\n" + std::to_string(s.sent) +
                     " packets transmitted, " + std::to_string(s.received) + " received, ";
  if (errors) text += "+" + std::to_string(errors) + " errors, ";
  text += std::string(loss) + " packet loss, time " + std::to_string(elapsedMs) + "ms\n";
  // The rtt line needs all four figures; one missing leaves the whole line out.
  if (s.minMs && s.avgMs && s.maxMs && s.stddevMs)
    text += "rtt min/avg/max/mdev = " + fixed3(*s.minMs) + "/" + fixed3(*s.avgMs) + "/" + fixed3(*s.maxMs) + "/" +
            fixed3(*s.stddevMs) + " ms\n";
  if (s.jitterMs && s.meanAbsoluteDiffMs)
    text += "jitter = " + fixed3(*s.jitterMs) + " ms (RFC 3550), " + fixed3(*s.meanAbsoluteDiffMs) +
            " ms mean difference\n";
  return text;
}

std::string hostSummaryLine(const std::string& target, std::size_t width, const insight::ProbeStatistics& s) {
  std::string line = target;
  // A name longer than width is kept whole, not cut.
  if (line.size() < width) line.append(width - line.size(), ' ');
  // Integer division truncates: 3 sent and 2 received give 33; with nothing sent the loss is 0
  // instead of a division by zero.
  const std::size_t lostPercent = s.sent ? (s.sent - s.received) * 100 / s.sent : 0;
  line += " : xmt/rcv/%loss = " + std::to_string(s.sent) + "/" + std::to_string(s.received) + "/" +
          std::to_string(lostPercent) + "%";
  if (s.received && s.minMs && s.avgMs && s.maxMs)
    line += ", min/avg/max = " + fixed3(*s.minMs) + "/" + fixed3(*s.avgMs) + "/" + fixed3(*s.maxMs);
  return line;
}

ShownProbe shownProbe(std::uint32_t status, std::int32_t roundTripMs, const ping::LatencyThresholds& thresholds) {
  // The overlay's rules: the time in its class colour for a reply, the
  // status text (empty where the table lists none) in red otherwise.
  if (status == platform::icmp::IP_SUCCESS)
    return {"Ping: " + std::to_string(roundTripMs) + "ms", ping::latencyPicture(roundTripMs, thresholds)};
  if (status == platform::icmp::IP_REQ_TIMED_OUT) return {"Request Timeout", ping::TrayPicture::Red};
  return {ping::statusText(status), ping::TrayPicture::Red};
}

}  // namespace echo_tool
