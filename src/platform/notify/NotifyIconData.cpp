/*
 * Converts between QString and the record's fixed-size text fields, and copies a record's raw
 * bytes.
 */
#include "platform/notify/NotifyIconData.h"

#include <cstring>

namespace platform {

void setTextField(char* field, std::size_t size, const QString& text) {
  QByteArray bytes = text.toUtf8();
  bytes.append('\0');
  // Example: "é" encodes as C3 A9 plus NUL, 3 bytes. With size 2, keep is 2 and bytes[2] is the
  // NUL, so both bytes are copied without a NUL. With size 1, bytes[1] is a continuation byte,
  // keep falls to 0 and the field becomes one blank.
  std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), size);
  // Step back over continuation bytes so the cut lands between characters.
  if (keep < static_cast<std::size_t>(bytes.size())) {
    while (keep > 0 && (static_cast<unsigned char>(bytes[static_cast<qsizetype>(keep)]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(field, bytes.constData(), keep);
  std::memset(field + keep, ' ', size - keep);
}

QString textField(const char* field, std::size_t size) {
  const void* nul = std::memchr(field, '\0', size);
  // "ab\0" gives "ab"; with no NUL the whole field is read.
  const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
  return QString::fromUtf8(field, static_cast<qsizetype>(length));
}

std::array<std::uint8_t, sizeof(NotifyIconData)> recordBytes(const NotifyIconData& data) {
  std::array<std::uint8_t, sizeof(NotifyIconData)> bytes{};
  std::memcpy(bytes.data(), &data, sizeof data);
  return bytes;
}

}  // namespace platform
