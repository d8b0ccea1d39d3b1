// The design-time property set each user control keeps: named values read
// with a default and written with the same default, so a value equal to its
// default is never stored and a missing key reads as its default. Sets keep
// the order in which keys were written; on disk (and in the compiled-in form
// designs) a set is a JSON array of [key, value] pairs:
//
//   [["Caption", "Ping: 0ms"], ["Borders", 2], ["Transparent", false],
//    ["BackColor", 2147483663], ["Font", {"font": {"name": "Verdana", ...}}],
//    ["Image", {"bytes": "<base64>"}]]
//
// Numbers, colours and Booleans are plain JSON values; fonts, pictures and
// byte arrays are one-member objects naming their kind.
#pragma once

#include "core/Colors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// A font as the design stores it: face, size in points and style flags.
struct FontDesc {
  QString name = QStringLiteral("MS Sans Serif");
  double size = 8.25;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  int weight = 400;
  int charset = 0;

  friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

class PropertyBag {
 public:
  PropertyBag() = default;

  // Parses a stored set; nullopt when the text is not a set of pairs.
  static std::optional<PropertyBag> fromJson(const QByteArray& json);
  static std::optional<PropertyBag> fromJsonArray(const QJsonArray& pairs);
  QByteArray toJson() const;
  QJsonArray toJsonArray() const;

  // Reads: a missing key, or a value of another kind, gives the default.
  std::int32_t readInt(const QString& key, std::int32_t defaultValue) const;
  double readDouble(const QString& key, double defaultValue) const;
  bool readBool(const QString& key, bool defaultValue) const;
  QString readText(const QString& key, const QString& defaultValue) const;
  core::OleColor readColor(const QString& key, core::OleColor defaultValue) const;
  FontDesc readFont(const QString& key, const FontDesc& defaultValue) const;
  // Byte arrays and pictures (in file form) have no default but "none".
  std::optional<QByteArray> readBytes(const QString& key) const;

  // Writes: a value equal to its default removes the key instead.
  void writeInt(const QString& key, std::int32_t value, std::int32_t defaultValue);
  void writeDouble(const QString& key, double value, double defaultValue);
  void writeBool(const QString& key, bool value, bool defaultValue);
  void writeText(const QString& key, const QString& value, const QString& defaultValue);
  void writeColor(const QString& key, core::OleColor value, core::OleColor defaultValue);
  void writeFont(const QString& key, const FontDesc& value, const FontDesc& defaultValue);
  // An empty array is "none" and removes the key.
  void writeBytes(const QString& key, const QByteArray& value);

  bool contains(const QString& key) const;
  QStringList keys() const;  // in the order they were first written
  void clear() { entries_.clear(); }
  bool isEmpty() const { return entries_.empty(); }

  friend bool operator==(const PropertyBag&, const PropertyBag&) = default;

 private:
  const QJsonValue* find(const QString& key) const;
  void put(const QString& key, QJsonValue value);
  void remove(const QString& key);

  std::vector<std::pair<QString, QJsonValue>> entries_;
};

}  // namespace platform
