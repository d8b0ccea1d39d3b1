// The tray tooltip on hosts with and without hover: where the notify area
// says hover is never reported, each caption change of the overlay reaches
// the tooltip by itself; where it is reported (XEmbed), the tooltip still
// changes only on hover, as it always did.
#include "../FrmMainFixture.h"

#include "app/settings/TrayTooltipFollower.h"
#include "platform/notify/NotifyArea.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using apptest::Harness;

class HoverArea final : public platform::NotifyArea {
 public:
  explicit HoverArea(bool hover) : hover_(hover) {}
  bool notify(std::uint32_t operation, const platform::NotifyIconData& data) override {
    if (operation == platform::NIM_MODIFY && (data.uFlags & platform::NIF_TIP) != 0)
      tips.push_back(platform::textField(data.szTip));
    return true;
  }
  bool iconRect(platform::Hwnd, std::uint32_t, QRect*) const override { return false; }
  bool reportsHover() const override { return hover_; }
  std::vector<QString> tips;

 private:
  bool hover_;
};

class Installed {
 public:
  explicit Installed(bool hover) : area(std::make_shared<HoverArea>(hover)) { previous_ = platform::setNotifyArea(area); }
  ~Installed() { platform::setNotifyArea(previous_); }
  std::shared_ptr<HoverArea> area;

 private:
  std::shared_ptr<platform::NotifyArea> previous_;
};

void runPending() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(TrayTooltipFollower, WithoutHoverEveryCaptionReachesTheTooltip) {
  Installed installed(false);
  Harness h({{"Not First Run", "True"}});
  h.start();
  app::followCaptionInTrayTooltip(*h.frm);
  runPending();
  installed.area->tips.clear();

  h.overlay().Label1().setCaption("Ping: 23ms");
  runPending();
  ASSERT_FALSE(installed.area->tips.empty());
  EXPECT_EQ(installed.area->tips.back(), "Velmora v1.0.3\r\nPing: 23ms");
  EXPECT_EQ(h.frm->SysTrayMain().ToolTip(), "Velmora v1.0.3\r\nPing: 23ms");

  // Changes in a row: the tooltip ends with the last one.
  installed.area->tips.clear();
  h.overlay().Label1().setCaption("Request Timeout");
  h.overlay().Label1().setCaption("Unable To Resolve Host");
  runPending();
  ASSERT_FALSE(installed.area->tips.empty());
  EXPECT_EQ(installed.area->tips.back(), "Velmora v1.0.3\r\nUnable To Resolve Host");

  // Other properties of the caption control leave the tooltip alone.
  installed.area->tips.clear();
  h.overlay().Label1().setCaptionOutlined(true);
  runPending();
  EXPECT_TRUE(installed.area->tips.empty());
}

TEST(TrayTooltipFollower, WithHoverTheTooltipWaitsForTheHover) {
  Installed installed(true);
  Harness h({{"Not First Run", "True"}});
  h.start();
  app::followCaptionInTrayTooltip(*h.frm);
  runPending();
  installed.area->tips.clear();
  const QString before = h.frm->SysTrayMain().ToolTip();

  h.overlay().Label1().setCaption("Ping: 23ms");
  runPending();
  EXPECT_TRUE(installed.area->tips.empty());
  EXPECT_EQ(h.frm->SysTrayMain().ToolTip(), before);

  h.frm->SysTrayMain_MouseMove();
  EXPECT_EQ(h.frm->SysTrayMain().ToolTip(), "Velmora v1.0.3\r\nPing: 23ms");
}

}  // namespace
