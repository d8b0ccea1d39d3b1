#include "MetafileInput.h"

#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "imaging/codecs/bmp/cBMPparser.h"
#include "imaging/codecs/png/PngStreamLoader.h"
#include "imaging/load/EngineSeams.h"
#include "platform/metafile/MetafileFormat.h"
#include "platform/picture/PictureAccess.h"

namespace imgtool {
namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool isMetafileFile(const std::string& path) {
  // Only a file that starts as a metafile is read whole to learn whether it
  // is one: the placeable header's key, a Windows metafile header (type 1 or
  // 2, 9 words) or an enhanced metafile's header record (type 1). A large
  // picture of any other format is not read twice.
  std::uint8_t head[4] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() != sizeof head) return false;
    const bool placeable = head[0] == 0xD7 && head[1] == 0xCD && head[2] == 0xC6 && head[3] == 0x9A;
    const bool windows = (head[0] == 1 || head[0] == 2) && head[1] == 0 && head[2] == 9 && head[3] == 0;
    const bool enhanced = head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 0;
    if (!placeable && !windows && !enhanced) return false;
  }
  return platform::metafile::readMetafileInfo(readFile(path)).has_value();
}

void prepareForMetafileText() {
  if (qGuiApp) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "velmora-imgtool";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

bool loadMetafileAtSize(const std::string& path, int width, int height, imaging::c32bppDIB& dib) {
  const platform::Picture picture = platform::loadPicture(readFile(path));
  if (!picture || width <= 0 || height <= 0) return false;
  imaging::DibAdapter host(dib);
  return imaging::cBMPparser().RenderPictureTo32bpp(picture, width, height, host);
}

}  // namespace imgtool
