// DEFLATE decoding: a bit reader over a 64-bit buffer, a fast loop that runs
// while the input and the output are a safe distance from their ends, and a
// careful loop that checks every read and write near the ends. The piecewise
// form decodes into a sliding window and stops between symbols when it is full.
#include "imaging/codecs/png/Inflater.h"

#include "imaging/codecs/png/HuffmanTable.h"

#include <array>
#include <cstring>
#include <memory>

namespace imaging::png {
namespace {

using namespace huffman;

// Worst case bits of one match: 15 (length code) + 5 (extra) + 15 (distance
// code) + 14 (extra); one refill (at least 56 bits) covers a whole match.
constexpr unsigned maxMatchBits = 15 + 5 + 15 + 14;
static_assert(maxMatchBits <= 56);
static_assert(2 * maxCodeLength <= 56, "two literal look-ups per refill");
constexpr std::size_t maxMatchLength = 258;
// The fast loop refills by loading 8 bytes at once, at most twice per turn,
// each time moving at most 7 bytes on.
constexpr std::ptrdiff_t fastInputMargin = 16;
// A turn writes at most four literals, or one literal entry (two bytes)
// and a match.
constexpr std::size_t fastOutputMargin = 2 + maxMatchLength;
// Where the output is the inflater's own, a match is copied in whole words
// and may write up to this many bytes past its end, which later output
// overwrites (or nobody reads): fewer branches on the length.
constexpr std::size_t overCopySlack = 32;

class BitReader {
 public:
  BitReader(const std::uint8_t* begin, const std::uint8_t* end) : next_(begin), end_(end) {}

  // Tops the buffer up to 56..63 bits; past the end of the data it shifts in
  // zero bytes and counts them, so over-reads show in overran().
  void refillCareful() {
    while (count_ < 56) {
      if (next_ < end_)
        bits_ |= std::uint64_t{*next_++} << count_;
      else
        ++paddingBytes_;
      count_ += 8;
    }
  }
  // Needs 8 readable bytes. Loads them whole; bits above count_ then hold
  // the true next bits of the stream, which later refills OR in again.
  void refillFast() {
    std::uint64_t word;
    std::memcpy(&word, next_, sizeof word);
    bits_ |= word << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  bool fastRefillPossible() const { return end_ - next_ >= fastInputMargin; }

  std::uint64_t peek() const { return bits_; }
  unsigned take(unsigned n) {
    const auto value = static_cast<unsigned>(bits_ & ((std::uint64_t{1} << n) - 1));
    drop(n);
    return value;
  }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  // True once bits beyond the end of the data have been consumed.
  bool overran() const { return paddingBytes_ * 8 > count_; }

  // Stored blocks are byte aligned: drop the partial byte and hand the whole
  // bytes still buffered back to the input.
  bool alignToByte() {
    drop(count_ & 7);
    const unsigned buffered = count_ / 8;
    if (paddingBytes_ > buffered) return false;
    next_ -= buffered - paddingBytes_;
    bits_ = 0;
    count_ = 0;
    paddingBytes_ = 0;
    return true;
  }
  const std::uint8_t* bytePosition() const { return next_; }
  std::size_t bytesLeft() const { return static_cast<std::size_t>(end_ - next_); }
  void skipBytes(std::size_t n) { next_ += n; }

 private:
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned paddingBytes_ = 0;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

// Resolves the entry for the next code; subtable links are followed.
inline std::uint32_t lookup(const std::uint32_t* table, unsigned rootBits, std::uint64_t bits) {
  std::uint32_t entry = table[bits & ((1u << rootBits) - 1)];
  if (entryKind(entry) == kindSubtable) [[unlikely]]
    entry = table[entryBase(entry) + ((bits >> rootBits) & ((1u << entryCodeBits(entry)) - 1))];
  return entry;
}

// The extra bits of a length or distance, from the bits as they stood
// before the entry's code and extra bits were consumed together.
inline unsigned extraValue(std::uint64_t bitsBefore, std::uint32_t entry) {
  return static_cast<unsigned>((bitsBefore & ((std::uint64_t{1} << entryBits(entry)) - 1)) >> entryCodeBits(entry));
}

struct Tables {
  std::array<std::uint32_t, literalTableSize> fixedLiterals;
  std::array<std::uint32_t, distanceTableSize> fixedDistances;
  std::array<std::uint32_t, literalTableSize> literals;
  std::array<std::uint32_t, distanceTableSize> distances;
  std::array<std::uint32_t, codeLengthTableSize> codeLengths;
  bool fixedBuilt = false;
};

// A window of 64 KiB: distance symbols 30 and 31 are decoded (up to 65,536
// bytes back) rather than refused, so the window covers them too.
constexpr std::size_t maxDistance = 49153 + (1u << 14) - 1;
constexpr std::size_t windowBytes = 65536;
static_assert(maxDistance <= windowBytes);
// Bytes decoded between two slides of the window; a slide moves windowBytes,
// so a larger span makes the moves rarer against the bytes produced.
constexpr std::size_t spanBytes = 256 * 1024;

}  // namespace

// Decodes into a linear buffer [begin, end) from a position within it. When
// the next literal, match or stored byte does not fit, it stops before it
// with outputOverflow and can be resumed once the owner has made room; every
// other status but ok ends it.
class InflateEngine {
 public:
  // With mayWritePast, bytes between the position and end that the output
  // has not reached yet may be written with scratch values; without it only
  // the output's own bytes are ever written.
  InflateEngine(std::span<const std::uint8_t> source, std::uint8_t* begin, std::uint8_t* end, bool mayWritePast)
      : in_(source.data() + std::min<std::size_t>(2, source.size()), source.data() + source.size()),
        outBegin_(begin), out_(begin), outEnd_(end), headerMissing_(source.size() < 2), mayWritePast_(mayWritePast) {}

