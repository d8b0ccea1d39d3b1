/*
 * Converts between the bar-separated filter text that callers pass and the NUL-separated lists,
 * multi-selection buffers and title buffers the file dialogs use. convertFilter builds the list
 * that PickFilterPair later walks, and parseMultiFileName and fileTitleInto read what a dialog
 * returned. All splitting treats backslash and slash alike.
 */
#include "dialogs/FileNames.h"

#include <algorithm>

namespace dialogs {
namespace {

bool isFolderSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string convertFilter(const std::string& filter) {
  std::string list = filter;
  // Example: Text|*.txt becomes Text, NUL, *.txt, and then gains the two closing NULs.
  std::replace_if(list.begin(), list.end(), [](char c) { return c == '|' || c == ':'; }, '\0');
  list.append(2, '\0');
  return list;
}

std::string PickFilterPair(const std::string& filterList, std::int32_t n) {
  if (filterList.empty()) return {};
  std::size_t start = 0;
  // Each turn skips one description and one pattern. For the list Text, *.txt, All, *.* plus
  // closing NULs, n=2 yields All NUL *.*, and n=3 finds only a closing NUL. An n of 0 or less
  // never equals k, so the walk runs off the end and returns empty.
  for (std::int32_t k = 1;; ++k) {
    const std::size_t firstNul = filterList.find('\0', start);
    if (firstNul == std::string::npos) return {};
    const std::size_t secondNul = filterList.find('\0', firstNul + 1);
    const std::size_t end = secondNul == std::string::npos ? filterList.size() : secondNul;
    if (k == n) {
      std::string entry = filterList.substr(start, end - start);
      // Past the last entry only the list's closing NULs are left: no entry.
      if (entry.find_first_not_of('\0') == std::string::npos) return {};
      return entry;
    }
    if (secondNul == std::string::npos) return {};
    start = secondNul + 1;
  }
}

void parseMultiFileName(const std::string& fileName, std::string& sDir,
                        std::vector<std::string>& sFiles, std::int32_t& iFileCount) {
  // Only a double NUL marks a multi-selection buffer; text without one is taken as a single path.
  const std::size_t doubleNul = fileName.find(std::string(2, '\0'));
  if (doubleNul != std::string::npos) {
    std::string rest = fileName.substr(0, doubleNul);
    // The first part becomes sDir only while sDir is empty, so sDir must be empty on entry;
    // iFileCount and sFiles are added to, not reset. With one selected name there is no inner NUL,
    // and the whole text becomes one file.
    for (std::size_t nul = rest.find('\0'); nul != std::string::npos; nul = rest.find('\0')) {
      std::string part = rest.substr(0, nul);
      if (sDir.empty()) {
        sDir = std::move(part);
      } else {
        ++iFileCount;
        sFiles.push_back(std::move(part));
      }
      rest.erase(0, nul + 1);
    }
    ++iFileCount;
    sFiles.push_back(std::move(rest));
    return;
  }
  iFileCount = 1;
  sFiles.assign(1, std::string());
  const auto last = std::find_if(fileName.rbegin(), fileName.rend(), isFolderSeparator);
  // A separator in the first position is no folder part (the name keeps it).
  const std::size_t position = static_cast<std::size_t>(fileName.rend() - last);  // 1-based
  if (last != fileName.rend() && position >= 2) {
    sDir = fileName.substr(0, position - 1);
    sFiles[0] = fileName.substr(position);
  } else {
    sDir.clear();
    sFiles[0] = fileName;
  }
}

std::string textBeforeNul(const std::string& buffer) { return buffer.substr(0, buffer.find('\0')); }

std::string titleOfPath(const std::string& path) {
  const auto last = std::find_if(path.rbegin(), path.rend(),
                                 [](char c) { return isFolderSeparator(c) || c == ':'; });
  // base() points just past the separator, or at the start when there is none: C:a.txt gives
  // a.txt, and a path ending in a separator gives an empty title.
  return std::string(last.base(), path.end());
}

std::int16_t fileTitleInto(const std::string& path, std::string& buffer,
                           std::uint16_t bufferSize) {
  const std::string title = titleOfPath(path);
  if (title.empty()) return -1;
  // The size counts the closing NUL: the title a.txt needs 6, so a bufferSize of 4 returns 6 and
  // leaves buffer untouched.
  if (title.size() + 1 > bufferSize) return static_cast<std::int16_t>(title.size() + 1);
  buffer = title;
  buffer.resize(bufferSize, '\0');
  return 0;
}

}  // namespace dialogs
