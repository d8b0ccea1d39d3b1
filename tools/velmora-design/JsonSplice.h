// Changing one member of a JSON document in place: the new value is put into
// the original text where the old one stood, so everything else (members the
// tool does not know, repeated keys, order, spacing) stays byte for byte.
// Re-serialising a parsed document would merge repeated keys and drop or
// reorder what the parser's model does not keep.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace designtool {

// Where the value at the object path (e.g. {"controls", "Logo"}) stands in
// the text: [begin, end). Where a key repeats, the last one counts: that is
// the one a reader takes. nullopt when the text is not a JSON object or a
// member on the path is missing or not an object.
struct TextSpan {
  qsizetype begin = 0;
  qsizetype end = 0;
};
std::optional<TextSpan> memberValueSpan(const QByteArray& json, const QStringList& path);

}  // namespace designtool