  InflateStatus resume() {
    if (headerMissing_) return InflateStatus::truncatedInput;
    for (;;) {
      InflateStatus status = InflateStatus::ok;
      switch (phase_) {
        case Phase::done: return InflateStatus::ok;
        case Phase::blockHeader: status = blockHeader(); break;
        case Phase::stored: status = storedBytes(); break;
        case Phase::coded:
          status = mayWritePast_ ? decodeBlock<true>(literals_, distances_) : decodeBlock<false>(literals_, distances_);
          break;
      }
      if (status != InflateStatus::ok) return status;
    }
  }

  std::uint8_t* begin() const { return outBegin_; }
  std::uint8_t* position() const { return out_; }
  bool done() const { return phase_ == Phase::done; }
  // Keeps the last keep bytes before the position at the start of the buffer.
  void slide(std::size_t keep) {
    std::memmove(outBegin_, out_ - keep, keep);
    out_ = outBegin_ + keep;
  }

 private:
  enum class Phase { blockHeader, stored, coded, done };

  InflateStatus blockHeader() {
    if (finalSeen_) {
      phase_ = Phase::done;
      return InflateStatus::ok;
    }
    in_.refillCareful();
    finalSeen_ = in_.take(1) != 0;
    const unsigned type = in_.take(2);
    if (in_.overran()) return InflateStatus::truncatedInput;
    switch (type) {
      case 0: return storedHeader();
      case 1: return fixedBlock();
      case 2: return dynamicBlock();
      default: return InflateStatus::badBlockType;
    }
  }

  InflateStatus storedHeader() {
    if (!in_.alignToByte() || in_.bytesLeft() < 4) return InflateStatus::truncatedInput;
    const std::uint8_t* header = in_.bytePosition();
    const unsigned length = header[0] | (header[1] << 8);
    const unsigned complement = header[2] | (header[3] << 8);
    in_.skipBytes(4);
    if (length != (~complement & 0xFFFFu)) return InflateStatus::badStoredLength;
    // The input is whole, so a short block is known before any byte is copied.
    if (in_.bytesLeft() < length) return InflateStatus::truncatedInput;
    storedLeft_ = length;
    phase_ = Phase::stored;
    return InflateStatus::ok;
  }

