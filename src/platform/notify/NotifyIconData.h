// The notification-icon record the tray engine hands to the notify area, in
// its 504-byte form (balloon fields and the trailing identifier GUID). The
// layout is kept byte for byte, with 32-bit handles, so a record's bytes can
// be compared and logged exactly as the original program sends them.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Notify-area operations (the dwMessage of the call).
inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;

// Which fields of the record an operation carries.
inline constexpr std::uint32_t NIF_MESSAGE = 0x01;
inline constexpr std::uint32_t NIF_ICON = 0x02;
inline constexpr std::uint32_t NIF_TIP = 0x04;
inline constexpr std::uint32_t NIF_STATE = 0x08;
inline constexpr std::uint32_t NIF_INFO = 0x10;

// Balloon icons (dwInfoFlags).
inline constexpr std::uint32_t NIIF_NONE = 0;
inline constexpr std::uint32_t NIIF_INFO = 1;
inline constexpr std::uint32_t NIIF_WARNING = 2;
inline constexpr std::uint32_t NIIF_ERROR = 3;

// Every field falls on its natural alignment, so no packing is needed and
// fields can be read in place; the asserts below hold the layout.
struct NotifyIconData {
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
  std::array<char, 128> szTip{};
  std::uint32_t dwState = 0;
  std::uint32_t dwStateMask = 0;
  std::array<char, 256> szInfo{};
  std::uint32_t uTimeout = 0;
  std::array<char, 64> szInfoTitle{};
  std::uint32_t dwInfoFlags = 0;
  std::array<std::uint8_t, 16> guidItem{};
};

static_assert(sizeof(NotifyIconData) == 504, "the record travels in its 504-byte form");
static_assert(offsetof(NotifyIconData, szTip) == 24);
static_assert(offsetof(NotifyIconData, dwState) == 152);
static_assert(offsetof(NotifyIconData, szInfo) == 160);
static_assert(offsetof(NotifyIconData, uTimeout) == 416);
static_assert(offsetof(NotifyIconData, szInfoTitle) == 420);
static_assert(offsetof(NotifyIconData, dwInfoFlags) == 484);
static_assert(offsetof(NotifyIconData, guidItem) == 488);

// Fills a text field the way fixed-length strings are assigned: the text
// (UTF-8) followed by one NUL, cut to the field's length (a text that fills
// the field loses its NUL) and padded with blanks. A cut never splits a
// UTF-8 sequence; the bytes it would have split become blanks.
void setTextField(char* field, std::size_t size, const QString& text);
template <std::size_t N>
void setTextField(std::array<char, N>& field, const QString& text) {
  setTextField(field.data(), N, text);
}

// Reads a text field as a notify area does: up to the first NUL, or the
// whole field when there is none.
QString textField(const char* field, std::size_t size);
template <std::size_t N>
QString textField(const std::array<char, N>& field) {
  return textField(field.data(), N);
}

// The record's raw bytes, as they would cross the call.
std::array<std::uint8_t, sizeof(NotifyIconData)> recordBytes(const NotifyIconData& data);

}  // namespace platform
