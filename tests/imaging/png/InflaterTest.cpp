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
using imaging::png::StreamInflater;

struct Pieces {
  InflateStatus status = InflateStatus::ok;
  Bytes bytes;
  bool ended = false;
};

// Inflates the stream piece by piece, pieceSize bytes per read, until the
// stream ends or fails.
Pieces inflateInPieces(const Bytes& stream, std::size_t pieceSize) {
  StreamInflater inflater(stream);
  Pieces result;
  Bytes piece(pieceSize);
  for (;;) {
    const auto read = inflater.read(piece);
    result.bytes.insert(result.bytes.end(), piece.begin(), piece.begin() + long(read.produced));
    result.status = read.status;
    if (read.status != InflateStatus::ok || read.produced < pieceSize) break;
  }
  result.ended = inflater.ended();
  return result;
}

Bytes sampleData(std::size_t size, int kind) {
  std::mt19937 random(static_cast<unsigned>(size * 31 + static_cast<std::size_t>(kind)));
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0: data[i] = static_cast<std::uint8_t>(random()); break;              // incompressible
      case 1: data[i] = static_cast<std::uint8_t>("the quick brown fox "[i % 20]); break;  // long matches
      case 2: data[i] = 0; break;                                                // runs, distance 1
      case 3: data[i] = static_cast<std::uint8_t>((random() % 4) + (i / 1000)); break;  // short matches
      case 5: {
        // Between random bytes, repeats of every period from 1 to 40 bytes
        // for every length from 3 to 32: short matches at each short distance.
        const std::size_t block = i / 64, length = 3 + block % 30, period = (block / 30) % 40 + 1;
        data[i] = i % 64 < 64 - length ? static_cast<std::uint8_t>(random()) : data[i - period];
        break;
      }
      default:  // matches reaching back the whole 32 KiB a zlib encoder uses
        data[i] = i < 32768 ? static_cast<std::uint8_t>(random()) : data[i - 32768];
        break;
    }
  }
  return data;
}

TEST(Inflater, MatchesZlibOnItsOwnStreams) {
  for (std::size_t size : {0, 1, 7, 258, 1000, 65535, 65536, 200000})
    for (int kind : {0, 1, 2, 3, 5})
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

// Output taken in pieces of any size is the whole output: the window slides
// several times over a long output, stored blocks and matches that reach back
// the full window included, matches at every distance up to 40 (each way
// of copying one), and the last read tells that the stream ended.
TEST(Inflater, PiecesMakeTheWholeOutput) {
  for (int kind : {0, 1, 2, 3, 4, 5})
    for (int level : {0, 1, 9}) {
      const Bytes data = sampleData(1'200'000, kind);
      const Bytes stream = zlibCompress(data, level);
      for (std::size_t pieceSize : {std::size_t{1}, std::size_t{777}, std::size_t{65539}, data.size() + 1}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " level " << level << " pieces of " << pieceSize);
        const Pieces pieces = inflateInPieces(stream, pieceSize);
        ASSERT_EQ(pieces.status, InflateStatus::ok) << inflateStatusText(pieces.status);
        ASSERT_TRUE(pieces.bytes == data);
        EXPECT_TRUE(pieces.ended);
      }
    }
  // A read that ends exactly with the output has not seen the end yet; the
  // next one finds it and produces nothing.
  const Bytes data = sampleData(5000, 3);
  const Bytes stream = zlibCompress(data, 9);
  StreamInflater inflater(stream);
  Bytes all(data.size());
  ASSERT_EQ(inflater.read(all).produced, data.size());
  Bytes more(1);
  const auto last = inflater.read(more);
  EXPECT_EQ(last.status, InflateStatus::ok);
  EXPECT_EQ(last.produced, 0u);
  EXPECT_TRUE(inflater.ended());
}

