/*
 * Builds the settings the overlay reads. The constructor sets design values, and fromStore reads
 * stored values over them. A stored 0 or an unconvertible text counts as unset, so the design
 * value stays. Ping boxes and sliders live in six-slot arrays indexed 1 to 5, with slot 0 unused.
 * Reads outside 1 to 5 return an empty text or 0, and writes outside that range are ignored.
 */
#include "overlay/StandInSettingsWindow.h"

#include "core/Numbers.h"

namespace overlay {
namespace {

std::optional<std::int32_t> integerOf(const QString& text) { return core::toLong(text.toStdString()); }
std::optional<bool> booleanOf(const QString& text) { return core::toBoolean(text.toStdString()); }

}  // namespace

StandInSettingsWindow::StandInSettingsWindow() {
  // Slots 1 to 5 are Text1 (target) to Text5 (timeout); slot 0 stays empty.
  texts_ = {QString(), QStringLiteral("8.8.8.8"), QStringLiteral("5"), QStringLiteral("32"),
            QStringLiteral("255"), QStringLiteral("2500")};
  // Sliders 1 and 2 hold width and height in twips, 3 the corner size, and 4 and 5 the two
  // opacities.
  sliders_ = {0, 1830, 720, 20, 175, 175};
  settings_.Width = sliders_[1];
  settings_.Height = sliders_[2];
  settings_.CornerSize = sliders_[3];
  settings_.BackgroundColor = 0;
  settings_.TextColor = 0xFFFFFF;
}

StandInSettingsWindow StandInSettingsWindow::fromStore(const ReadSettingFn& readSetting) {
  StandInSettingsWindow window;
  // Without a readSetting every name reads as an empty text.
  auto read = [&](const char* name) { return readSetting ? readSetting(kAppName, QString::fromLatin1(name)) : QString(); };
  OverlaySettings& s = window.settings_;
  StoredPlacement& p = window.placement_;
  // Fields start at 0 and keep it when the text does not convert; 0 means
  // "unset", and unset fields take the control's design value below.
  OverlaySettings stored{};
  core::assignIfConverted(p.Top, integerOf(read("Top")));
  core::assignIfConverted(p.Left, integerOf(read("Left")));
  // An empty IP or one of "0" keeps the design target.
  const QString ip = read("IP");
  std::int32_t sec = 0, bytes = 0, ttl = 0, timeout = 0, trans = 0, ghost = 0;
  core::assignIfConverted(sec, integerOf(read("Sec")));
  core::assignIfConverted(bytes, integerOf(read("Bytes")));
  core::assignIfConverted(ttl, integerOf(read("TTL")));
  core::assignIfConverted(timeout, integerOf(read("Timeout")));
  core::assignIfConverted(stored.Width, integerOf(read("Width")));
  core::assignIfConverted(stored.Height, integerOf(read("Height")));
  core::assignIfConverted(stored.CornerSize, integerOf(read("Corner Size")));
  core::assignIfConverted(stored.BackgroundColor, integerOf(read("Background Color")));
  core::assignIfConverted(stored.TextColor, integerOf(read("Text Color")));
  // Font fields have no design fallback: they take the stored text as it is, empty when absent.
  s.FontName = read("Font Name");
  s.FontBold = read("Font Bold");
  s.FontItalic = read("Font Italic");
  s.FontStrikeThru = read("Font Strike Thru");
  s.FontUnderLine = read("Font Under Line");
  s.FontSize = read("Font Size");
  core::assignIfConverted(p.NormalMode, booleanOf(read("Normal Mode")));
  core::assignIfConverted(p.BlendToDesktop, booleanOf(read("Blend To Desktop")));
  core::assignIfConverted(p.TransMode, booleanOf(read("Trans Mode")));
  core::assignIfConverted(p.GhostMode, booleanOf(read("Ghost Mode")));
  core::assignIfConverted(trans, integerOf(read("Trans Mode Value")));
  core::assignIfConverted(ghost, integerOf(read("Ghost Mode Value")));
  // On Top is read straight into the record, so an absent or unreadable value leaves it 0.
  core::assignIfConverted(s.OnTop, integerOf(read("On Top")));

  if (!ip.isEmpty() && ip != QStringLiteral("0")) window.texts_[1] = ip;
  auto fillText = [&](int index, std::int32_t value) {
    // A stored Sec of "10" puts "10" in Text2; "0" or text that does not convert keeps "5".
    if (value != 0) window.texts_[static_cast<std::size_t>(index)] = QString::number(value);
  };
  fillText(2, sec);
  fillText(3, bytes);
  fillText(4, ttl);
  fillText(5, timeout);
  auto fillSlider = [&](int index, std::int32_t value) {
    if (value != 0) window.sliders_[static_cast<std::size_t>(index)] = value;
  };
  fillSlider(1, stored.Width);
  fillSlider(2, stored.Height);
  fillSlider(3, stored.CornerSize);
  fillSlider(4, trans);
  fillSlider(5, ghost);
  // The record is copied from the sliders after filling, so both agree: an unset Width stays 1830
  // in each.
  s.Width = window.sliders_[1];
  s.Height = window.sliders_[2];
  s.CornerSize = window.sliders_[3];
  // A stored colour of 0 cannot be told from unset, so a stored Text Color of 0 leaves 0xFFFFFF.
  if (stored.BackgroundColor != 0) s.BackgroundColor = stored.BackgroundColor;
  if (stored.TextColor != 0) s.TextColor = stored.TextColor;
  return window;
}

QString StandInSettingsWindow::text(int index) const {
  // Index 0 is never handed out, though the array has a slot for it.
  if (index < 1 || index > 5) return {};
  return texts_[static_cast<std::size_t>(index)];
}

std::int32_t StandInSettingsWindow::sliderValue(int index) const {
  if (index < 1 || index > 5) return 0;
  return sliders_[static_cast<std::size_t>(index)];
}

void StandInSettingsWindow::setText(int index, const QString& text) {
  if (index >= 1 && index <= 5) texts_[static_cast<std::size_t>(index)] = text;
}

void StandInSettingsWindow::setSliderValue(int index, std::int32_t value) {
  // Only the slider array changes; settings_ keeps the Width, Height and CornerSize copied
  // earlier.
  if (index >= 1 && index <= 5) sliders_[static_cast<std::size_t>(index)] = value;
}

}  // namespace overlay
