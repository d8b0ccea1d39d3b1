/*
 * Keeps design properties as an ordered list of key/value JSON pairs and converts them to and from
 * the on-disk array form. The typed reads look a key up by linear scan and fall back to the
 * caller's default on a missing or mismatched value; the writes drop the key when the value equals
 * that default. Fonts and byte arrays are wrapped in one-member objects ("font", "bytes") so their
 * kind is checked on reading.
 */
#include "platform/propertybag/PropertyBag.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

const QString kFont = QStringLiteral("font");
const QString kBytes = QStringLiteral("bytes");

QJsonObject fontToJson(const FontDesc& f) {
  return QJsonObject{{"name", f.name},          {"size", f.size},
                     {"bold", f.bold},          {"italic", f.italic},
                     {"underline", f.underline}, {"strikethrough", f.strikethrough},
                     {"weight", f.weight},      {"charset", f.charset}};
}

std::optional<FontDesc> fontFromJson(const QJsonValue& v) {
  if (!v.isObject() || !v.toObject().value(kFont).isObject()) return std::nullopt;
  const QJsonObject o = v.toObject().value(kFont).toObject();
  FontDesc f;
  // Missing font members keep the FontDesc defaults, except that a missing weight follows bold:
  // {"font": {"bold": true}} reads with weight 700.
  f.name = o.value("name").toString(f.name);
  f.size = o.value("size").toDouble(f.size);
  f.bold = o.value("bold").toBool(f.bold);
  f.italic = o.value("italic").toBool(f.italic);
  f.underline = o.value("underline").toBool(f.underline);
  f.strikethrough = o.value("strikethrough").toBool(f.strikethrough);
  f.weight = o.value("weight").toInt(f.bold ? 700 : 400);
  f.charset = o.value("charset").toInt(f.charset);
  return f;
}

bool isWholeIn(double d, double lo, double hi) {
  // True only for a finite whole number in [lo, hi]: 3.0 passes, while 3.5, NaN and infinities
  // fail.
  return std::isfinite(d) && d == std::trunc(d) && d >= lo && d <= hi;
}

}  // namespace

std::optional<PropertyBag> PropertyBag::fromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  return fromJsonArray(doc.array());
}

std::optional<PropertyBag> PropertyBag::fromJsonArray(const QJsonArray& pairs) {
  PropertyBag bag;
  for (const QJsonValue& pair : pairs) {
    const QJsonArray kv = pair.toArray();
    // Every element must be a two-element array whose first item is a string, or the whole set is
    // rejected; a repeated key overwrites the earlier value at its first position.
    if (!pair.isArray() || kv.size() != 2 || !kv.at(0).isString()) return std::nullopt;
    bag.put(kv.at(0).toString(), kv.at(1));
  }
  return bag;
}

QJsonArray PropertyBag::toJsonArray() const {
  QJsonArray pairs;
  // Written in entries_ order, so a round trip keeps the order in which keys were first put.
  for (const auto& [key, value] : entries_) pairs.append(QJsonArray{key, value});
  return pairs;
}

QByteArray PropertyBag::toJson() const { return QJsonDocument(toJsonArray()).toJson(QJsonDocument::Compact); }

const QJsonValue* PropertyBag::find(const QString& key) const {
  // The returned pointer points into entries_ and is valid only until the next put or remove.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

void PropertyBag::put(const QString& key, QJsonValue value) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  // A new key goes to the end; an existing key is replaced in place, keeping its position.
  if (it == entries_.end())
    entries_.emplace_back(key, std::move(value));
  else
    it->second = std::move(value);
}

void PropertyBag::remove(const QString& key) {
  std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
}

bool PropertyBag::contains(const QString& key) const { return find(key) != nullptr; }

QStringList PropertyBag::keys() const {
  QStringList out;
  for (const auto& e : entries_) out << e.first;
  return out;
}

std::int32_t PropertyBag::readInt(const QString& key, std::int32_t defaultValue) const {
  const QJsonValue* v = find(key);
  if (!v) return defaultValue;
  if (v->isBool()) return v->toBool() ? -1 : 0;  // a Boolean read as a number is True = -1
  // Fractional, non-finite or out-of-range numbers, as well as strings and objects, give the
  // default: 2.5 or 3e9 reads as defaultValue.
  if (!v->isDouble() || !isWholeIn(v->toDouble(), std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()))
    return defaultValue;
  return static_cast<std::int32_t>(v->toDouble());
}

