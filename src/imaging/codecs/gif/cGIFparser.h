// GIF into the 32-bit bitmap, first frame only. The frame is cut out into a
// single-frame GIF of its own (with the graphic control extension that
// precedes it) and read by the platform picture loader; when the frame has a
// transparent index, its colour table is swapped for an index ramp first so
// the loader's colours give back the palette indices, and the real colours
// and the transparency are applied from the original data.
#pragma once

#include "imaging/load/DibHost.h"

#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

class cGIFparser {
 public:
  // False when the range is not a GIF with an image and a colour table, or
  // when the picture loader cannot read its rebuilt first frame (the next
  // decoder is tried); true otherwise, decoded or with the DIB empty.
  bool LoadStream(std::span<const std::uint8_t> inStream, DibHost& cHost, std::size_t streamOffset = 0,
                  std::size_t streamLength = 0);

  // The single-frame GIF the last LoadStream built (kept for inspection).
  const std::vector<std::uint8_t>& singleFrame() const { return frame_; }

 private:
  std::vector<std::uint8_t> frame_;
};

}  // namespace imaging
