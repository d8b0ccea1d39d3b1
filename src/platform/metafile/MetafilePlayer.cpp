/*
 * Reads the header, returns NotMetafile without drawing when it fails or the target is empty, and
 * otherwise hands the bytes to the player of the detected kind.
 */
#include "platform/metafile/MetafilePlayer.h"

namespace platform::metafile {

PlayResult playMetafile(std::span<const std::uint8_t> bytes, QPainter& painter, const QRectF& target) {
  const auto info = readMetafileInfo(bytes);
  if (!info || target.isEmpty()) return PlayResult::NotMetafile;
  return info->kind == MetafileKind::Emf ? playEmfRecords(bytes, *info, painter, target)
                                         : playWmfRecords(bytes, *info, painter, target);
}

}  // namespace platform::metafile