  InflateStatus storedBytes() {
    const std::size_t n = std::min(storedLeft_, static_cast<std::size_t>(outEnd_ - out_));
    if (n > 0) {  // memcpy may not see a null target, even for 0 bytes
      std::memcpy(out_, in_.bytePosition(), n);
      out_ += n;
      in_.skipBytes(n);
      storedLeft_ -= n;
    }
    if (storedLeft_ > 0) return InflateStatus::outputOverflow;
    phase_ = Phase::blockHeader;
    return InflateStatus::ok;
  }

  InflateStatus fixedBlock() {
    if (!tables_->fixedBuilt) {
      std::array<std::uint8_t, maxLiteralSymbols> literalLengths{};
      std::fill(literalLengths.begin(), literalLengths.begin() + 144, 8);
      std::fill(literalLengths.begin() + 144, literalLengths.begin() + 256, 9);
      std::fill(literalLengths.begin() + 256, literalLengths.begin() + 280, 7);
      std::fill(literalLengths.begin() + 280, literalLengths.end(), 8);
      std::array<std::uint8_t, maxDistanceSymbols> distanceLengths{};
      distanceLengths.fill(5);
      // The fixed codes are complete by construction; these cannot fail.
      buildTable(literalLengths, literalRootBits, literalLengthMeaning, tables_->fixedLiterals);
      pairLiterals(tables_->fixedLiterals, literalRootBits);
      buildTable(distanceLengths, distanceRootBits, distanceMeaning, tables_->fixedDistances);
      tables_->fixedBuilt = true;
    }
    literals_ = tables_->fixedLiterals.data();
    distances_ = tables_->fixedDistances.data();
    phase_ = Phase::coded;
    return InflateStatus::ok;
  }

