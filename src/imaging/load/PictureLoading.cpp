/*
 * Runs the image loading sequence over one DibHost. Every source (file, byte array, resource,
 * picture, GDI handle or clipboard) ends in a converter or decoder filling dib_, and the result
 * says whether an image is held afterwards. File and stream loads meet in LoadPictureCommon, which
 * tries PNG, then GIF, icon and BMP, and GDI+ last, and can keep the source bytes on the DIB. The
 * original-format calls and the icon-size listing work from what an earlier load left there.
 */
#include "imaging/load/PictureLoading.h"

#include "imaging/codecs/bmp/cBMPparser.h"
#include "imaging/codecs/gif/cGIFparser.h"
#include "imaging/codecs/ico/cICOparser.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/modParsers.h"

#include <sys/stat.h>
#include <unistd.h>

namespace imaging {
namespace {

// Closes a descriptor on every way out.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

}  // namespace

// A null PNG decoder selects the sequence's own platform decoder; a null gdiplus skips the GDI+
// step.
PictureLoading::PictureLoading(DibHost& dib, PngDecoder* png, GdiplusBridge* gdiplus, std::uintptr_t gdiToken)
    : dib_(dib), png_(png ? png : &platformPng_), gdiplus_(gdiplus), gdiToken_(gdiToken) {}

bool PictureLoading::LoadPictureCommon(int fileHandle, const std::string& fileName, std::vector<std::uint8_t>& bytes,
                                       int iconCx, int iconCy, std::size_t streamOffset, std::size_t streamLength,
                                       bool SaveFormat, int iconBitDepth) {
  // The DIB is emptied first, so every failing path below ends with no image.
  dib_.DestroyDIB();
  if (iconCx < 0) iconCx = 0;
  if (iconCy < 0) iconCy = 0;
  // Negative icon sizes fall back to 0, and a bit depth outside 0 to 32 falls back to 32.
  if (iconBitDepth < 0 || iconBitDepth > 32) iconBitDepth = 32;
  bool fromFile = fileHandle >= 0;

  // The PNG decoder reads a file itself; only when it is no PNG are the
  // file's bytes read, once, for all the other decoders.
  const bool isPng = fromFile ? png_->LoadFile(fileHandle, fileName, dib_, gdiToken_)
                              : png_->LoadStream(bytes, dib_, streamOffset, streamLength, gdiToken_);
  if (!isPng) {
    bool haveBytes = true;
    if (fromFile) {
      // From a file, the bytes are read only now and the range becomes the whole file. A read
      // error leaves only GDI+, which still gets the file name.
      haveBytes = readWholeFile(fileHandle, bytes);
      streamOffset = 0;
      streamLength = bytes.size();
    }
    // A decoder that recognises its format ends the chain, decoded or not.
    if (haveBytes && !cGIFparser().LoadStream(bytes, dib_, streamOffset, streamLength)) {
      // The icon parser takes the length by reference, so it gets a copy and BMP still sees the
      // original range.
      std::size_t length = streamLength;
      if (!cICOparser(png_).LoadStream(bytes, iconCx, iconCy, &dib_, streamOffset, length, iconBitDepth, gdiToken_))
        cBMPparser().LoadStream(bytes, dib_, streamOffset, streamLength);
    }
  }

  // What GDI+ decoded is kept as a PNG of its own; the caller's array is
  // left as it was rather than overwritten with that PNG.
  std::vector<std::uint8_t> reencoded;
  const std::vector<std::uint8_t>* keep = &bytes;
  // GDI+ is tried only when no earlier decoder produced an image, including one that recognised
  // its format but failed to decode it.
  if (!dib_.hasImage() && gdiplus_ && gdiplus_->isEnabled()) {
    if (gdiplus_->LoadWithGDIplus(fromFile ? fileName : std::string(), bytes, dib_, gdiToken_) && SaveFormat &&
        gdiplus_->SaveToPNG(dib_, reencoded, gdiToken_)) {
      keep = &reencoded;
      // The kept bytes are now the re-encoded PNG rather than the file, so the file is not read
      // again below.
      fromFile = false;
    }
  }

  if (!dib_.hasImage()) return false;
  if (!SaveFormat) return true;
  // A PNG file is decoded without its bytes being read, so a file load with empty bytes reads the
  // whole file here. If that read fails, no source is kept, but the load still succeeds.
  if (!keep->empty() || !fromFile) {
    dib_.setOriginalFormat(*keep);  // the whole array, not only the decoded range
  } else {
    std::vector<std::uint8_t> whole;
    if (readWholeFile(fileHandle, whole)) dib_.setOriginalFormat(whole);
  }
  return true;
}

bool PictureLoading::LoadPicture_File(const std::string& FileName, int iconCx, int iconCy, bool SaveFormat,
                                      int iconBitDepth) {
  const int fileHandle = GetFileHandle(FileName, true);
  if (fileHandle < 0) return false;
  FileCloser closer(fileHandle);
  struct stat info {};
  // Only regular files: reading a pipe or device here could block for ever.
  if (::fstat(fileHandle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kSmallestImageBytes) return false;
  std::vector<std::uint8_t> bytes;
  return LoadPictureCommon(fileHandle, FileName, bytes, iconCx, iconCy, 0, 0, SaveFormat, iconBitDepth);
}

bool PictureLoading::LoadPicture_Stream(std::vector<std::uint8_t>& inStream, int iconCx, int iconCy,
                                        std::int64_t streamStart, std::int64_t streamLength, bool SaveFormat,
                                        int iconBitDepth) {
  if (inStream.empty()) return false;
  const auto size = static_cast<std::int64_t>(inStream.size());
  if (streamStart < 0) streamStart = 0;
  if (streamStart >= size) return false;
  // A range past the array's end is cut at the end rather than read beyond it.
  if (streamLength <= 0 || streamLength > size - streamStart) streamLength = size - streamStart;
  // For a 100-byte array, start 90 and length 50 give a 10-byte range, which must still reach
  // kSmallestImageBytes.
  if (streamLength < kSmallestImageBytes) return false;
  return LoadPictureCommon(-1, std::string(), inStream, iconCx, iconCy, static_cast<std::size_t>(streamStart),
                           static_cast<std::size_t>(streamLength), SaveFormat, iconBitDepth);
}

bool PictureLoading::LoadPicture_Resource(const std::string& ResIndex, const std::variant<std::string, int>& ResSection,
                                          const platform::ResourceModule& VBglobal, int iconCx, int iconCy,
                                          std::int64_t streamStart, std::int64_t streamLength, int iconBitDepth) {
  // A string section names a data resource that is decoded as a byte stream. An int section from 0
  // to 2 picks a picture resource kind.
  if (const auto* type = std::get_if<std::string>(&ResSection)) {
    auto bytes = platform::dataResource(VBglobal, *type, ResIndex);
    if (!bytes) {
      dib_.DestroyDIB();
      return false;
    }
    LoadPicture_Stream(*bytes, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
  } else {
    const int kind = std::get<int>(ResSection);
    if (kind < 0 || kind > 2) {
      dib_.DestroyDIB();
      return false;
    }
    LoadPicture_StdPicture(
        platform::pictureResource(VBglobal, static_cast<platform::PictureResourceKind>(kind), ResIndex));
  }
  // Resource loads never keep source bytes, and the result comes from hasImage rather than from
  // the inner call.
  dib_.setOriginalFormat({});
  return dib_.hasImage();
}

bool PictureLoading::LoadPicture_StdPicture(const platform::Picture& Picture) {
  dib_.DestroyDIB();
  if (!Picture) return false;
  // The picture's kind picks the converter; the kind None leaves the bitmap empty.
  switch (platform::pictureType(Picture)) {
    case platform::PictureType::Icon:
      cICOparser().ConvertstdPicTo32bpp(platform::pictureHandle(Picture), dib_);
      break;
    case platform::PictureType::Bitmap:
      cBMPparser().ConvertstdPicTo32bpp(nullptr, platform::pictureHandle(Picture), dib_);
      break;
    case platform::PictureType::Metafile:
    case platform::PictureType::EnhMetafile:
      cBMPparser().ConvertstdPicTo32bpp(Picture, 0, dib_);
      break;
    case platform::PictureType::None:
      break;
  }
  return dib_.hasImage();
}

bool PictureLoading::LoadPicture_ByHandle(platform::GdiHandle Handle) {
  dib_.DestroyDIB();
  if (!Handle) return false;
  switch (platform::objectType(Handle)) {
    case platform::GdiObjectType::Bitmap:
      return cBMPparser().ConvertstdPicTo32bpp(nullptr, Handle, dib_);
    case platform::GdiObjectType::Metafile:
    case platform::GdiObjectType::EnhMetafile: {
      // The picture takes the handle over.
      const auto type = platform::objectType(Handle) == platform::GdiObjectType::Metafile
                            ? platform::PictureType::Metafile
                            : platform::PictureType::EnhMetafile;
      const platform::Picture picture = HandleToStdPicture(Handle, type);
      return picture && LoadPicture_StdPicture(picture);
    }
    case platform::GdiObjectType::None:
      break;
  }
  // A handle that is neither a bitmap nor a metafile is tried as an icon; one without icon info
  // fails.
  if (platform::iconInfo(Handle)) return cICOparser().ConvertstdPicTo32bpp(Handle, dib_);
  return false;
}

bool PictureLoading::LoadPicture_ClipBoard() {
  const platform::Picture picture = platform::clipboardPicture();
  if (!picture) {
    dib_.DestroyDIB();
    return false;
  }
  return LoadPicture_StdPicture(picture);
}

bool PictureLoading::LoadPicture_FromOrignalFormat(int iconCx, int iconCy, int iconBitDepth) {
  // The bytes are copied out because the stream load first destroys the DIB, which drops the kept
  // source. With nothing kept, the stream load returns false before touching the current image.
  std::vector<std::uint8_t> copy = dib_.originalFormat();
  return LoadPicture_Stream(copy, iconCx, iconCy, 0, 0, true, iconBitDepth);
}

bool PictureLoading::GetOrginalFormat(std::vector<std::uint8_t>& outStream) {
  outStream = dib_.originalFormat();
  return !outStream.empty();
}

void PictureLoading::SetOriginalFormat(const std::vector<std::uint8_t>& bytes) { dib_.setOriginalFormat(bytes); }

std::int64_t PictureLoading::SourceIconSizes(std::vector<IconSize>& sizeArray) {
  // Only icons and cursors have a list of sizes; every other image gives 0.
  if (!dib_.hasImage() || !isIconFamily(dib_.ImageType())) return 0;
  // The directory is read from a copy: reading may correct header fields.
  std::vector<std::uint8_t> bytes = dib_.originalFormat();
  if (bytes.empty()) {
    // Without source bytes, the current bitmap is reported as the only size, at 32 bits with
    // colour count -1.
    sizeArray.assign(1, IconSize{dib_.Width(), dib_.Height(), 32, -1});
    return 1;
  }
  cICOparser parser;
  std::size_t length = 0;
  // Called with no target DIB and a zero length. A source the parser rejects gives 0.
  if (!parser.LoadStream(bytes, 32, 32, nullptr, 0, length, 32, 0)) return 0;
  sizeArray.assign(static_cast<std::size_t>(parser.IconCount()), IconSize{});
  for (int i = 1; i <= parser.IconCount(); ++i) {
    const int bits = parser.bitDepth(i);
    std::int64_t colors = -1;
    // Depths 1, 2, 4 and 8 give 2, 4, 16 and 256 colours. Any other depth up to 23, such as 16,
    // gives kHighColorMarker, 24 gives kTrueColorMarker, and 32 keeps -1.
    if (bits == 1) colors = 2;
    else if (bits == 2) colors = 4;
    else if (bits == 4) colors = 16;
    else if (bits == 8) colors = 256;
    else if (bits <= 23) colors = kHighColorMarker;
    else if (bits == 24) colors = kTrueColorMarker;
    sizeArray[static_cast<std::size_t>(i - 1)] = IconSize{parser.Width(i), parser.Height(i), bits, colors};
  }
  return parser.IconCount();
}

bool GetDroppedFileNames(DropDataObject* OLEDragDrop_DataObject) {
  // Files is replaced only when at least one name is found; otherwise it keeps its old contents.
  if (!OLEDragDrop_DataObject || !OLEDragDrop_DataObject->data) return false;
  std::vector<std::string> names = platform::fileNamesOf(OLEDragDrop_DataObject->data);
  if (names.empty()) return false;
  OLEDragDrop_DataObject->Files = std::move(names);
  return true;
}

std::int64_t GetPastedFileNames(std::vector<std::string>& ListOfFiles) {
  const auto names = platform::clipboardFileNames();
  // With no file names on the clipboard, the list is left as it was and 0 is returned.
  if (!names) return 0;
  ListOfFiles = *names;
  return static_cast<std::int64_t>(ListOfFiles.size());
}

}  // namespace imaging
