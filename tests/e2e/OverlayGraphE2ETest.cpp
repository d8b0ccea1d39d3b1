// The overlay's graph strip in the real program: with "Overlay Graph"
// missing or "False" the overlay keeps its size; with "True" it is taller by
// the strip, and a probe without a reply shows as a full-height violet bar
// at the right of the strip on screen.
#include "PrivateNetwork.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;
using e2e::XWindow;

TEST(OverlayGraphRun, TheStripFollowsItsStoredValue) {
  if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession();
  std::string whyNoNetwork;
  const auto network = net_test::PrivateNetwork::build(whyNoNetwork);
  if (!network) GTEST_SKIP() << whyNoNetwork;
  struct Case {
    const char* stored;  // nullptr: no value
    int height;
  };
  // The design overlay is 122 x 48 pixels; the strip adds 12.
  for (const Case& c : {Case{nullptr, 48}, Case{"False", 48}, Case{"True", 60}}) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    ConfigHome config;
    config.write("Not First Run", "True");
    // The far host's kernel ignores echoes and no responder runs there:
    // every probe is lost.
    config.write("IP", net_test::kFarAddress);
    config.write("Sec", "1");
    config.write("Timeout", "200");
    if (c.stored) config.write("Overlay Graph", c.stored);
    ProgramRun run(config);
    run.runThrough({"ip", "netns", "exec", network->client()});
    ASSERT_TRUE(run.start());
    std::optional<XWindow> overlay;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
    EXPECT_EQ(overlay->rect.size(), QSize(122, c.height)) << run.log();
    if (c.height > 48) {
      // Slot 55 of 60 (x 111..112), the strip's middle row: clear of the
      // rounded corner, reached after five probes.
      const QPoint bar = overlay->rect.topLeft() + QPoint(112, 48 + 6);
      std::optional<unsigned> pixel;
      EXPECT_TRUE(ProgramRun::waitFor([&] { return (pixel = e2e::screenPixel(bar)) == 0xAA3CFFu; }, 20s))
          << "pixel " << std::hex << pixel.value_or(0) << "\n"
          << run.log();
    }
    EXPECT_EQ(run.terminate(), 0);
  }
}

}  // namespace
