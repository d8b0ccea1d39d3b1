/*
 * Serialises small little-endian test metafiles. putU16 and putU32 append integers low byte first.
 * Each drawing helper packs its parameters into a byte buffer and passes it to record, which adds
 * a size and type and appends the result to records_. WmfWriter counts sizes in 16-bit words and
 * keeps the largest record in largest_, while EmfWriter counts bytes and keeps the number of
 * records in count_. Only standard, placeable and bytes build a finished file: they wrap records_
 * in a header whose totals come from records_ at that moment, then append an end-of-file record,
 * and they leave the writer unchanged, so they can be called repeatedly.
 */
#include "MetafileWriter.h"

#include <cstring>

namespace metafiletest {

// Keeps only the low 16 bits, because each byte is masked. A negative int cast to uint32 therefore
// becomes its 16-bit two's complement, so -1 is written as FF FF.
void putU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Low half first, then high half, giving four little-endian bytes. For example, 0x00CC0020 is
// written as 20 00 CC 00.
void putU32(Bytes& out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

Bytes packedDib(const QImage& source) {
  // Converting to RGB32 first makes pixel() read the same way whatever the source format is.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  Bytes out;
  // Each 24-bit row is padded to a multiple of four bytes. For a width of 5 the row holds 15
  // bytes, and (15 + 3) & ~3 = 18 & ~3 = 16.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width()) * 3 + 3) & ~3u;
  // A 40-byte info header: its own size, the width, a positive height, one plane, 24 bits per
  // pixel, no compression and the size of the pixel data. The last four fields are zero.
  putU32(out, 40);
  putU32(out, static_cast<std::uint32_t>(image.width()));
  putU32(out, static_cast<std::uint32_t>(image.height()));
  putU16(out, 1);
  putU16(out, 24);
  putU32(out, 0);
  putU32(out, rowBytes * static_cast<std::uint32_t>(image.height()));
  putU32(out, 0);
  putU32(out, 0);
  putU32(out, 0);
  putU32(out, 0);
  // Rows are written from the last image row up to the first, which matches the positive height of
  // a bottom-up bitmap. Each pixel is stored as blue, green, red.
  for (int y = image.height() - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      out.push_back(static_cast<std::uint8_t>(qBlue(pixel)));
      out.push_back(static_cast<std::uint8_t>(qGreen(pixel)));
      out.push_back(static_cast<std::uint8_t>(qRed(pixel)));
      written += 3;
    }
    for (; written < rowBytes; ++written) out.push_back(0);
  }
  return out;
}

WmfWriter& WmfWriter::record(std::uint16_t function, std::initializer_list<int> words) {
  Bytes parameters;
  // Each int goes through putU16, so only its low 16 bits reach the record.
  for (int word : words) putU16(parameters, static_cast<std::uint32_t>(word) & 0xFFFF);
  return record(function, parameters);
}

WmfWriter& WmfWriter::record(std::uint16_t function, const Bytes& parameters) {
  Bytes padded = parameters;
  // Odd-length parameters get one zero byte, so every record is a whole number of 16-bit words.
  if (padded.size() % 2) padded.push_back(0);
  // The size counts words and includes the 3-word header (a 4-byte size and a 2-byte function).
  // Ten parameter bytes give 3 + 5 = 8.
  const std::uint32_t words = 3 + static_cast<std::uint32_t>(padded.size() / 2);
  putU32(records_, words);
  putU16(records_, function);
  records_.insert(records_.end(), padded.begin(), padded.end());
  // largest_ feeds the header field for the maximum record size that standard() writes.
  if (words > largest_) largest_ = words;
  return *this;
}

WmfWriter& WmfWriter::createFont(int height, int weight, const std::string& face, int escapement) {
  Bytes p;
  // Layout: height, a zero width, then the escapement in two consecutive words, then the weight.
  putU16(p, static_cast<std::uint32_t>(height) & 0xFFFF);
  putU16(p, 0);
  putU16(p, static_cast<std::uint32_t>(escapement) & 0xFFFF);
  putU16(p, static_cast<std::uint32_t>(escapement) & 0xFFFF);
  putU16(p, static_cast<std::uint32_t>(weight));
  // Eight zero bytes follow the weight. Then comes the face name in a fixed 32-byte field: shorter
  // names are zero-filled, and names of 32 or more characters are cut to 32 bytes with no
  // terminating zero.
  for (int i = 0; i < 8; ++i) p.push_back(0);
  for (std::size_t i = 0; i < 32; ++i) p.push_back(i < face.size() ? static_cast<std::uint8_t>(face[i]) : 0);
  return record(0x02FB, p);
}

WmfWriter& WmfWriter::createRegion(const std::vector<std::array<int, 4>>& rects) {
  Bytes p;
  // The region header ends with the number of scans, a value of 2 and four zero words where the
  // bounding box goes. After it comes one scan per rectangle.
  putU16(p, 0);
  putU16(p, 6);
  putU32(p, 0);
  putU16(p, 0);
  putU16(p, static_cast<std::uint32_t>(rects.size()));
  putU16(p, 2);
  for (int i = 0; i < 4; ++i) putU16(p, 0);
  // Each scan is a count of 2, then top and bottom (r[1], r[3]), then left and right (r[0], r[2]),
  // then the count again. A 10x10 box at the origin gives 2, 0, 10, 0, 10, 2.
  for (const auto& r : rects) {
    putU16(p, 2);
    putU16(p, static_cast<std::uint32_t>(r[1]));
    putU16(p, static_cast<std::uint32_t>(r[3]));
    putU16(p, static_cast<std::uint32_t>(r[0]));
    putU16(p, static_cast<std::uint32_t>(r[2]));
    putU16(p, 2);
  }
  return record(0x06FF, p);
}

WmfWriter& WmfWriter::polygon(const std::vector<std::pair<int, int>>& points) {
  Bytes p;
  // The point count comes first, then x, y pairs, each cut to 16 bits.
  putU16(p, static_cast<std::uint32_t>(points.size()));
  for (auto [x, y] : points) {
    putU16(p, static_cast<std::uint32_t>(x) & 0xFFFF);
    putU16(p, static_cast<std::uint32_t>(y) & 0xFFFF);
  }
  return record(0x0324, p);
}

WmfWriter& WmfWriter::extTextOut(int x, int y, int options, std::array<int, 4> box, const std::string& text) {
  Bytes p;
  // y is written before x, and the string length before the options.
  putU16(p, static_cast<std::uint32_t>(y) & 0xFFFF);
  putU16(p, static_cast<std::uint32_t>(x) & 0xFFFF);
  putU16(p, static_cast<std::uint32_t>(text.size()));
  putU16(p, static_cast<std::uint32_t>(options));
  // The clipping or opaquing box is written only when bit 2 or bit 4 of options is set. With
  // options 0 the box argument is ignored entirely.
  if (options & 6)
    for (int v : box) putU16(p, static_cast<std::uint32_t>(v) & 0xFFFF);
  for (char c : text) p.push_back(static_cast<std::uint8_t>(c));
  // The text is padded to even length here, so record adds no second pad byte.
  if (text.size() % 2) p.push_back(0);
  return record(0x0A32, p);
}

WmfWriter& WmfWriter::stretchDib(const QImage& image, int x, int y, int w, int h) {
  Bytes p;
  putU32(p, 0x00CC0020);  // SRCCOPY
  putU16(p, 0);           // RGB colours
  // Source height and width are the whole image, with a source origin of 0,0. Then come
  // destination height, width, y and x, the reverse of the argument order.
  putU16(p, static_cast<std::uint32_t>(image.height()));
  putU16(p, static_cast<std::uint32_t>(image.width()));
  putU16(p, 0);
  putU16(p, 0);
  putU16(p, static_cast<std::uint32_t>(h));
  putU16(p, static_cast<std::uint32_t>(w));
  putU16(p, static_cast<std::uint32_t>(y));
  putU16(p, static_cast<std::uint32_t>(x));
  // The packed bitmap goes last, after the fixed words.
  const Bytes dib = packedDib(image);
  p.insert(p.end(), dib.begin(), dib.end());
  return record(0x0F43, p);
}

Bytes WmfWriter::standard() const {
  Bytes out;
  // A 9-word header: type 1, header size 9, version 0x0300, total size in words, the number of
  // object slots (16), the largest record and a zero word.
  putU16(out, 1);
  putU16(out, 9);
  putU16(out, 0x0300);
  // The total counts the header, the records and the 3-word end record. With 40 bytes of records
  // that is 9 + 20 + 3 = 32 words.
  const std::uint32_t words = 9 + static_cast<std::uint32_t>(records_.size() / 2) + 3;
  putU32(out, words);
  putU16(out, 16);
  putU32(out, largest_);
  putU16(out, 0);
  out.insert(out.end(), records_.begin(), records_.end());
  putU32(out, 3);  // end of file
  // The end record is 3 words with function 0 and no parameters.
  putU16(out, 0);
  return out;
}

Bytes WmfWriter::placeable(int left, int top, int right, int bottom, int unitsPerInch) const {
  Bytes out;
  // A fixed key, a zero handle, the bounding box cut to 16 bits, the units per inch and four
  // reserved zero bytes, 20 bytes in all.
  putU32(out, 0x9AC6CDD7u);
  putU16(out, 0);
  for (int v : {left, top, right, bottom}) putU16(out, static_cast<std::uint32_t>(v) & 0xFFFF);
  putU16(out, static_cast<std::uint32_t>(unitsPerInch));
  putU32(out, 0);
  std::uint16_t sum = 0;
  // The checksum is the XOR of the ten little-endian 16-bit words in bytes 0 to 19. It is computed
  // before the standard file is appended after it.
  for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8));
  putU16(out, sum);
  const Bytes rest = standard();
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

