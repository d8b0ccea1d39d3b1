// A library offering one file dialog template part (number 7), loaded by the
// template tests the way a caller's own library would be.
#include <QLabel>

#include <memory>

extern "C" __attribute__((visibility("default"))) QWidget* velmora_create_dialog_template(
    int templateNumber, QWidget* parent) {
  if (templateNumber != 7) return nullptr;
  auto part = std::make_unique<QLabel>(QStringLiteral("Preview"), parent);
  part->setObjectName(QStringLiteral("templatePart"));
  part->setMinimumHeight(40);
  return part.release();  // owned by parent from here
}
