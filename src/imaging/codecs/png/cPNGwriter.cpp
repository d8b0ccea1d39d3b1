// DIB adapter for the PNG encoder.
#include "imaging/codecs/png/cPNGwriter.h"

#include "imaging/codecs/png/PngEncoder.h"
#include "imaging/dib/PngEncoderSeam.h"
#include "imaging/dib/c32bppDIB.h"

namespace imaging {

bool cPNGwriter::EncodePNG(const c32bppDIB& cHost, const std::string& FileName, std::vector<std::uint8_t>& outStream) {
  outStream.clear();
  if (!FileName.empty() || !cHost.hasImage()) return false;
  const png::BgraView view{cHost.BitsPointer(), cHost.Width(), cHost.Height(), cHost.Alpha()};
  return png::encodePng(view, outStream);
}

// Returns early when an encoder is already installed, so repeated calls keep the first one. The
// installed lambda always passes an empty file name, which is the only name EncodePNG accepts.
void installPngWriter() {
  if (pngEncoder()) return;
  setPngEncoder([](const c32bppDIB& dib, std::vector<std::uint8_t>& out) { return cPNGwriter().EncodePNG(dib, "", out); });
}

}  // namespace imaging
