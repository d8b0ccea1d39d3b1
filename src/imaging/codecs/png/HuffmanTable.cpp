// Canonical Huffman table construction for the inflater.
#include "imaging/codecs/png/HuffmanTable.h"

#include <array>

namespace imaging::png::huffman {
namespace {

// RFC 1951 section 3.2.5: base lengths and extra bits of symbols 257..285.
constexpr std::array<std::uint16_t, 29> lengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbols 0..29 as in RFC 1951; 30 and 31 continue the pattern with
// 14 extra bits. A distance that large can only be valid in a very long
// output, which the decoder checks when it copies.
constexpr std::array<std::uint16_t, 32> distanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distanceExtra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

unsigned reverseBits(unsigned code, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

}  // namespace

std::uint32_t literalLengthMeaning(unsigned symbol) {
  if (symbol < 256) return makeMeaning(kindLiteral, 0, symbol);
  if (symbol == 256) return makeMeaning(kindEndOfBlock, 0, 0);
  if (symbol <= 285) return makeMeaning(kindLength, lengthExtra[symbol - 257], lengthBase[symbol - 257]);
  return makeMeaning(kindInvalid, 0, 0);
}

std::uint32_t distanceMeaning(unsigned symbol) {
  return makeMeaning(kindDistance, distanceExtra[symbol], distanceBase[symbol]);
}

std::uint32_t codeLengthMeaning(unsigned symbol) { return makeMeaning(kindCodeLength, 0, symbol); }

bool buildTable(std::span<const std::uint8_t> lengths, unsigned rootBits, SymbolMeaning meaning,
                std::span<std::uint32_t> table) {
  std::array<unsigned, maxCodeLength + 1> count{};
  for (auto length : lengths) ++count[length];
  count[0] = 0;

  // Kraft sum: every bit pattern must belong to exactly one code.
  int left = 1;
  unsigned longest = 0;
  for (unsigned length = 1; length <= maxCodeLength; ++length) {
    left = (left << 1) - static_cast<int>(count[length]);
    if (left < 0) return false;
    if (count[length]) longest = length;
  }
  if (left != 0) return false;

  // First canonical code of each length (RFC 1951 section 3.2.2).
  std::array<unsigned, maxCodeLength + 2> nextCode{};
  for (unsigned length = 1, code = 0; length <= maxCodeLength; ++length) {
    code = (code + count[length - 1]) << 1;
    nextCode[length] = code;
  }
  // Symbols in canonical order: by length, then by symbol number.
  std::array<std::uint16_t, maxLiteralSymbols> sorted{};
  std::array<unsigned, maxCodeLength + 2> offset{};
  for (unsigned length = 1; length <= maxCodeLength; ++length) offset[length + 1] = offset[length] + count[length];
  const unsigned codeCount = offset[maxCodeLength + 1];
  for (unsigned symbol = 0; symbol < lengths.size(); ++symbol)
    if (lengths[symbol]) sorted[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

  const unsigned rootSize = 1u << rootBits;
  const unsigned rootMask = rootSize - 1;
  std::size_t used = rootSize;
  std::array<unsigned, maxCodeLength + 1> remaining = count;
  unsigned currentPrefix = ~0u;
  std::size_t subtableStart = 0;
  unsigned subtableBits = 0;

  for (unsigned i = 0; i < codeCount; ++i) {
    const unsigned symbol = sorted[i];
    const unsigned length = lengths[symbol];
    const unsigned reversed = reverseBits(nextCode[length]++, length);
    const std::uint32_t entry = withCodeBits(meaning(symbol), length);
    if (length <= rootBits) {
      for (unsigned slot = reversed; slot < rootSize; slot += 1u << length) table[slot] = entry;
    } else {
      const unsigned prefix = reversed & rootMask;
      if (prefix != currentPrefix) {
        // Codes sharing a root prefix are consecutive in canonical order; the
        // subtable must be wide enough for the longest of them, found by
        // filling the prefix's share of the code space length by length.
        subtableBits = length - rootBits;
        int room = 1 << subtableBits;
        while (subtableBits + rootBits < longest) {
          room -= static_cast<int>(remaining[subtableBits + rootBits]);
          if (room <= 0) break;
          ++subtableBits;
          room <<= 1;
        }
        subtableStart = used;
        used += std::size_t{1} << subtableBits;
        if (used > table.size()) return false;
        table[prefix] = makeSubtableLink(subtableBits, static_cast<std::uint32_t>(subtableStart));
        currentPrefix = prefix;
      }
      const unsigned subtableSize = 1u << subtableBits;
      for (unsigned slot = reversed >> rootBits; slot < subtableSize; slot += 1u << (length - rootBits))
        table[subtableStart + slot] = entry;
    }
    --remaining[length];
  }
  return true;
}

void pairLiterals(std::span<std::uint32_t> table, unsigned rootBits) {
  // From the top down: the second code is read at a smaller index (the bits
  // after the first code), which must still hold its single entry.
  for (std::size_t slot = std::size_t{1} << rootBits; slot-- > 0;) {
    const std::uint32_t first = table[slot];
    if (entryKind(first) != kindLiteral) continue;
    const unsigned firstBits = entryBits(first);
    const std::uint32_t second = table[slot >> firstBits];
    if (entryKind(second) != kindLiteral || firstBits + entryBits(second) > rootBits) continue;
    table[slot] = makeLiteralPair(firstBits + entryBits(second), entryBase(first), entryBase(second));
  }
}

}  // namespace imaging::png::huffman
