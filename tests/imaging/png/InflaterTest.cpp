// The own inflater against zlib as the reference, and on hand-made streams
// for every way a stream can be wrong.
#include "DeflateStreamWriter.h"
#include "PngTestSupport.h"

#include "imaging/codecs/png/Inflater.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace pngtest;
using imaging::png::inflateZlibStream;
using imaging::png::InflateStatus;

Bytes sampleData(std::size_t size, int kind) {
  std::mt19937 random(static_cast<unsigned>(size * 31 + static_cast<std::size_t>(kind)));
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0: data[i] = static_cast<std::uint8_t>(random()); break;              // incompressible
      case 1: data[i] = static_cast<std::uint8_t>("the quick brown fox "[i % 20]); break;  // long matches
      case 2: data[i] = 0; break;                                                // runs, distance 1
      default: data[i] = static_cast<std::uint8_t>((random() % 4) + (i / 1000)); break;  // short matches
    }
  }
  return data;
}

TEST(Inflater, MatchesZlibOnItsOwnStreams) {
  for (std::size_t size : {0, 1, 7, 258, 1000, 65535, 65536, 200000})
    for (int kind = 0; kind < 4; ++kind)
      for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(testing::Message() << "size " << size << " kind " << kind << " level " << level);
        const Bytes data = sampleData(size, kind);
        const Bytes stream = zlibCompress(data, level);
        Bytes out(size + 16, 0xEE);
        const auto result = inflateZlibStream(stream, out);
        ASSERT_EQ(result.status, InflateStatus::ok) << inflateStatusText(result.status);
        ASSERT_EQ(result.produced, size);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
        // Nothing past the produced bytes is touched.
        EXPECT_TRUE(std::all_of(out.begin() + long(size), out.end(), [](auto b) { return b == 0xEE; }));
      }
}

TEST(Inflater, OutputMustFitExactly) {
  const Bytes data = sampleData(5000, 1);
  const Bytes stream = zlibCompress(data, 9);
  Bytes exact(5000);
  EXPECT_EQ(inflateZlibStream(stream, exact).status, InflateStatus::ok);
  Bytes small(4999);
  EXPECT_EQ(inflateZlibStream(stream, small).status, InflateStatus::outputOverflow);
}

// Streams that produce more than the target holds, cut at every size around
// the longest match: literals (alone or in pairs) followed by a match must
// never be written past the target's end.
TEST(Inflater, NothingIsWrittenPastTheTarget) {
  for (const std::string pattern : {"x", "xy", "xyz", "the quick brown fox "}) {
    Bytes data;
    while (data.size() < 2000) data.insert(data.end(), pattern.begin(), pattern.end());
    const Bytes stream = zlibCompress(data, 9);
    for (std::size_t size = 1; size < 600; ++size) {
      SCOPED_TRACE(testing::Message() << "\"" << pattern << "\" into " << size);
      constexpr std::size_t guard = 300;
      Bytes out(size + guard, 0xEE);
      const auto result = inflateZlibStream(stream, std::span(out.data(), size));
      ASSERT_EQ(result.status, InflateStatus::outputOverflow);
      ASSERT_TRUE(std::all_of(out.begin() + long(size), out.end(), [](auto b) { return b == 0xEE; }));
    }
  }
}

TEST(Inflater, EveryTruncationFails) {
  const Bytes data = sampleData(3000, 3);
  const Bytes stream = zlibCompress(data, 9);
  Bytes out(3000);
  // The Adler-32 trailer (last 4 bytes) is never read.
  for (std::size_t cut = 0; cut + 4 < stream.size(); ++cut) {
    const auto result = inflateZlibStream(std::span(stream.data(), cut), out);
    EXPECT_NE(result.status, InflateStatus::ok) << "cut at " << cut;
  }
  EXPECT_EQ(inflateZlibStream(std::span(stream.data(), stream.size() - 4), out).status, InflateStatus::ok);
}

TEST(Inflater, StoredBlocks) {
  auto stored = [](std::uint16_t length, std::uint16_t complement, std::size_t payload) {
    DeflateStreamWriter w;
    w.blockHeader(true, 0);
    w.rawByte(std::uint8_t(length));
    w.rawByte(std::uint8_t(length >> 8));
    w.rawByte(std::uint8_t(complement));
    w.rawByte(std::uint8_t(complement >> 8));
    for (std::size_t i = 0; i < payload; ++i) w.rawByte(std::uint8_t(i));
    return w.bytes();
  };
  Bytes out(8);
  auto result = inflateZlibStream(stored(5, 0xFFFA, 5), out);
  EXPECT_EQ(result.status, InflateStatus::ok);
  EXPECT_EQ(result.produced, 5u);
  EXPECT_EQ(out[4], 4);
  EXPECT_EQ(inflateZlibStream(stored(5, 0xFFFB, 5), out).status, InflateStatus::badStoredLength);
  EXPECT_EQ(inflateZlibStream(stored(5, 0xFFFA, 4), out).status, InflateStatus::truncatedInput);
  EXPECT_EQ(inflateZlibStream(stored(9, 0xFFF6, 9), out).status, InflateStatus::outputOverflow);
}

