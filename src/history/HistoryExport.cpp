/*
 * Renders probe records as CSV lines or JSON objects and streams them to a sink in the order the
 * store reads them. exportKept writes the header or opening bracket, then one piece per kept row,
 * and stops the store read as soon as the sink refuses a piece. isoTime, csvField and jsonString
 * are the formatting helpers shared with other callers.
 */
#include "history/HistoryExport.h"

#include "insight/RoundTripText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace history {

std::string isoTime(std::int64_t utcMs) {
  // Rounds toward earlier seconds for times before 1970: -1 ms gives second -1 and millis 999, not
  // second 0 and millis -1.
  const std::time_t seconds = static_cast<std::time_t>(utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000);
  const int millis = static_cast<int>(utcMs - static_cast<std::int64_t>(seconds) * 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

std::string csvField(const std::string& value) {
  // A spreadsheet opening the file runs a field that starts with one of
  // these as a formula, and a target is whatever the user (or a settings
  // file) typed: a leading apostrophe keeps such a field text, as OWASP's
  // advice on CSV injection has it. JSON has no such reader and is left as is.
  const bool formulaLike = !value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos;
  // The apostrophe is added before quoting is decided, so it ends up inside the quotes: -1,5
  // becomes "'-1,5".
  const std::string text = formulaLike ? "'" + value : value;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string jsonString(const std::string& value) {
  std::string out = "\"";
  for (unsigned char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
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

namespace {

std::string csvLine(const ProbeRecord& r) {
  std::string line = isoTime(r.utcMs);
  line += ',';
  line += csvField(r.target);
  line += ',';
  line += csvField(r.address);
  line += ',';
  line += csvField(r.method);
  line += ',';
  line += std::to_string(r.status);
  line += ',';
  // A probe without a round trip leaves the last field empty.
  if (r.roundTrip) line += insight::roundTripText(*r.roundTrip);
  line += "\r\n";
  return line;
}

std::string jsonObject(const ProbeRecord& r) {
  return "{\"time_utc\":\"" + isoTime(r.utcMs) + "\",\"target\":" + jsonString(r.target) +
         ",\"address\":" + jsonString(r.address) + ",\"method\":" + jsonString(r.method) +
         ",\"status\":" + std::to_string(r.status) +
         ",\"rtt_ms\":" +
         (r.roundTrip ? insight::roundTripText(*r.roundTrip) : std::string("null")) + "}";
}

ExportResult exportKept(const HistoryStore& store, const HistoryStore::Query& query, ExportFormat format,
                        const ExportSink& sink, const std::function<bool(const ProbeRecord&)>& keep) {
  const bool csv = format == ExportFormat::Csv;
  ExportResult result;
  result.written = sink(csv ? "time_utc,target,address,method,status,rtt_ms\r\n" : "[");
  if (!result.written) return result;
  result.store = store.read(query, [&](const HistoryStore::Row& row) {
    // A row the filter drops lets the read go on without being counted.
    if (keep && !keep(row.record)) return true;
    // The separator depends on how many rows were already written: the first object follows a bare
    // newline, and each later one a comma and newline.
    const std::string piece = csv ? csvLine(row.record) : (result.rows ? ",\n" : "\n") + jsonObject(row.record);
    if (!sink(piece)) {
      result.written = false;
      return false;
    }
    ++result.rows;
    return true;
  });
  // This is skipped once the sink has refused a piece, so nothing is sent after a refusal. Zero
  // rows give "[]" and a newline.
  if (!csv && result.written) result.written = sink(result.rows ? "\n]\n" : "]\n");
  return result;
}

}  // namespace

ExportResult exportRows(const HistoryStore& store, const HistoryStore::Query& query, ExportFormat format,
                        const ExportSink& sink) {
  return exportKept(store, query, format, sink, {});
}

ExportResult exportRows(const HistoryStore& store, const HistoryStore::Query& query, ExportFormat format,
                        const ExportSink& sink, const std::vector<std::string>& targets) {
  // Each row is checked by a linear search of the list. An empty list keeps no rows but still
  // writes the header or brackets.
  return exportKept(store, query, format, sink, [&targets](const ProbeRecord& record) {
    return std::find(targets.begin(), targets.end(), record.target) != targets.end();
  });
}

}  // namespace history
