// The engine's own DEFLATE decoder (RFC 1951) for the PNG decoder, which asks
// zlib (when present) only for what this one refuses. It knows nothing about PNG: it turns a
// zlib stream into bytes in a caller-sized buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace imaging::png {

// Result of one inflation. Everything but ok ends the inflation.
enum class InflateStatus {
  ok,
  truncatedInput,     // the data ended before the final block did
  outputOverflow,     // the stream produces more bytes than the buffer holds
  badBlockType,       // block type 3
  badStoredLength,    // LEN is not the one's complement of NLEN
  incompleteCode,     // a Huffman code with unused or oversubscribed bit patterns
  badCodeLengths,     // a repeat with nothing to repeat, or a run past the end
  badSymbol,          // literal/length symbol 286 or 287
  distanceTooFar,     // a match reaching before the start of the output
  refusedByZlib,      // zlib, asked instead, refused the data (never the own inflater's verdict)
};

const char* inflateStatusText(InflateStatus status);

// The most bytes one byte of a DEFLATE stream can stand for: a 258-byte
// match coded in two bits (a one-bit length code and a one-bit distance
// code), four to the byte. Block and stream headers only lower the figure.
inline constexpr std::uint64_t deflateMaxExpansion = 1032;

// False when compressedBytes of zlib stream cannot inflate to outputBytes,
// whatever they hold: such data is refused before any buffer for the output
// is made.
constexpr bool canInflateTo(std::uint64_t compressedBytes, std::uint64_t outputBytes) {
  return outputBytes / deflateMaxExpansion + (outputBytes % deflateMaxExpansion != 0) <= compressedBytes;
}

struct InflateResult {
  InflateStatus status = InflateStatus::ok;
  std::size_t produced = 0;  // bytes written to the target
};

// Inflates the zlib stream in source into target. The 2-byte zlib header is
// skipped unchecked and the Adler-32 trailer is not read (the PNG decoder
// trusts the chunk CRCs, or nothing, instead). Only target[0, produced) is
// written; the rest of target keeps its contents.
InflateResult inflateZlibStream(std::span<const std::uint8_t> source, std::span<std::uint8_t> target);

class InflateEngine;

// The same inflation taken piece by piece: each read() hands over the next
// bytes of the output, so a caller can work row by row while the inflater
// holds only the window that later matches may reach back into, never the
// whole output. The zlib stream is given whole and must outlive the object.
class StreamInflater {
 public:
  explicit StreamInflater(std::span<const std::uint8_t> source);
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  // Fills target with the next bytes of the output. Status ok with produced
  // below target.size() means the stream ended there; any other status ends
  // the inflation (produced then counts the bytes written before the fault).
  // outputOverflow is never returned: the output has no end here.
  InflateResult read(std::span<std::uint8_t> target);
  // True once the final block has been decoded and all of its bytes read.
  bool ended() const;

 private:
  std::unique_ptr<std::uint8_t[]> window_;
  std::unique_ptr<InflateEngine> engine_;
  const std::uint8_t* readAt_ = nullptr;
  InflateStatus status_ = InflateStatus::outputOverflow;  // "room needed" until the first run
};

}  // namespace imaging::png