double PropertyBag::readDouble(const QString& key, double defaultValue) const {
  const QJsonValue* v = find(key);
  // Only JSON numbers count; a Boolean here gives the default, unlike readInt and readBool.
  return v && v->isDouble() ? v->toDouble() : defaultValue;
}

bool PropertyBag::readBool(const QString& key, bool defaultValue) const {
  const QJsonValue* v = find(key);
  if (!v) return defaultValue;
  if (v->isBool()) return v->toBool();
  // Any non-zero number is true, so the -1 that readInt reports for True also reads back as true.
  if (v->isDouble()) return v->toDouble() != 0;
  return defaultValue;
}

QString PropertyBag::readText(const QString& key, const QString& defaultValue) const {
  const QJsonValue* v = find(key);
  return v && v->isString() ? v->toString() : defaultValue;
}

core::OleColor PropertyBag::readColor(const QString& key, core::OleColor defaultValue) const {
  const QJsonValue* v = find(key);
  // Colours are stored unsigned (&H8000000F is 2147483663); a signed value
  // written by hand is taken as its 32-bit pattern.
  if (!v || !v->isDouble() || !isWholeIn(v->toDouble(), std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::uint32_t>::max()))
    return defaultValue;
  // Past the range check d is whole and within [INT32_MIN, UINT32_MAX], so both casts are defined;
  // a fraction or 4294967296 gives the default instead.
  const double d = v->toDouble();
  return d < 0 ? static_cast<core::OleColor>(static_cast<std::int32_t>(d)) : static_cast<core::OleColor>(d);
}

FontDesc PropertyBag::readFont(const QString& key, const FontDesc& defaultValue) const {
  const QJsonValue* v = find(key);
  if (!v) return defaultValue;
  // A value that is present but not a well-formed font object also gives the default.
  return fontFromJson(*v).value_or(defaultValue);
}

std::optional<QByteArray> PropertyBag::readBytes(const QString& key) const {
  const QJsonValue* v = find(key);
  if (!v || !v->isObject() || !v->toObject().value(kBytes).isString()) return std::nullopt;
  // Strict decoding: any character outside base64 gives nullopt, while an empty string decodes to
  // an empty array.
  auto decoded = QByteArray::fromBase64Encoding(v->toObject().value(kBytes).toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

void PropertyBag::writeInt(const QString& key, std::int32_t value, std::int32_t defaultValue) {
  // Writing the default removes any stored key, so a later read returns whatever default that read
  // passes.
  if (value == defaultValue) return remove(key);
  // Stored as a double, which holds every int32 exactly, so readInt gets back the same value.
  put(key, static_cast<double>(value));
}

void PropertyBag::writeDouble(const QString& key, double value, double defaultValue) {
  if (value == defaultValue) return remove(key);
  put(key, value);
}

void PropertyBag::writeBool(const QString& key, bool value, bool defaultValue) {
  if (value == defaultValue) return remove(key);
  put(key, value);
}

void PropertyBag::writeText(const QString& key, const QString& value, const QString& defaultValue) {
  if (value == defaultValue) return remove(key);
  put(key, value);
}

void PropertyBag::writeColor(const QString& key, core::OleColor value, core::OleColor defaultValue) {
  if (value == defaultValue) return remove(key);
  put(key, static_cast<double>(value));
}

void PropertyBag::writeFont(const QString& key, const FontDesc& value, const FontDesc& defaultValue) {
  // Equality compares every field, weight and charset included, so a font differing only in weight
  // is stored.
  if (value == defaultValue) return remove(key);
  put(key, QJsonObject{{kFont, fontToJson(value)}});
}

void PropertyBag::writeBytes(const QString& key, const QByteArray& value) {
  if (value.isEmpty()) return remove(key);
  put(key, QJsonObject{{kBytes, QString::fromLatin1(value.toBase64())}});
}

}  // namespace platform
