// Writes small Windows and enhanced metafiles record by record, so tests
// and fuzz seeds draw known shapes at known coordinates without sample files.
#pragma once

#include <QImage>

#include <array>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace metafiletest {

using Bytes = std::vector<std::uint8_t>;

// Red goes in the low byte and blue in bits 16 to 23. For example, rgb(255, 0, 128) is 0x008000FF.
constexpr std::uint32_t rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

void putU16(Bytes& out, std::uint32_t value);
void putU32(Bytes& out, std::uint32_t value);

// A 24-bit bottom-up packed bitmap (info header, rows) of the image.
Bytes packedDib(const QImage& image);

// Each call appends one record and returns *this, so calls chain. Coordinates are passed to record
// in the reverse order the record keeps them: rectangle(l, t, r, b) writes b, r, t, l. Object
// indices for selectObject, deleteObject and selectClipRegion are chosen by the caller.
class WmfWriter {
 public:
  // Parameters as 16-bit words, in the order the record keeps them.
  WmfWriter& record(std::uint16_t function, std::initializer_list<int> words);
  WmfWriter& record(std::uint16_t function, const Bytes& parameters);

  WmfWriter& setMapMode(int mode) { return record(0x0103, {mode}); }
  WmfWriter& setWindowOrg(int x, int y) { return record(0x020B, {y, x}); }
  WmfWriter& setWindowExt(int x, int y) { return record(0x020C, {y, x}); }
  WmfWriter& setViewportOrg(int x, int y) { return record(0x020D, {y, x}); }
  WmfWriter& setViewportExt(int x, int y) { return record(0x020E, {y, x}); }
  WmfWriter& createPen(int style, int width, std::uint32_t color) {
    // The colour is split into a low word (red, green) and a high word (blue), after style, width
    // and a zero word.
    return record(0x02FA, {style, width, 0, static_cast<int>(color & 0xFFFF), static_cast<int>(color >> 16)});
  }
  WmfWriter& createBrush(int style, std::uint32_t color, int hatch = 0) {
    // Style, the colour as two words, then the hatch.
    return record(0x02FC, {style, static_cast<int>(color & 0xFFFF), static_cast<int>(color >> 16), hatch});
  }
  WmfWriter& createFont(int height, int weight, const std::string& face, int escapement = 0);
  WmfWriter& createRegion(const std::vector<std::array<int, 4>>& rects);  // left, top, right, bottom
  WmfWriter& selectObject(int index) { return record(0x012D, {index}); }
  WmfWriter& deleteObject(int index) { return record(0x01F0, {index}); }
  WmfWriter& selectClipRegion(int index) { return record(0x012C, {index}); }
  // With no parameters this gives a 3-word record.
  WmfWriter& saveDc() { return record(0x001E, {}); }
  WmfWriter& restoreDc(int which) { return record(0x0127, {which}); }
  WmfWriter& setBkMode(int mode) { return record(0x0102, {mode}); }
  WmfWriter& setBkColor(std::uint32_t color) {
    return record(0x0201, {static_cast<int>(color & 0xFFFF), static_cast<int>(color >> 16)});
  }
  WmfWriter& setTextColor(std::uint32_t color) {
    return record(0x0209, {static_cast<int>(color & 0xFFFF), static_cast<int>(color >> 16)});
  }
  WmfWriter& setTextAlign(int align) { return record(0x012E, {align}); }
  WmfWriter& rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
  WmfWriter& ellipse(int l, int t, int r, int b) { return record(0x0418, {b, r, t, l}); }
  WmfWriter& roundRect(int l, int t, int r, int b, int w, int h) { return record(0x061C, {h, w, b, r, t, l}); }
  WmfWriter& pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return record(0x081A, {ye, xe, ys, xs, b, r, t, l});
  }
  WmfWriter& moveTo(int x, int y) { return record(0x0214, {y, x}); }
  WmfWriter& lineTo(int x, int y) { return record(0x0213, {y, x}); }
  WmfWriter& polygon(const std::vector<std::pair<int, int>>& points);
  WmfWriter& intersectClipRect(int l, int t, int r, int b) { return record(0x0416, {b, r, t, l}); }
  WmfWriter& excludeClipRect(int l, int t, int r, int b) { return record(0x0415, {b, r, t, l}); }
  WmfWriter& extTextOut(int x, int y, int options, std::array<int, 4> box, const std::string& text);
  WmfWriter& stretchDib(const QImage& image, int x, int y, int w, int h);

  // The file: with the placeable header (box and units per inch), or plain.
  Bytes placeable(int left, int top, int right, int bottom, int unitsPerInch) const;
  Bytes standard() const;

 private:
  // Records appended so far, without a header or end record. standard and placeable copy them into
  // each file they build.
  Bytes records_;
  // Starts at 3, the size of a record with no parameters, so the header's maximum is never below
  // the end record's size.
  std::uint32_t largest_ = 3;
};

