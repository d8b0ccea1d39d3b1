// velmora-imgtool: the image engine from the shell. Decodes, converts and
// draws images with the same c32bppDIB code the program uses, with switches
// to turn the graphics library and the system blend off so that every way
// of drawing can be compared.
//
// Exit status: 0 done, 1 the input could not be decoded or the output not
// written, 2 bad arguments.
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "MetafileInput.h"
#include "Options.h"
#include "core/Numbers.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/bridges/zlib/LocateZlib.h"

namespace {

int fail(const std::string& message, int status) {
  std::cerr << "velmora-imgtool: " << message << "\n";
  if (status == 2) std::cerr << imgtool::usage();
  return status;
}

int writeOut(imaging::c32bppDIB& dib, const imgtool::Options& o) {
  switch (imgtool::saveImage(dib, o.output, o.premultiplied)) {
    case imgtool::WriteResult::Written: return 0;
    case imgtool::WriteResult::UnknownFormat:
      return fail("cannot tell the output format of " + o.output + " (use .png, .bmp or .pam)", 2);
    case imgtool::WriteResult::EncodeFailed:
      return fail("could not encode " + o.output +
                      (o.noGdiPlus ? " (PNG without the graphics library needs zlib)" : ""),
                  1);
    case imgtool::WriteResult::IoFailed: return fail("could not write " + o.output, 1);
  }
  return 1;
}

int render(imaging::c32bppDIB& image, const imgtool::Options& o) {
  if (o.highQuality) image.setHighQualityInterpolation(*o.highQuality);
  int drawWidth = o.destination ? o.destination->width : image.Width();
  int drawHeight = o.destination ? o.destination->height : image.Height();
  int canvasWidth = std::abs(drawWidth), canvasHeight = std::abs(drawHeight);
  if (o.canvas) {
    canvasWidth = o.canvas->width;
    canvasHeight = o.canvas->height;
  } else if (o.angle) {
    const double diagonal = std::sqrt(static_cast<double>(canvasWidth) * canvasWidth +
                                      static_cast<double>(canvasHeight) * canvasHeight);
    canvasWidth = canvasHeight = static_cast<int>(core::roundHalfEven(diagonal));
  }
  imaging::c32bppDIB canvas;
  canvas.setGDIplusEnabled(image.isGDIplusEnabled());
  if (!canvas.InitializeDIB(canvasWidth, canvasHeight))
    return fail("canvas of " + std::to_string(canvasWidth) + "x" + std::to_string(canvasHeight) + " is too large", 2);
  const int centreX = canvasWidth / 2, centreY = canvasHeight / 2;

  if (o.shadowDepth) {
    gdi::DeviceContext* dc = canvas.LoadDIBinDC(true);
    const bool drawn = image.RenderDropShadow_JIT(dc, centreX - std::abs(drawWidth) / 2,
                                                  centreY - std::abs(drawHeight) / 2, *o.shadowDepth,
                                                  o.shadowColor, o.opacity);
    canvas.LoadDIBinDC(false);
    if (!drawn) return fail("could not draw the shadow", 1);
  }
  if (o.mirrorX) drawWidth = -drawWidth;
  if (o.mirrorY) drawHeight = -drawHeight;
  // An opacity of 0 draws nothing and still succeeds.
  if (!image.Render(nullptr, centreX, centreY, drawWidth, drawHeight, 0, 0, 0, 0, o.opacity, true,
                    true, &canvas, o.grey, o.light, o.angle.value_or(0.0f), true))
    return fail("could not draw the image (nothing of it lands on the canvas)", 1);
  return writeOut(canvas, o);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << imgtool::usage();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "velmora-imgtool (Velmora) " << VELMORA_VERSION << "\n";
    return 0;
  }
  std::string error;
  const auto options = imgtool::parseOptions(args, error);
  if (!options) return fail(error, 2);
  const imgtool::Options& o = *options;

  // Hides zlib for the whole run: the PNG decoder then inflates on its own
  // and checks no CRC, and the engine's PNG encoder cannot save.
  std::optional<imaging::zlib::ScopedZlibHidden> withoutZlib;
  if (o.noZlib) withoutZlib.emplace();

  const bool metafile = imgtool::isMetafileFile(o.input);
  if (metafile) imgtool::prepareForMetafileText();

  imaging::c32bppDIB image;
  if (!imgtool::loadImage(o.input, o.icon, image, !o.noGdiPlus))
    return fail("cannot decode " + o.input, 1);
  // A metafile is drawn at the size the render asks for, as vectors, not
  // drawn at its own size and then stretched.
  if (metafile && o.command == "render" && (o.destination || o.canvas)) {
    const int width = o.destination ? std::abs(o.destination->width) : o.canvas->width;
    const int height = o.destination ? std::abs(o.destination->height) : o.canvas->height;
    if (!imgtool::loadMetafileAtSize(o.input, width, height, image))
      return fail("cannot draw " + o.input + " at " + std::to_string(width) + "x" + std::to_string(height), 1);
  }

  // The switches hold for the rest of the run: drawing and saving.
  if (o.noGdiPlus) {
    image.setGDIplusEnabled(false);
    imaging::gdiplus::setLibraryPresent(false);
  }
  if (o.noAlphaBlend) image.setAlphaBlendFriendly(false);

  if (o.command == "info") {
    std::cout << "width " << image.Width() << "\nheight " << image.Height() << "\ntype "
              << image.ImageType() << "\nalpha " << (image.Alpha() ? "true" : "false") << "\n";
    return 0;
  }
  if (o.command == "convert") return writeOut(image, o);
  return render(image, o);
}
