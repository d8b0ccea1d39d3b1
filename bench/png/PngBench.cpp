// The engine's PNG pieces against the libraries everyone uses, in the same
// run: the own inflater against zlib's uncompress and libdeflate, decoding
// against libpng's simplified API and libspng, encoding against libpng at
// compression level 9. Besides the two pictures the bench makes with the
// engine's encoder, PNG files named in PNG_BENCH_FILES (colon-separated; see
// make-photos.sh) are inflated and decoded too.
#include "BenchImages.h"

#include "imaging/codecs/png/PngFormat.h"

#include "imaging/codecs/png/Inflater.h"
#include "imaging/codecs/png/PngEncoder.h"
#include "imaging/codecs/png/PngStreamLoader.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace pngbench;
using Bytes = std::vector<std::uint8_t>;

// One benchmark input, prepared once and shared by every benchmark on the same index. stream,
// inflatedSize and rowBytes feed the inflaters, png feeds the decoders, and rgbaSize sizes the
// RGBA buffer that libpng and libspng decode into.
struct Subject {
  std::string name;
  // Left empty for files from PNG_BENCH_FILES, which is why the encode benchmarks only take
  // indices 0 and 1.
  imaging::png::BgraImage image;  // the engine's own pictures only
  Bytes png;
  Bytes stream;
  std::size_t inflatedSize = 0;
  std::size_t rowBytes = 0;  // one filtered row, filter byte included
  std::size_t rgbaSize = 0;
};

