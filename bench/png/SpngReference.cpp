// The second reference of the whole-process table: libspng decoding a PNG
// to 8-bit RGBA and writing it as a PAM, the same work as png_reference.
//
//   spng_reference IN.png OUT.pam
#include <spng.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spng_reference IN.png OUT.pam\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 1;
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_file(ctx.get(), in);
  spng_ihdr header{};
  std::size_t size = 0;
  if (spng_get_ihdr(ctx.get(), &header) || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return 1;
  std::vector<unsigned char> pixels(size);
  if (const int e = spng_decode_image(ctx.get(), pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    std::fprintf(stderr, "spng_reference: %s\n", spng_strerror(e));
    return 1;
  }
  std::fclose(in);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", header.width,
               header.height);
  const bool written = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
