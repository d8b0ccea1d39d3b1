#include "JsonSplice.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace designtool {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipSpace(const QByteArray& text, qsizetype at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// End of the string literal starting at text[at] == '"' (one past its
// closing quote), or -1.
qsizetype skipString(const QByteArray& text, qsizetype at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') ++at;
    else if (text[at] == '"') return at + 1;
  }
  return -1;
}

// End of the value starting at text[at]. The text was already accepted by
// the JSON parser, so this only has to find where the value stops: nesting is
// counted, not followed, so no document is deep enough to exhaust the stack.
qsizetype skipValue(const QByteArray& text, qsizetype at) {
  if (at >= text.size()) return -1;
  if (text[at] == '"') return skipString(text, at);
  if (text[at] != '{' && text[at] != '[') {
    while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
    return at;
  }
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = skipString(text, at);
      if (at < 0) return -1;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (--depth == 0) return at + 1;
    }
    ++at;
  }
  return -1;
}

struct MemberSpan {
  qsizetype valueBegin = -1;
  qsizetype valueEnd = -1;
};

// The last member named key of the object whose text starts at begin.
std::optional<MemberSpan> findLastMember(const QByteArray& text, qsizetype begin, const QString& key) {
  qsizetype at = skipSpace(text, begin);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  at = skipSpace(text, at + 1);
  std::optional<MemberSpan> found;
  while (at < text.size() && text[at] != '}') {
    const qsizetype keyEnd = skipString(text, at);
    if (text[at] != '"' || keyEnd < 0) return std::nullopt;
    // The key as the parser reads it, escapes and all.
    const QJsonArray decoded = QJsonDocument::fromJson("[" + text.mid(at, keyEnd - at) + "]").array();
    at = skipSpace(text, keyEnd);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    const qsizetype valueBegin = skipSpace(text, at + 1);
    const qsizetype valueEnd = skipValue(text, valueBegin);
    if (valueEnd < 0) return std::nullopt;
    if (decoded.size() == 1 && decoded.at(0).toString() == key) found = MemberSpan{valueBegin, valueEnd};
    at = skipSpace(text, valueEnd);
    if (at < text.size() && text[at] == ',') at = skipSpace(text, at + 1);
  }
  return found;
}

}  // namespace

std::optional<TextSpan> memberValueSpan(const QByteArray& json, const QStringList& path) {
  QJsonParseError error{};
  if (!QJsonDocument::fromJson(json, &error).isObject() || error.error != QJsonParseError::NoError || path.isEmpty())
    return std::nullopt;
  MemberSpan span{skipSpace(json, 0), -1};
  for (const QString& key : path) {
    const auto member = findLastMember(json, span.valueBegin, key);
    if (!member) return std::nullopt;
    span = *member;
  }
  return TextSpan{span.valueBegin, span.valueEnd};
}

}  // namespace designtool
