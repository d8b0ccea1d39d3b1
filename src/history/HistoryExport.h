// The history written out as CSV or JSON, the same bytes whether the
// command-line tool or the history window asks for them.
#pragma once

#include "history/HistoryStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace history {

enum class ExportFormat { Csv, Json };

// 2026-12-13T02:36:26.123Z
std::string isoTime(std::int64_t utcMs);

// RFC 4180: a field with a comma, quote or line break is quoted, quotes
// doubled.
std::string csvField(const std::string& value);

std::string jsonString(const std::string& value);

// Receives the export piece by piece; returns false when it could not take
// a piece (a full disk), which ends the export.
using ExportSink = std::function<bool(std::string_view text)>;

struct ExportResult {
  StoreResult store;          // what reading the store said
  bool written = true;        // false: the sink refused a piece
  std::size_t rows = 0;
  explicit operator bool() const { return static_cast<bool>(store) && written; }
};

// Writes the rows of the query in the order they were recorded: CSV with a
// header line and CRLF line ends, or a JSON array of one object per probe.
// The column keeps its name rtt_ms, so what reads it goes on reading it;
// the number carries the microseconds as three decimals (0.046).
// A failed read still closes the JSON array, so what was written parses.
ExportResult exportRows(const HistoryStore& store, const HistoryStore::Query& query, ExportFormat format,
                        const ExportSink& sink);
// The same, of the listed targets' rows only, in the same layout: every row
// keeps its target field, so an export of several targets tells them apart.
ExportResult exportRows(const HistoryStore& store, const HistoryStore::Query& query, ExportFormat format,
                        const ExportSink& sink, const std::vector<std::string>& targets);

}  // namespace history
