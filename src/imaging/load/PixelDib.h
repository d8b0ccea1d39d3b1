// A DibHost over a plain byte buffer: what velmora-imgtool, the fuzzers and
// the tests load into.
#pragma once

#include "imaging/load/DibHost.h"
#include "imaging/dib/ImageType.h"

#include "core/PixelBudget.h"

namespace imaging {

class PixelDib final : public DibHost {
 public:
  // Largest bitmap accepted, so hostile sizes fail instead of exhausting
  // memory: the pixel budget.
  static constexpr std::int64_t kMaxBytes = core::kPixelBudgetBytes;

  void DestroyDIB() override;
  bool InitializeDIB(int width, int height) override;
  bool hasImage() const override { return width_ > 0; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::span<std::uint8_t> bits() override { return pixels_; }
  int ImageType() const override { return type_; }
  void setImageType(int type) override { type_ = type; }
  bool Alpha() const override { return alpha_; }
  void setAlpha(bool alpha) override { alpha_ = alpha; }
  std::vector<std::uint8_t> originalFormat() const override { return original_; }
  void setOriginalFormat(std::span<const std::uint8_t> bytes) override { original_.assign(bytes.begin(), bytes.end()); }

  // The pixel at (x, y) counted from the top, as 0xAARRGGBB premultiplied.
  std::uint32_t pixelTopDown(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int type_ = imgNone;
  bool alpha_ = false;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> original_;
};

}  // namespace imaging
