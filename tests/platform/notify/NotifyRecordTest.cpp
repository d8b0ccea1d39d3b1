// The record's layout and the fixed-length text fields it carries.
#include "platform/notify/NotifyIconData.h"
#include "platform/notify/SystemTrayNotifyArea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using platform::NotifyIconData;

TEST(NotifyRecord, FieldsSitAtTheirByteOffsets) {
  NotifyIconData data;
  data.cbSize = 504;
  data.hWnd = 0x11223344;
  data.uCallbackMessage = 512;
  data.uTimeout = 30000;
  data.dwInfoFlags = 1;
  const auto bytes = platform::recordBytes(data);
  ASSERT_EQ(bytes.size(), 504u);
  EXPECT_EQ(bytes[0], 0xF8);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[4], 0x44);
  EXPECT_EQ(bytes[7], 0x11);
  EXPECT_EQ(bytes[16], 0x00);
  EXPECT_EQ(bytes[17], 0x02);
  EXPECT_EQ(bytes[416], 0x30);  // 30000 = 0x7530
  EXPECT_EQ(bytes[417], 0x75);
  EXPECT_EQ(bytes[484], 1);
}

struct TextCase {
  const char* name;
  std::string text;
  std::string expected;  // the whole field as it should read byte for byte
};

std::string padded(std::string text, std::size_t size) {
  text.resize(size, ' ');
  return text;
}

TEST(NotifyRecord, TextFieldsEndWithOneNulAndBlanksOrAreCut) {
  const std::string fits(127, 'a');
  const std::string fills(128, 'b');
  const std::string longer(200, 'c');
  const std::string umlauts = std::string(127, 'd') + "\xC3\xA4";  // ä would straddle the end
  const TextCase cases[] = {
      {"empty", "", padded(std::string(1, '\0'), 128)},
      {"short", "Ping: 23ms", padded(std::string("Ping: 23ms") + '\0', 128)},
      {"127 characters keep their NUL", fits, fits + '\0'},
      {"128 characters lose the NUL", fills, fills},
      {"longer texts are cut", longer, std::string(128, 'c')},
      {"a cut never splits a character", umlauts, padded(std::string(127, 'd'), 128)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 128> field{};
    platform::setTextField(field, QString::fromStdString(c.text));
    EXPECT_EQ(std::string(field.data(), field.size()), c.expected);
  }
}

TEST(NotifyRecord, ReadingStopsAtNulOrTakesTheWholeField) {
  std::array<char, 8> field{};
  std::memcpy(field.data(), "ab\0cdefg", 8);
  EXPECT_EQ(platform::textField(field), QStringLiteral("ab"));
  std::memcpy(field.data(), "abcdefgh", 8);
  EXPECT_EQ(platform::textField(field), QStringLiteral("abcdefgh"));
  platform::setTextField(field, QString::fromUtf8("\xC3\xA4x"));
  EXPECT_EQ(platform::textField(field), QString::fromUtf8("\xC3\xA4x"));
}

// A StatusNotifierItem host reports whole gestures; each stands for the
// shell's message sequence of that gesture. Activate (the host's left click)
// is a whole left double-click, so it opens what the double-click opens on
// an XEmbed tray; the context request is a right click.
TEST(NotifyRecord, ActivationsBecomeMouseMessageSequences) {
  using R = QSystemTrayIcon;
  using V = std::vector<std::uint32_t>;
  using Request = platform::StatusNotifierItem::Request;
  EXPECT_EQ(platform::mouseMessagesForRequest(Request::Activate), (V{513, 514, 515, 514}));
  EXPECT_EQ(platform::mouseMessagesForRequest(Request::ContextMenu), (V{516, 517}));
  EXPECT_EQ(platform::mouseMessagesForRequest(Request::SecondaryActivate), (V{519, 520}));
  // Qt's own item, should Qt ever pick it, reports the same requests so.
  EXPECT_EQ(platform::mouseMessagesForActivation(R::Trigger), (V{513, 514, 515, 514}));
  EXPECT_EQ(platform::mouseMessagesForActivation(R::DoubleClick), (V{515}));
  EXPECT_EQ(platform::mouseMessagesForActivation(R::Context), (V{516, 517}));
  EXPECT_EQ(platform::mouseMessagesForActivation(R::MiddleClick), (V{519, 520}));
  EXPECT_EQ(platform::mouseMessagesForActivation(R::Unknown), V{});
}

}  // namespace
