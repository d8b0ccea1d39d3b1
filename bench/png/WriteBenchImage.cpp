// Writes the photo-like benchmark picture (2048 x 2048, opaque) as a PNG
// file made by the engine's encoder, for the whole-process measurements.
//
//   png_bench_image OUT.png
#include "BenchImages.h"

#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto png = pngbench::encodeWithEngine(pngbench::photoLikeImage());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out.flush() ? 0 : 1;
}