// Parameters here are 32-bit words in drawing order (x before y, left, top, right, bottom).
// Object-creating calls take the handle index explicitly.
class EmfWriter {
 public:
  EmfWriter& record(std::uint32_t type, const Bytes& parameters);
  EmfWriter& record(std::uint32_t type, std::initializer_list<std::int32_t> values);

  EmfWriter& setMapMode(int mode) { return record(17, {mode}); }
  EmfWriter& setWindowOrg(int x, int y) { return record(10, {x, y}); }
  EmfWriter& setWindowExt(int x, int y) { return record(9, {x, y}); }
  EmfWriter& setViewportOrg(int x, int y) { return record(12, {x, y}); }
  EmfWriter& setViewportExt(int x, int y) { return record(11, {x, y}); }
  EmfWriter& createPen(int index, int style, int width, std::uint32_t color) {
    // Index, style, the width followed by a zero word, then the colour as a single 32-bit value.
    return record(38, {index, style, width, 0, static_cast<std::int32_t>(color)});
  }
  EmfWriter& createBrush(int index, int style, std::uint32_t color, int hatch = 0) {
    return record(39, {index, style, static_cast<std::int32_t>(color), hatch});
  }
  // The unsigned index is cast to int32, which keeps all of its bits, including the top one.
  EmfWriter& selectObject(std::uint32_t index) { return record(37, {static_cast<std::int32_t>(index)}); }
  EmfWriter& deleteObject(int index) { return record(40, {index}); }
  EmfWriter& rectangle(int l, int t, int r, int b) { return record(43, {l, t, r, b}); }
  EmfWriter& ellipse(int l, int t, int r, int b) { return record(42, {l, t, r, b}); }
  EmfWriter& roundRect(int l, int t, int r, int b, int w, int h) { return record(44, {l, t, r, b, w, h}); }
  EmfWriter& pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return record(47, {l, t, r, b, xs, ys, xe, ye});
  }
  EmfWriter& moveTo(int x, int y) { return record(27, {x, y}); }
  EmfWriter& lineTo(int x, int y) { return record(54, {x, y}); }
  EmfWriter& polygon16(const std::vector<std::pair<int, int>>& points);
  EmfWriter& intersectClipRect(int l, int t, int r, int b) { return record(30, {l, t, r, b}); }
  EmfWriter& excludeClipRect(int l, int t, int r, int b) { return record(29, {l, t, r, b}); }
  EmfWriter& setWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy);
  EmfWriter& stretchDiBits(const QImage& image, int x, int y, int w, int h);
  EmfWriter& saveDc() { return record(33, std::initializer_list<std::int32_t>{}); }
  EmfWriter& restoreDc(int which) { return record(34, {which}); }

  // Frame in HIMETRIC; the reference device in pixels and millimetres.
  Bytes bytes(int frameLeft, int frameTop, int frameRight, int frameBottom, int deviceX = 960, int deviceY = 960,
              int mmX = 254, int mmY = 254) const;

 private:
  // Appended records in byte form, without the header and end record that bytes() adds.
  Bytes records_;
  // The number of record calls. bytes() adds 2 for the header and the end record.
  std::uint32_t count_ = 0;
};

}  // namespace metafiletest
