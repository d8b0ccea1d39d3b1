// The engine's PNG pieces against the libraries everyone uses, in the same
// run: the own inflater against zlib's uncompress, decoding against libpng's
// simplified API, encoding against libpng at compression level 9.
#include "BenchImages.h"

#include "imaging/codecs/png/Inflater.h"
#include "imaging/codecs/png/PngEncoder.h"
#include "imaging/codecs/png/PngStreamLoader.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using namespace pngbench;
using Bytes = std::vector<std::uint8_t>;

struct Subject {
  imaging::png::BgraImage image;
  Bytes png;
  Bytes stream;
  std::size_t inflatedSize = 0;
};

const Subject& subject(int which) {
  static std::map<int, Subject> subjects;
  auto it = subjects.find(which);
  if (it == subjects.end()) {
    Subject s;
    s.image = which == 0 ? photoLikeImage() : flatColourImage();
    s.png = encodeWithEngine(s.image);
    s.stream = imageDataStream(s.png);
    s.inflatedSize = filteredSize(s.png);
    it = subjects.emplace(which, std::move(s)).first;
  }
  return it->second;
}

const char* subjectName(int which) { return which == 0 ? "photo" : "flat"; }

void BM_InflateOwn(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes out(s.inflatedSize);
  for (auto _ : state) {
    const auto result = imaging::png::inflateZlibStream(s.stream, out);
    if (result.status != imaging::png::InflateStatus::ok) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.inflatedSize));
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_InflateZlib(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes out(s.inflatedSize);
  for (auto _ : state) {
    uLongf size = out.size();
    if (uncompress(out.data(), &size, s.stream.data(), s.stream.size()) != Z_OK) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.inflatedSize));
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_DecodeOwn(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    imaging::png::BgraImage image;
    imaging::png::loadPngStream(s.png, image);
    if (!image.hasImage()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.bits());
  }
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_DecodeLibpng(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes pixels(std::size_t(benchSize) * benchSize * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, s.png.data(), s.png.size())) state.SkipWithError("libpng begin");
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("libpng read");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_EncodeOwn(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes png;
  for (auto _ : state) {
    imaging::png::encodePng({s.image.bits(), s.image.width(), s.image.height(), s.image.alpha()}, png);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(png.size());
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

// libpng's writer at level 9 on the same pixels, as RGB rows (the images
// are opaque), with libpng's own filter choice and zlib strategy; the
// variant with Paeth on every row and zlib's default strategy shows what
// the engine's fixed choices cost.
Bytes encodeLibpng(const imaging::png::BgraImage& image, bool likeEngine = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
        target->insert(target->end(), data, data + length);
      },
      nullptr);
  png_set_compression_level(png, 9);
  if (likeEngine) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  }
  png_set_IHDR(png, info, std::uint32_t(image.width()), std::uint32_t(image.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row(std::size_t(image.width()) * 3);
  for (std::int32_t y = 0; y < image.height(); ++y) {
    const std::uint8_t* p = image.bits() + std::size_t(image.height() - 1 - y) * std::size_t(image.width()) * 4;
    for (std::int32_t x = 0; x < image.width(); ++x, p += 4) {
      row[std::size_t(x) * 3] = p[2];
      row[std::size_t(x) * 3 + 1] = p[1];
      row[std::size_t(x) * 3 + 2] = p[0];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_EncodeLibpng(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes png;
  for (auto _ : state) {
    png = encodeLibpng(s.image);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(png.size());
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_EncodeLibpngPaethOnly(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes png;
  for (auto _ : state) {
    png = encodeLibpng(s.image, true);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(png.size());
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_InflateOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodeLibpngPaethOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
