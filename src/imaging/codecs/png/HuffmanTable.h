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
//   bits 0-7   bits the entry consumes: the code, and for a length or a
//              distance its extra bits too, so one shift moves past both
//   bits 8-11  bits of the code alone (the extra bits follow them); for a
//              subtable link: the subtable's index width
//   bits 12-15 kind (EntryKind)
//   bits 16-31 base length or distance, the literal byte, the code-length
//              symbol, or the offset of a linked subtable within the table
// A literal pair (two literal codes that fit the root together) consumes
// the bits of both codes and keeps the first byte in bits 16-23 and the
// second in bits 24-31, so the two bytes can be stored with one 16-bit write.
// The two literal kinds differ only in bit 12 of the entry, so one test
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

// What a symbol means before its code length is known: the kind, the extra
// bits that follow its code and the base (or byte, or symbol).
constexpr std::uint32_t makeMeaning(std::uint32_t kind, std::uint32_t extraBits, std::uint32_t base) {
  return extraBits | (kind << 12) | (base << 16);
}
// The entry for a code of codeBits bits with that meaning.
constexpr std::uint32_t withCodeBits(std::uint32_t meaning, unsigned codeBits) {
  return (meaning & ~0xFFFu) | ((meaning & 0xFF) + codeBits) | (codeBits << 8);
}
constexpr std::uint32_t makeSubtableLink(unsigned indexBits, std::uint32_t offset) {
  return (indexBits << 8) | (kindSubtable << 12) | (offset << 16);
}
constexpr std::uint32_t makeLiteralPair(unsigned bits, std::uint32_t first, std::uint32_t second) {
  return bits | (kindLiteralPair << 12) | (first << 16) | (second << 24);
}
constexpr unsigned entryBits(std::uint32_t e) { return e & 0xFF; }
constexpr unsigned entryCodeBits(std::uint32_t e) { return (e >> 8) & 0xF; }
constexpr unsigned entryExtraBits(std::uint32_t e) { return entryBits(e) - entryCodeBits(e); }
constexpr std::uint32_t entryKind(std::uint32_t e) { return (e >> 12) & 0xF; }
constexpr unsigned entryBase(std::uint32_t e) { return e >> 16; }
constexpr bool isLiteralKind(std::uint32_t e) { return (e & 0xE000) == 0; }
static_assert(isLiteralKind(withCodeBits(makeMeaning(kindLiteral, 0, 0xFF), 15)));
static_assert(isLiteralKind(makeLiteralPair(15, 0xFF, 0xFF)));
static_assert(!isLiteralKind(makeMeaning(kindLength, 0, 0)) && !isLiteralKind(makeMeaning(kindCodeLength, 0, 0)));
static_assert(entryBits(withCodeBits(makeMeaning(kindDistance, 14, 49153), 15)) == 29);
static_assert(entryExtraBits(withCodeBits(makeMeaning(kindLength, 5, 227), 12)) == 5);

// Root widths: wide enough that most codes resolve in one look-up, small
// enough that building a table per dynamic block stays cheap.
inline constexpr unsigned literalRootBits = 11;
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
