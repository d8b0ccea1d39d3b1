// Decoding tables for the canonical Huffman codes of DEFLATE. A table is
// indexed by the next bits of the stream (least significant bit first, so by
// the bit-reversed code): a root level of rootBits bits, and subtables for the
// longer codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging::png::huffman {

inline constexpr unsigned maxCodeLength = 15;

// Entry layout, 32 bits:
//   bits 0-3   bits the code takes (1..15); for a subtable link: unused
//   bits 4-7   kind (EntryKind)
//   bits 8-15  extra bits of a length or distance, the literal byte, or the
//              index width of a linked subtable
//   bits 16-31 base length or distance, the code-length symbol, or the
//              offset of a linked subtable within the table
// A literal pair (two literal codes that fit the root together) keeps the
// bits of both codes in bits 0-3, the first byte in bits 8-15 and the second
// in bits 16-23, so the two bytes can be stored with one 16-bit write.
// The two literal kinds differ only in bit 4 of the entry, so one test
// (isLiteralKind) tells literals from everything else.
enum EntryKind : std::uint32_t {
  kindLiteral = 0,
  kindLiteralPair = 1,
  kindLength = 2,
  kindEndOfBlock = 3,
  kindSubtable = 4,
  kindInvalid = 5,  // literal/length symbols 286 and 287 have codes but no meaning
  kindDistance = 6,
  kindCodeLength = 7,
};

constexpr std::uint32_t makeEntry(std::uint32_t kind, std::uint32_t small, std::uint32_t base) {
  return (kind << 4) | (small << 8) | (base << 16);
}
constexpr unsigned entryBits(std::uint32_t e) { return e & 0xF; }
constexpr std::uint32_t entryKind(std::uint32_t e) { return (e >> 4) & 0xF; }
constexpr unsigned entrySmall(std::uint32_t e) { return (e >> 8) & 0xFF; }
constexpr unsigned entryBase(std::uint32_t e) { return e >> 16; }
constexpr bool isLiteralKind(std::uint32_t e) { return (e & 0xE0) == 0; }
static_assert(isLiteralKind(makeEntry(kindLiteral, 0xFF, 0xFFFF) | 0xF));
static_assert(isLiteralKind(makeEntry(kindLiteralPair, 0xFF, 0xFFFF) | 0xF));
static_assert(!isLiteralKind(makeEntry(kindLength, 0, 0)) && !isLiteralKind(makeEntry(kindCodeLength, 0, 0)));

// Root widths: wide enough that most codes resolve in one look-up, small
// enough that building a table per dynamic block stays cheap.
inline constexpr unsigned literalRootBits = 10;
inline constexpr unsigned distanceRootBits = 8;
inline constexpr unsigned codeLengthRootBits = 7;

inline constexpr unsigned maxLiteralSymbols = 288;
inline constexpr unsigned maxDistanceSymbols = 32;
inline constexpr unsigned codeLengthSymbols = 19;

// Every code longer than the root gets a slot in at most one subtable, and a
// subtable is at most 2^(15 - root) entries, so this bounds the whole table.
constexpr std::size_t tableCapacity(unsigned rootBits, unsigned symbols) {
  return (std::size_t{1} << rootBits) + std::size_t{symbols} * (std::size_t{1} << (maxCodeLength - rootBits));
}
inline constexpr std::size_t literalTableSize = tableCapacity(literalRootBits, maxLiteralSymbols);
inline constexpr std::size_t distanceTableSize = tableCapacity(distanceRootBits, maxDistanceSymbols);
inline constexpr std::size_t codeLengthTableSize = std::size_t{1} << codeLengthRootBits;
static_assert(literalTableSize <= 0xFFFF, "subtable offsets must fit the 16-bit base field");
static_assert(distanceTableSize <= 0xFFFF, "subtable offsets must fit the 16-bit base field");

// What a symbol means, without the code length; the builder adds that.
using SymbolMeaning = std::uint32_t (*)(unsigned symbol);
std::uint32_t literalLengthMeaning(unsigned symbol);
std::uint32_t distanceMeaning(unsigned symbol);
std::uint32_t codeLengthMeaning(unsigned symbol);

// Builds the table for the code given by one length per symbol (0 = unused).
// Fails unless the code is complete: DEFLATE streams from real encoders never
// leave bit patterns unused, and the decoder treats such a code as damage.
bool buildTable(std::span<const std::uint8_t> lengths, unsigned rootBits, SymbolMeaning meaning,
                std::span<std::uint32_t> table);

// Turns root entries of a literal/length table into literal pairs where the
// code of a literal is followed, within the root's bits, by the whole code of
// another literal: one look-up then yields both bytes.
void pairLiterals(std::span<std::uint32_t> table, unsigned rootBits);

}  // namespace imaging::png::huffman