// Re-reads the environment on every call. Empty pieces are dropped: "a.png::b.png" yields a.png,
// then the rest ":b.png" has its colon at 0 and is skipped, then b.png; an unset variable gives no
// files.
std::vector<std::string> benchFiles() {
  std::vector<std::string> files;
  const char* list = std::getenv("PNG_BENCH_FILES");
  for (std::string rest = list ? list : ""; !rest.empty();) {
    const auto colon = rest.find(':');
    if (colon != 0) files.push_back(rest.substr(0, colon));
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return files;
}

constexpr int ownSubjects = 2;
// Indices 0 and 1 are the generated pictures; file k in the list takes index 2 + k.
int subjectCount() { return ownSubjects + static_cast<int>(benchFiles().size()); }

// Built lazily and cached in a static map, so generating, encoding or reading a subject happens on
// the benchmark's first call, before its timed loop, and never again. References stay valid
// because map nodes do not move when others are inserted.
const Subject& subject(int which) {
  static std::map<int, Subject> subjects;
  auto it = subjects.find(which);
  if (it == subjects.end()) {
    Subject s;
    if (which < ownSubjects) {
      s.name = which == 0 ? "photo" : "flat";
      s.image = which == 0 ? photoLikeImage() : flatColourImage();
      s.png = encodeWithEngine(s.image);
    } else {
      s.name = benchFiles()[std::size_t(which - ownSubjects)];
      // With no '/', find_last_of returns npos and npos + 1 wraps to 0, keeping the whole name.
      s.name = s.name.substr(s.name.find_last_of('/') + 1);
      std::ifstream file(benchFiles()[std::size_t(which - ownSubjects)], std::ios::binary);
      s.png.assign(std::istreambuf_iterator<char>(file), {});
    }
    s.stream = imageDataStream(s.png);
    s.inflatedSize = filteredSize(s.png);
    // The extra byte is the filter type that starts each filtered row; if IHDR does not parse,
    // rowBytes and rgbaSize stay 0.
    if (const auto header = imaging::png::parseHeader(&s.png[16], 13)) {
      s.rowBytes = header->rowBytes(std::uint32_t(header->width)) + 1;
      s.rgbaSize = std::size_t(header->width) * std::size_t(header->height) * 4;
    }
    it = subjects.emplace(which, std::move(s)).first;
  }
  return it->second;
}

const char* subjectName(int which) { return subject(which).name.c_str(); }

void allSubjects(benchmark::internal::Benchmark* b) {
  // Registers one run per subject, so every inflate and decode benchmark covers the pictures and
  // all listed files.
  for (int i = 0; i < subjectCount(); ++i) b->Arg(i);
}

// Inflates the whole stream into one buffer sized from IHDR. Throughput counts filtered bytes, the
// same figure for every inflater, so their rates compare directly.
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
    // uncompress reads the room available from size and writes back how many bytes it produced, so
    // size is reset on each iteration.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, s.stream.data(), s.stream.size()) != Z_OK) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.inflatedSize));
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

// The raw DEFLATE data without the zlib header and the Adler-32 trailer:
// the own inflater skips the one and does not read the other, so both
// decoders do the same work.
void BM_InflateLibdeflate(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes out(s.inflatedSize);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    std::size_t produced = 0;
    // Offset 2 drops the two-byte zlib header; the length minus 6 drops that header and the
    // four-byte Adler-32 trailer.
    if (libdeflate_deflate_decompress(d, s.stream.data() + 2, s.stream.size() - 6, out.data(), out.size(),
                                      &produced) != LIBDEFLATE_SUCCESS)
      state.SkipWithError("libdeflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.inflatedSize));
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

// The own inflater as the decoder uses it: one filtered row per read.
void BM_InflateOwnByRows(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes row(s.rowBytes);
  for (auto _ : state) {
    // A fresh inflater per iteration, so its setup is timed along with the reads.
    imaging::png::StreamInflater inflater(s.stream);
    std::size_t total = 0;
    for (;;) {
      const auto result = inflater.read(row);
      if (result.status != imaging::png::InflateStatus::ok) state.SkipWithError("inflate failed");
      total += result.produced;
      benchmark::DoNotOptimize(row.data());
      // A read that fills the row exactly means more may follow; a short read or an error ends the
      // stream, and the total must then equal the size IHDR predicts.
      if (result.status != imaging::png::InflateStatus::ok || result.produced < row.size()) break;
    }
    if (total != s.inflatedSize) state.SkipWithError("inflated size differs");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.inflatedSize));
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_DecodeOwn(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Constructed inside the loop, so the decoder's output allocation is part of each timed
    // decode.
    imaging::png::BgraImage image;
    imaging::png::loadPngStream(s.png, image);
    if (!image.hasImage()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.bits());
  }
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_DecodeLibpng(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  // Allocated once, outside the timed loop, and reused by every decode.
  Bytes pixels(s.rgbaSize);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, s.png.data(), s.png.size())) state.SkipWithError("libpng begin");
    // The output format is chosen between begin and finish; a row stride of 0 lets libpng derive
    // it from width and format.
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("libpng read");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(subjectName(static_cast<int>(state.range(0))));
}

void BM_DecodeSpng(benchmark::State& state) {
  const auto& s = subject(static_cast<int>(state.range(0)));
  Bytes pixels(s.rgbaSize);
  for (auto _ : state) {
    // A new context per iteration, so creating and freeing it are timed; SPNG_DECODE_TRNS applies
    // any transparency chunk to the RGBA output.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, s.png.data(), s.png.size());
    if (spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
      state.SkipWithError("spng decode");
    spng_ctx_free(ctx);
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
  // Reports the size of the last file written, to set the engine's compression against libpng's.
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
  // The write callback reaches the output vector through the I/O pointer and appends each block
  // libpng hands it, so the whole file builds up in memory.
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
    // Source rows run bottom-up, so output row y reads source row height - 1 - y. BGRA becomes RGB
    // by taking p[2], p[1], p[0], and alpha is dropped.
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

BENCHMARK(BM_InflateOwn)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOwnByRows)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateLibdeflate)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOwn)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibpng)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSpng)->Apply(allSubjects)->Unit(benchmark::kMillisecond);
// Only the two generated pictures carry pixels to encode, and each encoder is held to two
// iterations.
BENCHMARK(BM_EncodeOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodeLibpngPaethOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
