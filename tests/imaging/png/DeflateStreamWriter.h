// Writes DEFLATE streams bit by bit, so tests can build exactly the blocks,
// codes and faults they need.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace pngtest {

class DeflateStreamWriter {
 public:
  // Starts with a zlib header (78 DA), which the inflater skips unchecked.
  DeflateStreamWriter() : bytes_{0x78, 0xDA} {}

  // Plain fields: least significant bit first.
  void bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
  }
  // Huffman codes: most significant bit first.
  void code(std::uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((value >> i) & 1);
  }
  void blockHeader(bool final, unsigned type) {
    bits(final ? 1 : 0, 1);
    bits(type, 2);
  }
  // Fixed-code literal/length symbol and distance symbol (RFC 1951 3.2.6).
  void fixedSymbol(unsigned symbol) {
    if (symbol < 144) code(0x30 + symbol, 8);
    else if (symbol < 256) code(0x190 + symbol - 144, 9);
    else if (symbol < 280) code(symbol - 256, 7);
    else code(0xC0 + symbol - 280, 8);
  }
  void fixedDistance(unsigned symbol) { code(symbol, 5); }
  void alignToByte() {
    while (used_ != 0) put(0);
  }
  void rawByte(std::uint8_t byte) {
    alignToByte();
    bytes_.push_back(byte);
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void put(unsigned bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << used_));
    used_ = (used_ + 1) & 7;
  }
  std::vector<std::uint8_t> bytes_;
  unsigned used_ = 0;
};

// Canonical codes for a list of code lengths (RFC 1951 3.2.2).
inline std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
  unsigned count[16] = {}, next[16] = {};
  for (auto l : lengths) ++count[l];
  count[0] = 0;
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// A dynamic block's header: its code lengths are sent with a code-length code
// in which symbols 0..13, 16 and 17 all have 4 bits (a complete code), so a
// test can place runs and faults where it wants.
struct DynamicBlock {
  std::vector<std::uint8_t> literalLengths;   // 257..288 entries
  std::vector<std::uint8_t> distanceLengths;  // 1..32 entries
  std::vector<std::pair<unsigned, unsigned>> lengthSymbols;  // (symbol, extra value); empty = plain lengths
};

inline void writeDynamicHeader(DeflateStreamWriter& w, const DynamicBlock& block) {
  static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<std::uint8_t> codeLengthLengths(19, 0);
  for (unsigned s = 0; s <= 13; ++s) codeLengthLengths[s] = 4;
  codeLengthLengths[16] = codeLengthLengths[17] = 4;
  const auto codes = canonicalCodes(codeLengthLengths);
  w.blockHeader(true, 2);
  w.bits(static_cast<std::uint32_t>(block.literalLengths.size() - 257), 5);
  w.bits(static_cast<std::uint32_t>(block.distanceLengths.size() - 1), 5);
  w.bits(19 - 4, 4);
  for (unsigned i = 0; i < 19; ++i) w.bits(codeLengthLengths[order[i]], 3);
  auto symbols = block.lengthSymbols;
  if (symbols.empty()) {
    for (auto l : block.literalLengths) symbols.push_back({l, 0});
    for (auto l : block.distanceLengths) symbols.push_back({l, 0});
  }
  for (auto [symbol, extra] : symbols) {
    w.code(codes[symbol], 4);
    if (symbol == 16) w.bits(extra, 2);
    if (symbol == 17) w.bits(extra, 3);
  }
}

// Literals 0..254 with 8 bits, 255 and 256 with 9: a complete code.
inline std::vector<std::uint8_t> completeLiteralLengths() {
  std::vector<std::uint8_t> lengths(257, 8);
  lengths[255] = lengths[256] = 9;
  return lengths;
}

}  // namespace pngtest
