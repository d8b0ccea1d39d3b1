// Plays a Windows or enhanced metafile onto a QPainter, mapping the
// picture's frame onto a target rectangle (any size: the records are drawn
// as vectors). Records this player does not know are skipped; a record
// whose sizes point outside the data ends the play, and what was drawn
// until then stays.
#pragma once

#include "platform/metafile/MetafileFormat.h"

#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <span>

namespace platform::metafile {

// How a play ended.
enum class PlayResult {
  NotMetafile,  // the header was not one this player reads; nothing drawn
  Completed,    // every record up to the end-of-file record
  Truncated,    // a record pointed outside the data, or the data ended
                // before the end-of-file record; the play stopped there
};

PlayResult playMetafile(std::span<const std::uint8_t> bytes, QPainter& painter, const QRectF& target);

// The players of each kind, given the header already read.
PlayResult playWmfRecords(std::span<const std::uint8_t> bytes, const MetafileInfo& info, QPainter& painter,
                          const QRectF& target);
PlayResult playEmfRecords(std::span<const std::uint8_t> bytes, const MetafileInfo& info, QPainter& painter,
                          const QRectF& target);

}  // namespace platform::metafile
