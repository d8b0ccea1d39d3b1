// A form's design data: the form's own property set and one property set per
// control, compiled in as a Qt resource (":/forms/<Form>.json"):
//
//   {"form": [[key, value], ...], "controls": {"Label1": [[key, value], ...]}}
#pragma once

#include "platform/propertybag/PropertyBag.h"

#include <QString>

#include <map>
#include <optional>

namespace platform {

class FormDesign {
 public:
  // Reads a design from a file or resource path; nullopt when it is missing
  // or malformed.
  static std::optional<FormDesign> load(const QString& path);
  static std::optional<FormDesign> fromJson(const QByteArray& json);
  QByteArray toJson() const;

  const PropertyBag& form() const { return form_; }
  PropertyBag& form() { return form_; }
  // A control without a stored set gets an empty one (every key at its default).
  PropertyBag control(const QString& name) const;
  void setControl(const QString& name, PropertyBag bag) { controls_[name] = std::move(bag); }
  bool hasControl(const QString& name) const { return controls_.count(name) != 0; }

 private:
  PropertyBag form_;
  std::map<QString, PropertyBag> controls_;
};

}  // namespace platform