EmfWriter& EmfWriter::record(std::uint32_t type, const Bytes& parameters) {
  Bytes padded = parameters;
  while (padded.size() % 4) padded.push_back(0);
  putU32(records_, type);
  // The size counts bytes and includes the 8-byte type and size. Six parameter bytes are padded to
  // 8, which gives a size of 16.
  putU32(records_, 8 + static_cast<std::uint32_t>(padded.size()));
  records_.insert(records_.end(), padded.begin(), padded.end());
  // count_ feeds the record count in the header that bytes() writes.
  ++count_;
  return *this;
}

EmfWriter& EmfWriter::record(std::uint32_t type, std::initializer_list<std::int32_t> values) {
  Bytes parameters;
  // Each value takes 32 bits, so negative coordinates keep their two's complement form.
  for (std::int32_t value : values) putU32(parameters, static_cast<std::uint32_t>(value));
  return record(type, parameters);
}

EmfWriter& EmfWriter::polygon16(const std::vector<std::pair<int, int>>& points) {
  Bytes p;
  // Bounds are zero, then a 32-bit count, then 16-bit x, y pairs. Each point takes 4 bytes, so
  // record never needs to pad this record.
  for (int i = 0; i < 4; ++i) putU32(p, 0);  // bounds
  putU32(p, static_cast<std::uint32_t>(points.size()));
  for (auto [x, y] : points) {
    putU16(p, static_cast<std::uint32_t>(x) & 0xFFFF);
    putU16(p, static_cast<std::uint32_t>(y) & 0xFFFF);
  }
  return record(86, p);
}

