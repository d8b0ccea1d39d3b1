// The registry file's text layout: the "Windows Registry Editor Version 5.00"
// export format (UTF-8), so a user can read and hand-edit it and a regedit
// export can be pasted in. Parsing never gives up on a bad line: it reads
// everything it can and says which lines it could not keep, so a writer can
// copy the original aside before replacing it.
#pragma once

#include "platform/registry/RegistryTree.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

inline constexpr std::string_view kRegistryFileHeader = "Windows Registry Editor Version 5.00";

// The largest registry file read or written: 8 MiB. The program's own
// settings take about 2 KB, so this leaves room for anything a person keeps
// by hand while a parse stays well under a second and its memory bounded. A
// larger file is not parsed at all (it reads as empty and damaged), and a
// change that would make the file larger is refused.
inline constexpr std::size_t kMaxRegistryFileBytes = std::size_t{8} << 20;

struct ParsedRegistry {
  RegistryTree tree;
  // 1-based numbers of lines that could not be read (or would be dropped by
  // rewriting: comments, deletion entries, repeated values, key paths or
  // names over the limits, keys beyond the size budget).
  std::vector<int> damagedLines;
  // Non-empty text that does not start with the header line.
  bool headerMissing = false;
  // The file was larger than kMaxRegistryFileBytes and was not read at all.
  bool tooLarge = false;

  bool damaged() const { return headerMissing || tooLarge || !damagedLines.empty(); }
};

// Keys whose sections would make the rewritten file larger than
// kMaxRegistryFileBytes are not kept (their lines count as damaged), so a
// short file of deep paths cannot expand into a huge tree or rewrite.
ParsedRegistry parseRegistryText(std::string_view text);

// The whole tree. Every key gets its section (roots only when they hold
// values); text values are written as quoted strings when they can be read
// back unchanged, everything else as hex.
std::string formatRegistryText(const RegistryTree& tree);

// Only the key at rootHandle\path and the keys below it, for exports.
// The key must exist.
std::string formatRegistrySubtree(const RegistryTree& tree, HKEY rootHandle, const std::vector<std::string>& path);

// The bytes a caller sees for an expandable text after storing it: what
// survives the file's UTF-16 form (invalid UTF-8 becomes U+FFFD).
std::vector<std::uint8_t> normalizeExpandableText(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::registry