// Faults met while reading in pieces are reported as in one inflation.
TEST(Inflater, PiecesReportTruncationAndDamage) {
  const Bytes data = sampleData(400'000, 3);
  const Bytes stream = zlibCompress(data, 9);
  for (std::size_t cut : {std::size_t{1}, std::size_t{2}, stream.size() / 3, stream.size() - 5}) {
    const Pieces pieces = inflateInPieces(Bytes(stream.begin(), stream.begin() + long(cut)), 4096);
    EXPECT_EQ(pieces.status, InflateStatus::truncatedInput) << "cut at " << cut;
    EXPECT_FALSE(pieces.ended);
  }
  DeflateStreamWriter w;
  w.blockHeader(true, 1);
  w.fixedSymbol('x');
  w.fixedSymbol(257);
  w.fixedDistance(1);
  const Pieces farBack = inflateInPieces(w.bytes(), 1);
  EXPECT_EQ(farBack.status, InflateStatus::distanceTooFar);
  EXPECT_EQ(farBack.bytes, Bytes{'x'});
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

// Faults deep in a block, after a run of literals (single and paired) and
// short matches, and with more or less input after them, so that they are met
// by the fast loop as well as by the careful one near the end of the input.
// The inflation must stop at the fault with exactly the bytes before it
// written, and a match reaching back to the very first byte must still pass.
TEST(Inflater, FaultsDeepInABlockStopWhereTheyStand) {
  // 'a' and 'b' get 2-bit codes (so they pair), 226 other symbols 9 bits and
  // the last 60 (including end of block, 286 and 287) 10 bits: complete.
  std::vector<std::uint8_t> literalLengths(288);
  for (unsigned symbol = 0, nine = 0; symbol < 288; ++symbol) {
    if (symbol == 'a' || symbol == 'b') literalLengths[symbol] = 2;
    else literalLengths[symbol] = nine++ < 226 ? 9 : 10;
  }
  const DynamicBlock header{literalLengths, std::vector<std::uint8_t>(32, 5), {}};
  const auto literalCodes = canonicalCodes(literalLengths);
  const auto symbol = [&](DeflateStreamWriter& w, unsigned s) { w.code(literalCodes[s], literalLengths[s]); };
  const auto distance = [](DeflateStreamWriter& w, std::size_t d) {
    for (unsigned s = 0; s < 32; ++s) {
      const unsigned extra = s < 4 ? 0 : (s - 2) / 2;
      const std::size_t base = s < 4 ? s + 1 : (std::size_t{2 + (s & 1)} << extra) + 1;
      if (d >= base && d - base < (std::size_t{1} << extra)) {
        w.code(s, 5);
        w.bits(static_cast<std::uint32_t>(d - base), extra);
        return;
      }
    }
    FAIL() << "no distance code for " << d;
  };

  enum class Fault { symbol286, symbol287, oneBeforeStart, farBeforeStart, backToStart };
  struct Case {
    const char* name;
    Fault fault;
    InflateStatus status;
  };
  const Case cases[] = {
      {"symbol 286", Fault::symbol286, InflateStatus::badSymbol},
      {"symbol 287", Fault::symbol287, InflateStatus::badSymbol},
      {"distance one before the start", Fault::oneBeforeStart, InflateStatus::distanceTooFar},
      {"distance 49153", Fault::farBeforeStart, InflateStatus::distanceTooFar},
      {"distance to the first byte", Fault::backToStart, InflateStatus::ok},
  };
  for (const auto& c : cases)
    for (std::size_t prefixSymbols : {0, 1, 2, 3, 40, 333})
      for (std::size_t trailing = 0; trailing <= 20; ++trailing)
        for (std::size_t slack : {0, 1000}) {
          SCOPED_TRACE(testing::Message() << c.name << ", " << prefixSymbols << " symbols before, " << trailing
                                          << " bytes after, target slack " << slack);
          if (c.fault == Fault::backToStart && prefixSymbols == 0) continue;
          DeflateStreamWriter w;
          writeDynamicHeader(w, header);
          Bytes expected;
          std::mt19937 random(static_cast<unsigned>(prefixSymbols));
          for (std::size_t i = 0; i < prefixSymbols; ++i) {
            const unsigned pick = random() % 8;
            if (pick < 4 || expected.empty()) {
              const unsigned literal = pick < 3 ? "ab"[random() % 2] : 'c' + random() % 150;
              symbol(w, literal);
              expected.push_back(static_cast<std::uint8_t>(literal));
            } else {
              const unsigned length = 3 + random() % 8;  // symbols 257..264, no extra bits
              const std::size_t back = 1 + random() % expected.size();
              symbol(w, 254 + length);
              distance(w, back);
              for (unsigned k = 0; k < length; ++k) expected.push_back(expected[expected.size() - back]);
            }
          }
          const std::size_t before = expected.size();
          switch (c.fault) {
            case Fault::symbol286: symbol(w, 286); break;
            case Fault::symbol287: symbol(w, 287); break;
            case Fault::oneBeforeStart: symbol(w, 257); distance(w, before + 1); break;
            case Fault::farBeforeStart: symbol(w, 257); distance(w, 49153); break;
            case Fault::backToStart:
              symbol(w, 257);
              distance(w, before);
              for (int k = 0; k < 3; ++k) expected.push_back(expected[k]);
              symbol(w, 256);
              break;
          }
          for (std::size_t i = 0; i < trailing; ++i) w.rawByte(0);
          Bytes out(expected.size() + slack + 64, 0xEE);
          const auto result = inflateZlibStream(w.bytes(), std::span(out.data(), expected.size() + slack));
          ASSERT_EQ(result.status, c.status) << inflateStatusText(result.status);
          ASSERT_EQ(result.produced, expected.size());
          ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
          ASSERT_TRUE(std::all_of(out.begin() + long(expected.size()), out.end(), [](auto b) { return b == 0xEE; }));
        }
}

// The widest matches there are (a 15-bit length code with 5 extra bits and a
// 15-bit distance code with 14 extra bits, 49 bits in all), after none, one
// or two 15-bit literals: the bit buffer must hold a whole match whatever came
// before it. Every cut of such a stream near its end must be found too.
TEST(Inflater, WidestMatchesAfterWideLiterals) {
  // A complete code from a few codes that must be 15 bits long: the rest of
  // the code space goes to other symbols, one per set bit of what is left.
  const auto codeWith = [](std::size_t symbols, std::vector<unsigned> wide, std::vector<unsigned> fillers) {
    std::vector<std::uint8_t> lengths(symbols);
    for (unsigned s : wide) lengths[s] = 15;
    unsigned left = 32768 - static_cast<unsigned>(wide.size());
    for (unsigned bit = 0; bit < 15; ++bit)
      if (left & (1u << bit)) {
        lengths[fillers.back()] = static_cast<std::uint8_t>(15 - bit);
        fillers.pop_back();
      }
    return lengths;
  };
  std::vector<unsigned> literalFillers;
  for (unsigned s = 0; s < 20; ++s) literalFillers.push_back(s);
  literalFillers.push_back(256);  // taken first: end of block needs a code
  const auto literalLengths = codeWith(286, {'p', 'q', 284}, literalFillers);
  const auto distanceLengths = codeWith(32, {30}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  const auto literalCodes = canonicalCodes(literalLengths);
  const auto distanceCodes = canonicalCodes(distanceLengths);

  for (unsigned literalsBefore : {0u, 1u, 2u}) {
    SCOPED_TRACE(testing::Message() << literalsBefore << " literals before each match");
    // A stored prefix long enough for distances up to 49152.
    Bytes expected(50000);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint8_t(i * 13 + i / 256);
    DeflateStreamWriter w;
    w.blockHeader(false, 0);
    const auto n = static_cast<std::uint16_t>(expected.size());
    for (std::uint8_t b : {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)})
      w.rawByte(b);
    for (auto b : expected) w.rawByte(b);
    // The header's own code gives lengths 0..15 four bits each (the shared
    // helper's cannot send 14 or 15), without runs.
    w.blockHeader(true, 2);
    w.bits(static_cast<std::uint32_t>(literalLengths.size() - 257), 5);
    w.bits(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
    w.bits(19 - 4, 4);
    for (unsigned symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
      w.bits(symbol < 16 ? 4 : 0, 3);
    for (const auto* lengths : {&literalLengths, &distanceLengths})
      for (auto length : *lengths) w.code(length, 4);
    std::mt19937 random(literalsBefore);
    // Enough matches that the output outgrows the piecewise inflater's window
    // several times.
    for (int turn = 0; turn < 3000; ++turn) {
      for (unsigned i = 0; i < literalsBefore; ++i) {
        const unsigned literal = "pq"[random() % 2];
        w.code(literalCodes[literal], 15);
        expected.push_back(static_cast<std::uint8_t>(literal));
      }
      const unsigned lengthExtra = random() % 31;       // lengths 227..257
      const unsigned distanceExtra = random() % 16384;  // distances 32769..49152
      w.code(literalCodes[284], 15);
      w.bits(lengthExtra, 5);
      w.code(distanceCodes[30], 15);
      w.bits(distanceExtra, 14);
      const std::size_t back = 32769 + distanceExtra;
      for (unsigned k = 0; k < 227 + lengthExtra; ++k) expected.push_back(expected[expected.size() - back]);
    }
    w.code(literalCodes[256], literalLengths[256]);
    const Bytes& stream = w.bytes();

    Bytes out(expected.size());
    const auto result = inflateZlibStream(stream, out);
    ASSERT_EQ(result.status, InflateStatus::ok) << inflateStatusText(result.status);
    ASSERT_EQ(result.produced, expected.size());
    ASSERT_TRUE(out == expected);
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{4099}}) {
      const Pieces pieces = inflateInPieces(stream, pieceSize);
      ASSERT_EQ(pieces.status, InflateStatus::ok) << inflateStatusText(pieces.status);
      ASSERT_TRUE(pieces.bytes == expected) << "pieces of " << pieceSize;
    }
    for (std::size_t cut = stream.size() - 48; cut < stream.size(); ++cut)
      EXPECT_EQ(inflateZlibStream(std::span(stream.data(), cut), out).status, InflateStatus::truncatedInput)
          << "cut at " << cut;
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
