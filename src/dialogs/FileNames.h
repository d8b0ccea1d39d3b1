// The text shapes the file dialogs exchange: the NUL-separated filter list,
// the filter entry picked from it, the multi-selection buffer and a file's
// title. Both "\" and "/" separate folders, so Windows-shaped names and this
// system's paths are split alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dialogs {

// Every "|" and ":" becomes a NUL, and two NULs end the list.
std::string convertFilter(const std::string& filter);

// Entry n (from 1) of a NUL-separated filter list as description, NUL,
// pattern; empty for an n of 0 or less or beyond the last entry.
std::string PickFilterPair(const std::string& filterList, std::int32_t n);

// Splits a file dialog's result into its folder and file names. A
// multi-selection buffer (folder, NUL, names separated by NULs, two NULs)
// fills sDir once and appends each name; any other text is one file, split at
// its last folder separator. sFiles[0] is the first name.
void parseMultiFileName(const std::string& fileName, std::string& sDir,
                        std::vector<std::string>& sFiles, std::int32_t& iFileCount);

// The text before the first NUL (all of it when there is none).
std::string textBeforeNul(const std::string& buffer);

// The file name after the last folder separator (or drive colon).
std::string titleOfPath(const std::string& path);

// GetFileTitle's answer: the title into buffer (NUL-padded to bufferSize) and
// 0; -1 when the name has no title; the size needed when it does not fit.
std::int16_t fileTitleInto(const std::string& path, std::string& buffer, std::uint16_t bufferSize);

}  // namespace dialogs
