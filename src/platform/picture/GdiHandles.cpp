/*
 * Keeps a process-wide table of bitmaps, icons and metafiles under integer handles, guarded by one
 * mutex. The create functions validate their input, return 0 when it fails, and otherwise add it
 * under a new handle; deleteObject drops an entry. Each query looks up under the lock and returns
 * a copy, so nothing a caller holds points into the table.
 */
#include "platform/picture/GdiHandles.h"

#include "platform/metafile/MetafileFormat.h"

#include <map>
#include <mutex>
#include <variant>

namespace platform {
namespace {

using GdiObject = std::variant<BitmapBits, IconParts, MetafileBits>;

struct Table {
  std::mutex lock;
  std::map<GdiHandle, GdiObject> objects;
  // First handle is 0x2000, then 0x2004, 0x2008 and so on.
  GdiHandle next = 0x2000;
};

Table& table() {
  // Built on first use, so any call may come first.
  static Table instance;
  return instance;
}

// Multiplied in size_t so large sizes do not overflow int; a 2x3 bitmap needs exactly 24 bytes.
bool consistent(const BitmapBits& bits) {
  return bits.width > 0 && bits.height > 0 &&
         bits.bgra.size() == static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.height) * 4;
}

GdiHandle add(GdiObject object) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  // Handles step by 4 like real ones and are never 0.
  const GdiHandle handle = t.next;
  // next only grows, so a deleted handle is never handed out again.
  t.next += 4;
  t.objects.emplace(handle, std::move(object));
  return handle;
}

}  // namespace

GdiHandle createBitmap(BitmapBits bits) {
  if (!consistent(bits)) return 0;
  return add(std::move(bits));
}

GdiHandle createIcon(IconParts parts) {
  // A missing colour bitmap is allowed (monochrome icon); a present one must be consistent.
  if (parts.color && !consistent(*parts.color)) return 0;
  if (parts.maskWidth <= 0 || parts.maskHeight <= 0 ||
      parts.mask.size() != static_cast<std::size_t>(parts.maskWidth) * static_cast<std::size_t>(parts.maskHeight))
    return 0;
  return add(std::move(parts));
}

GdiHandle createMetafile(MetafileBits bits) {
  const auto info = metafile::readMetafileInfo(bits.bytes);
  // Rejects bytes that are not a metafile, and a kind mismatch: EMF bytes with enhanced false give
  // 0.
  if (!info || (info->kind == metafile::MetafileKind::Emf) != bits.enhanced) return 0;
  return add(std::move(bits));
}

bool deleteObject(GdiHandle handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  // False for an unknown or already deleted handle.
  return t.objects.erase(handle) == 1;
}

GdiObjectType objectType(GdiHandle handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto found = t.objects.find(handle);
  if (found == t.objects.end()) return GdiObjectType::None;
  if (std::holds_alternative<BitmapBits>(found->second)) return GdiObjectType::Bitmap;
  if (const auto* metafile = std::get_if<MetafileBits>(&found->second))
    return metafile->enhanced ? GdiObjectType::EnhMetafile : GdiObjectType::Metafile;
  // Only icons reach here.
  return GdiObjectType::None;
}

std::optional<BitmapBits> bitmapBits(GdiHandle handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto found = t.objects.find(handle);
  if (found == t.objects.end()) return std::nullopt;
  if (auto* bits = std::get_if<BitmapBits>(&found->second)) return *bits;
  return std::nullopt;
}

std::optional<IconParts> iconInfo(GdiHandle handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto found = t.objects.find(handle);
  if (found == t.objects.end()) return std::nullopt;
  if (auto* parts = std::get_if<IconParts>(&found->second)) return *parts;
  return std::nullopt;
}

std::optional<MetafileBits> metafileBits(GdiHandle handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto found = t.objects.find(handle);
  if (found == t.objects.end()) return std::nullopt;
  if (auto* bits = std::get_if<MetafileBits>(&found->second)) return *bits;
  return std::nullopt;
}

}  // namespace platform