TEST(Inflater, FixedBlocksShareTheirTablesAndFaultsAreFound) {
  // Two fixed blocks: "ab", then a match of length 4 at distance 2 -> "ababab".
  DeflateStreamWriter w;
  w.blockHeader(false, 1);
  w.fixedSymbol('a');
  w.fixedSymbol('b');
  w.fixedSymbol(256);
  w.blockHeader(true, 1);
  w.fixedSymbol(258);  // length 4
  w.fixedDistance(1);  // distance 2
  w.fixedSymbol(256);
  Bytes out(6);
  const auto result = inflateZlibStream(w.bytes(), out);
  ASSERT_EQ(result.status, InflateStatus::ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ababab");

  struct Case {
    const char* name;
    void (*write)(DeflateStreamWriter&);
    InflateStatus status;
  };
  const Case cases[] = {
      {"block type 3", [](DeflateStreamWriter& s) { s.blockHeader(true, 3); }, InflateStatus::badBlockType},
      {"symbol 286", [](DeflateStreamWriter& s) { s.blockHeader(true, 1); s.fixedSymbol('x'); s.fixedSymbol(286); },
       InflateStatus::badSymbol},
      {"distance before start",
       [](DeflateStreamWriter& s) { s.blockHeader(true, 1); s.fixedSymbol('x'); s.fixedSymbol(257); s.fixedDistance(1); },
       InflateStatus::distanceTooFar},
      {"no final block", [](DeflateStreamWriter& s) { s.blockHeader(false, 1); s.fixedSymbol(256); },
       InflateStatus::truncatedInput},
  };
  for (const auto& c : cases) {
    DeflateStreamWriter s;
    c.write(s);
    Bytes target(64);
    EXPECT_EQ(inflateZlibStream(s.bytes(), target).status, c.status) << c.name;
  }
  Bytes target(4);
  EXPECT_EQ(inflateZlibStream(Bytes{0x78}, target).status, InflateStatus::truncatedInput) << "header only";
}

// Distance symbols 30 and 31 (bases 32769 and 49153, 14 extra bits) are
// decoded rather than refused: they are valid once that much output exists.
TEST(Inflater, DistanceSymbolsThirtyAndThirtyOne) {
  for (unsigned symbol : {30u, 31u}) {
    const std::size_t distance = symbol == 30 ? 32769 + 5 : 49153;
    DeflateStreamWriter w;
    w.blockHeader(false, 0);  // a stored prefix long enough to reach back into
    Bytes prefix(distance);
    for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = std::uint8_t(i * 7);
    for (std::size_t done = 0; done < prefix.size();) {
      const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(65535, prefix.size() - done));
      if (done) w.blockHeader(false, 0);
      w.rawByte(std::uint8_t(n));
      w.rawByte(std::uint8_t(n >> 8));
      w.rawByte(std::uint8_t(~n));
      w.rawByte(std::uint8_t(~n >> 8));
      for (std::size_t i = 0; i < n; ++i) w.rawByte(prefix[done + i]);
      done += n;
    }
    w.blockHeader(true, 1);
    w.fixedSymbol(257);  // length 3
    w.fixedDistance(symbol);
    w.bits(static_cast<std::uint32_t>(distance - (symbol == 30 ? 32769 : 49153)), 14);
    w.fixedSymbol(256);
    Bytes out(distance + 3);
    const auto result = inflateZlibStream(w.bytes(), out);
    ASSERT_EQ(result.status, InflateStatus::ok) << symbol;
    EXPECT_EQ(out[distance], prefix[0]);
    EXPECT_EQ(out[distance + 2], prefix[2]);
  }
}

TEST(Inflater, DynamicBlocks) {
  DynamicBlock block{completeLiteralLengths(), {1, 1}, {}};
  const auto literalCodes = canonicalCodes(block.literalLengths);
  DeflateStreamWriter w;
  writeDynamicHeader(w, block);
  for (unsigned c : {'o', 'k'}) w.code(literalCodes[c], 8);
  w.code(literalCodes[256], 9);
  Bytes out(2);
  ASSERT_EQ(inflateZlibStream(w.bytes(), out).status, InflateStatus::ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ok");

  struct Case {
    const char* name;
    DynamicBlock block;
    InflateStatus status;
  };
  auto withSymbols = [](std::vector<std::pair<unsigned, unsigned>> symbols) {
    return DynamicBlock{std::vector<std::uint8_t>(257), {0}, std::move(symbols)};
  };
  const Case cases[] = {
      // RFC 1951 allows one distance code of one bit; this decoder treats the
      // unused pattern as damage, like every other incomplete code.
      {"single distance code", {completeLiteralLengths(), {1}, {}}, InflateStatus::incompleteCode},
      {"no distance codes", {completeLiteralLengths(), {0}, {}}, InflateStatus::incompleteCode},
      {"oversubscribed literals", {std::vector<std::uint8_t>(257, 8), {1, 1}, {}}, InflateStatus::incompleteCode},
      {"repeat as first symbol", withSymbols({{16, 0}}), InflateStatus::badCodeLengths},
      {"run past the end", withSymbols({{8, 0}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7},
                                        {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7},
                                        {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7}, {17, 7},
                                        {17, 7}, {17, 7}, {17, 7}, {17, 7}}),
       InflateStatus::badCodeLengths},
  };
  for (const auto& c : cases) {
    DeflateStreamWriter s;
    writeDynamicHeader(s, c.block);
    for (int i = 0; i < 8; ++i) s.bits(0, 8);  // enough input that nothing ends early
    Bytes target(16);
    EXPECT_EQ(inflateZlibStream(s.bytes(), target).status, c.status) << c.name;
  }
}

TEST(Inflater, IncompleteCodeLengthCodeFails) {
  DeflateStreamWriter w;
  w.blockHeader(true, 2);
  w.bits(0, 5);
  w.bits(0, 5);
  w.bits(0, 4);             // four code-length code lengths: 16, 17, 18, 0
  for (unsigned length : {1u, 0u, 0u, 0u}) w.bits(length, 3);  // one code of one bit: half unused
  for (int i = 0; i < 8; ++i) w.bits(0, 8);
  Bytes out(4);
  EXPECT_EQ(inflateZlibStream(w.bytes(), out).status, InflateStatus::incompleteCode);
}

}  // namespace