  InflateStatus dynamicBlock() {
    static constexpr std::array<std::uint8_t, codeLengthSymbols> order{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    in_.refillCareful();
    const unsigned literalCount = in_.take(5) + 257;
    const unsigned distanceCount = in_.take(5) + 1;
    const unsigned codeLengthCount = in_.take(4) + 4;
    std::array<std::uint8_t, codeLengthSymbols> codeLengthLengths{};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
      in_.refillCareful();
      codeLengthLengths[order[i]] = static_cast<std::uint8_t>(in_.take(3));
    }
    if (in_.overran()) return InflateStatus::truncatedInput;
    if (!buildTable(codeLengthLengths, codeLengthRootBits, codeLengthMeaning, tables_->codeLengths))
      return InflateStatus::incompleteCode;

    // Literal/length and distance lengths form one sequence, so a run may
    // cross from one into the other.
    std::array<std::uint8_t, maxLiteralSymbols + maxDistanceSymbols> lengths{};
    const unsigned total = literalCount + distanceCount;
    unsigned filled = 0;
    while (filled < total) {
      in_.refillCareful();
      const std::uint32_t entry = lookup(tables_->codeLengths.data(), codeLengthRootBits, in_.peek());
      in_.drop(entryBits(entry));
      const unsigned symbol = entryBase(entry);
      unsigned repeat = 0;
      std::uint8_t value = 0;
      if (symbol < 16) {
        lengths[filled++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      if (symbol == 16) {
        if (filled == 0) return InflateStatus::badCodeLengths;
        value = lengths[filled - 1];
        repeat = 3 + in_.take(2);
      } else if (symbol == 17) {
        repeat = 3 + in_.take(3);
      } else {
        repeat = 11 + in_.take(7);
      }
      if (filled + repeat > total) return InflateStatus::badCodeLengths;
      std::fill_n(lengths.begin() + filled, repeat, value);
      filled += repeat;
    }
    if (in_.overran()) return InflateStatus::truncatedInput;
    const std::span<const std::uint8_t> all(lengths.data(), total);
    if (!buildTable(all.first(literalCount), literalRootBits, literalLengthMeaning, tables_->literals) ||
        !buildTable(all.subspan(literalCount), distanceRootBits, distanceMeaning, tables_->distances))
      return InflateStatus::incompleteCode;
    pairLiterals(tables_->literals, literalRootBits);
    literals_ = tables_->literals.data();
    distances_ = tables_->distances.data();
    phase_ = Phase::coded;
    return InflateStatus::ok;
  }

  // Copies length bytes, sizeof(Word) <= length <= 2 * sizeof(Word), from a
  // source that does not overlap the target, as two word moves that overlap
  // each other in the middle.
  template <typename Word>
  static void copyHeadAndTail(std::uint8_t* target, const std::uint8_t* source, std::size_t length) {
    Word head, tail;
    std::memcpy(&head, source, sizeof head);
    std::memcpy(&tail, source + length - sizeof tail, sizeof tail);
    std::memcpy(target, &head, sizeof head);
    std::memcpy(target + length - sizeof tail, &tail, sizeof tail);
  }

  // Copies a match to out and returns the end of it; sources may overlap
  // the bytes being produced, which repeats them, so chunks are only used
  // when the distance allows. Exactly length bytes are written, never more.
  static std::uint8_t* copyMatch(std::uint8_t* target, std::size_t length, std::size_t distance) {
    const std::uint8_t* source = target - distance;
    std::uint8_t* const end = target + length;
    if (distance >= length) {
      // Apart: the short matches that dominate photos take two overlapping
      // loads and stores (lengths are at least 3). Lengths 3 and 4 share one
      // path so that the most common split costs no mispredicted branch.
      if (length <= 4) {
        copyHeadAndTail<std::uint16_t>(target, source, length);
      } else if (length <= 8) {
        copyHeadAndTail<std::uint32_t>(target, source, length);
      } else if (length <= 16) {
        copyHeadAndTail<std::uint64_t>(target, source, length);
      } else {
        std::memcpy(target, source, length);
      }
      return end;
    }
    if (distance >= 8) {
      // Each 8-byte chunk reads only bytes already written.
      while (end - target >= 8) {
        std::memcpy(target, source, 8);
        target += 8;
        source += 8;
      }
    } else if (distance == 1) {
      std::memset(target, *source, length);
      return end;
    }
    while (target < end) *target++ = *source++;
    return end;
  }

  // copyMatch for an output with overCopySlack bytes of room after the
  // match: whole words (of 16 bytes where the distance allows, else 8), the
  // last of which may run past the end.
  static std::uint8_t* copyMatchInWords(std::uint8_t* target, std::size_t length, std::size_t distance) {
    const std::uint8_t* source = target - distance;
    std::uint8_t* const end = target + length;
    // Each word reads only bytes already written. Two words cover most
    // matches of photos; longer ones go on in a loop.
    if (distance >= 16) [[likely]] {
      copyWord<16>(target, source);
      copyWord<16>(target + 16, source + 16);
      if (length > 32) {
        target += 32;
        source += 32;
        do {
          copyWord<16>(target, source);
          target += 16;
          source += 16;
        } while (target < end);
      }
      return end;
    }
    if (distance >= 8) {
      copyWord<8>(target, source);
      copyWord<8>(target + 8, source + 8);
      if (length > 16) {
        target += 16;
        source += 16;
        do {
          copyWord<8>(target, source);
          target += 8;
          source += 8;
        } while (target < end);
      }
      return end;
    }
    if (distance == 1) {
      const std::uint64_t pattern = std::uint64_t{0x0101010101010101} * *source;
      do {
        std::memcpy(target, &pattern, 8);
        target += 8;
      } while (target < end);
      return end;
    }
    // A word from distance back is right in its first distance bytes: step
    // by the distance.
    do {
      copyWord<8>(target, source);
      target += distance;
      source += distance;
    } while (target < end);
    return end;
  }
  template <std::size_t bytes>
  static void copyWord(std::uint8_t* target, const std::uint8_t* source) {
    std::uint8_t word[bytes];
    std::memcpy(word, source, bytes);
    std::memcpy(target, word, bytes);
  }

  template <bool mayWritePast>
  InflateStatus decodeBlock(const std::uint32_t* literals, const std::uint32_t* distances) {
    // Fast loop: no bounds checks inside. The entry for the next code is
    // looked up as soon as its bits are in the buffer, ahead of the stores
    // and the branches on the current one, so the chain of look-ups does not
    // wait behind a match copy or a mispredicted branch. A turn starts with
    // an entry whose bits are still in the buffer and at least 56 bits
    // there (a refill came after its look-up, or just before): enough for a
    // whole match, or for two literal look-ups. A turn refills at most twice,
    // which the input margin allows for. The reader and the output position
    // are local here: stores through the byte pointer could otherwise alias
    // them and keep them in memory.
    BitReader in = in_;
    std::uint8_t* out = out_;
    const auto putLiterals = [&](std::uint32_t entry) {
      in.drop(entryBits(entry));
      const std::size_t pair = (entry >> 12) & 1;
      if constexpr (mayWritePast) {
        const auto bytes = static_cast<std::uint16_t>(entry >> 16);
        std::memcpy(out, &bytes, 2);
      } else {
        // Without a branch on the kind: a single literal's second store is
        // overwritten by its first.
        out[pair] = static_cast<std::uint8_t>(entry >> 24);
        out[0] = static_cast<std::uint8_t>(entry >> 16);
      }
      out += 1 + pair;
    };
    const auto leave = [&](InflateStatus status) {
      in_ = in;
      out_ = out;
      return status;
    };
    std::uint32_t entry = 0;
    if (in.fastRefillPossible()) {
      in.refillFast();
      entry = lookup(literals, literalRootBits, in.peek());
    }
    constexpr auto outputMargin = static_cast<std::ptrdiff_t>(fastOutputMargin + (mayWritePast ? overCopySlack : 0));
    while (in.fastRefillPossible() && outEnd_ - out >= outputMargin) {
      if (isLiteralKind(entry)) {
        putLiterals(entry);
        entry = lookup(literals, literalRootBits, in.peek());
        in.refillFast();
        if (isLiteralKind(entry)) {
          putLiterals(entry);
          entry = lookup(literals, literalRootBits, in.peek());
          in.refillFast();
          continue;
        }
      }
      std::uint64_t before = in.peek();
      in.drop(entryBits(entry));
      if (entryKind(entry) != kindLength) [[unlikely]] {
        if (entryKind(entry) != kindEndOfBlock) return leave(InflateStatus::badSymbol);
        phase_ = Phase::blockHeader;
        return leave(InflateStatus::ok);
      }
      const std::size_t length = entryBase(entry) + extraValue(before, entry);
      entry = lookup(distances, distanceRootBits, in.peek());
      before = in.peek();
      in.drop(entryBits(entry));
      const std::size_t distance = entryBase(entry) + extraValue(before, entry);
      in.refillFast();
      entry = lookup(literals, literalRootBits, in.peek());
      if (distance > static_cast<std::size_t>(out - outBegin_)) [[unlikely]]
        return leave(InflateStatus::distanceTooFar);
      // Long matches (runs of one colour, rows repeated) go to the exact
      // copy, whose library moves are wider than the words here.
      if (mayWritePast && length <= 32)
        out = copyMatchInWords(out, length, distance);
      else
        out = copyMatch(out, length, distance);
    }
    in_ = in;
    out_ = out;
    // Careful loop near the ends of the input or the output. A symbol whose
    // bytes do not fit is put back unread, so the block can resume there.
    for (;;) {
      in_.refillCareful();
      const BitReader beforeSymbol = in_;
      std::uint64_t before = in_.peek();
      std::uint32_t entry = lookup(literals, literalRootBits, before);
      in_.drop(entryBits(entry));
      const auto kind = entryKind(entry);
      if (kind == kindLiteral || kind == kindLiteralPair) {
        if (in_.overran()) return InflateStatus::truncatedInput;
        const std::ptrdiff_t size = kind == kindLiteral ? 1 : 2;
        if (outEnd_ - out_ < size) {
          in_ = beforeSymbol;
          return InflateStatus::outputOverflow;
        }
        *out_++ = static_cast<std::uint8_t>(entry >> 16);
        if (kind == kindLiteralPair) *out_++ = static_cast<std::uint8_t>(entry >> 24);
        continue;
      }
      if (kind == kindEndOfBlock) {
        if (in_.overran()) return InflateStatus::truncatedInput;
        phase_ = Phase::blockHeader;
        return InflateStatus::ok;
      }
      if (kind != kindLength) return InflateStatus::badSymbol;
      const std::size_t length = entryBase(entry) + extraValue(before, entry);
      in_.refillCareful();
      before = in_.peek();
      entry = lookup(distances, distanceRootBits, before);
      in_.drop(entryBits(entry));
      const std::size_t distance = entryBase(entry) + extraValue(before, entry);
      if (in_.overran()) return InflateStatus::truncatedInput;
      if (distance > static_cast<std::size_t>(out_ - outBegin_)) return InflateStatus::distanceTooFar;
      if (static_cast<std::size_t>(outEnd_ - out_) < length) {
        in_ = beforeSymbol;
        return InflateStatus::outputOverflow;
      }
      out_ = copyMatch(out_, length, distance);
    }
  }

  BitReader in_;
  std::uint8_t* const outBegin_;
  std::uint8_t* out_;
  std::uint8_t* const outEnd_;
  const bool headerMissing_;
  const bool mayWritePast_;
  Phase phase_ = Phase::blockHeader;
  bool finalSeen_ = false;
  std::size_t storedLeft_ = 0;
  const std::uint32_t* literals_ = nullptr;
  const std::uint32_t* distances_ = nullptr;
  // Built afresh for each inflation and released with it.
  std::unique_ptr<Tables> tables_ = std::make_unique<Tables>();
};

const char* inflateStatusText(InflateStatus status) {
  switch (status) {
    case InflateStatus::ok: return "ok";
    case InflateStatus::truncatedInput: return "compressed data ends early";
    case InflateStatus::outputOverflow: return "output larger than expected";
    case InflateStatus::badBlockType: return "invalid block type";
    case InflateStatus::badStoredLength: return "stored block length check failed";
    case InflateStatus::incompleteCode: return "incomplete or oversubscribed Huffman code";
    case InflateStatus::badCodeLengths: return "invalid code length repeat";
    case InflateStatus::badSymbol: return "invalid literal/length symbol";
    case InflateStatus::distanceTooFar: return "distance before start of output";
    case InflateStatus::refusedByZlib: return "refused by zlib";
  }
  return "unknown";
}

InflateResult inflateZlibStream(std::span<const std::uint8_t> source, std::span<std::uint8_t> target) {
  InflateEngine engine(source, target.data(), target.data() + target.size(), false);
  const InflateStatus status = engine.resume();
  return {status, static_cast<std::size_t>(engine.position() - engine.begin())};
}

StreamInflater::StreamInflater(std::span<const std::uint8_t> source)
    : window_(new std::uint8_t[windowBytes + spanBytes]),
      engine_(std::make_unique<InflateEngine>(source, window_.get(), window_.get() + windowBytes + spanBytes, true)),
      readAt_(window_.get()) {}

StreamInflater::~StreamInflater() = default;

bool StreamInflater::ended() const { return engine_->done() && readAt_ == engine_->position(); }

InflateResult StreamInflater::read(std::span<std::uint8_t> target) {
  std::size_t produced = 0;
  for (;;) {
    const auto ready = static_cast<std::size_t>(engine_->position() - readAt_);
    const std::size_t n = std::min(ready, target.size() - produced);
    if (n > 0) {
      std::memcpy(target.data() + produced, readAt_, n);
      readAt_ += n;
      produced += n;
    }
    if (produced == target.size()) return {InflateStatus::ok, produced};
    // Everything decoded so far has been handed over.
    if (status_ != InflateStatus::outputOverflow) return {status_, produced};
    // Full: the window's worth of history moves to the front.
    const auto decoded = static_cast<std::size_t>(engine_->position() - engine_->begin());
    if (decoded > windowBytes) {
      engine_->slide(windowBytes);
      readAt_ = engine_->position();
    }
    status_ = engine_->resume();
  }
}

}  // namespace imaging::png
