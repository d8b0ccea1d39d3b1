/*
 * Loads and saves a form design: load hands a file's bytes to fromJson, which parses each property
 * set with PropertyBag::fromJsonArray and rejects the whole design when any one set is malformed,
 * while toJson writes the same shape back out.
 */
#include "platform/propertybag/FormDesign.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform {

std::optional<FormDesign> FormDesign::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromJson(file.readAll());
}

std::optional<FormDesign> FormDesign::fromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  FormDesign design;
  // An absent "form" leaves the form's set empty; a present non-array would convert to an empty
  // array and parse, hence the isArray check after it.
  if (root.contains("form")) {
    auto form = PropertyBag::fromJsonArray(root.value("form").toArray());
    if (!form || !root.value("form").isArray()) return std::nullopt;
    design.form_ = std::move(*form);
  }
  // A missing "controls" converts to an empty object, so the design simply has no controls.
  const QJsonObject controls = root.value("controls").toObject();
  for (auto it = controls.begin(); it != controls.end(); ++it) {
    auto bag = PropertyBag::fromJsonArray(it.value().toArray());
    if (!bag || !it.value().isArray()) return std::nullopt;
    design.controls_[it.key()] = std::move(*bag);
  }
  return design;
}

QByteArray FormDesign::toJson() const {
  QJsonObject controls;
  for (const auto& [name, bag] : controls_) controls.insert(name, bag.toJsonArray());
  // Both members are always written, even when empty.
  return QJsonDocument(QJsonObject{{"form", form_.toJsonArray()}, {"controls", controls}})
      .toJson(QJsonDocument::Indented);
}

PropertyBag FormDesign::control(const QString& name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? PropertyBag{} : it->second;
}

}  // namespace platform