EmfWriter& EmfWriter::setWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy) {
  Bytes p;
  // Each float's bit pattern is copied unchanged with memcpy and written as one 32-bit word.
  for (float f : {m11, m12, m21, m22, dx, dy}) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(p, bits);
  }
  return record(35, p);
}

EmfWriter& EmfWriter::stretchDiBits(const QImage& image, int x, int y, int w, int h) {
  const Bytes dib = packedDib(image);
  Bytes p;
  // The fixed part before the bitmap holds bounds (16 bytes), destination x and y, source origin
  // 0,0, source size (the whole image), four offset and size words, colour usage, raster operation
  // and destination size. That is 72 bytes, or 80 with the 8-byte type and size that record adds.
  // So the 40-byte info header begins at offset 80 and the pixels at 120.
  for (int i = 0; i < 4; ++i) putU32(p, 0);  // bounds
  putU32(p, static_cast<std::uint32_t>(x));
  putU32(p, static_cast<std::uint32_t>(y));
  putU32(p, 0);
  putU32(p, 0);
  putU32(p, static_cast<std::uint32_t>(image.width()));
  putU32(p, static_cast<std::uint32_t>(image.height()));
  putU32(p, 80);       // header offset (the record's fixed part is 80 bytes)
  putU32(p, 40);
  putU32(p, 120);      // bits offset
  // The pixel byte count is the packed bitmap minus its 40-byte header.
  putU32(p, static_cast<std::uint32_t>(dib.size() - 40));
  putU32(p, 0);           // RGB colours
  putU32(p, 0x00CC0020);  // SRCCOPY
  putU32(p, static_cast<std::uint32_t>(w));
  putU32(p, static_cast<std::uint32_t>(h));
  p.insert(p.end(), dib.begin(), dib.end());
  return record(81, p);
}

Bytes EmfWriter::bytes(int frameLeft, int frameTop, int frameRight, int frameBottom, int deviceX, int deviceY, int mmX,
                       int mmY) const {
  Bytes out;
  // The header totals 88 bytes: type, size, zero bounds, frame, signature, version, total size,
  // record count, handle count, a reserved word, three zero words, then the device size in pixels
  // and in millimetres.
  const std::uint32_t headerSize = 88;
  putU32(out, 1);
  putU32(out, headerSize);
  for (int i = 0; i < 4; ++i) putU32(out, 0);  // bounds (not used for drawing)
  for (int v : {frameLeft, frameTop, frameRight, frameBottom}) putU32(out, static_cast<std::uint32_t>(v));
  putU32(out, 0x464D4520u);
  putU32(out, 0x10000);
  // The total and the record count both include the header and the 20-byte end record. For records
  // totalling 100 bytes from 3 calls, total is 88 + 100 + 20 = 208 and the record count is 5.
  const std::uint32_t total = headerSize + static_cast<std::uint32_t>(records_.size()) + 20;
  putU32(out, total);
  putU32(out, count_ + 2);
  putU16(out, 64);  // handles
  putU16(out, 0);
  putU32(out, 0);
  putU32(out, 0);
  putU32(out, 0);
  for (int v : {deviceX, deviceY, mmX, mmY}) putU32(out, static_cast<std::uint32_t>(v));
  out.insert(out.end(), records_.begin(), records_.end());
  // End record: type 14, size 20, no palette entries, a palette offset, and the size repeated in
  // its last word.
  putU32(out, 14);  // end of file
  putU32(out, 20);
  putU32(out, 0);
  putU32(out, 0);
  putU32(out, 20);
  return out;
}

}  // namespace metafiletest
