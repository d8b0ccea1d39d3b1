// The run-time zlib search, the function caller and the three zlib services.
#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/bridges/zlib/ZlibBridge.h"
#include "imaging/bridges/zlib/cCDECL.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace imaging::zlib;

TEST(LocateZlib, PrefersTheVersionedLibrary) {
  ZlibLocation found;
  // The default search finds the versioned library, with compress2 present and the cdecl calling
  // convention.
  ASSERT_TRUE(LocateZlib(false, found));
  EXPECT_EQ(found.libraryName, "libz.so.1");
  EXPECT_EQ(found.kind, zlibVersioned);
  EXPECT_TRUE(found.hasCompress2);
  EXPECT_TRUE(found.isCdecl);
  ZlibBridge bridge;
  ASSERT_TRUE(bridge.start());
  // The kind combines the versioned flag with the compress2 flag.
  EXPECT_EQ(bridge.kind(), zlibVersioned + zlibHasCompress2);
}

TEST(LocateZlib, FallsBackToThePlainNameAndSkipsLibrariesWithoutCrc32) {
  // ScopedZlibSearch replaces the search list while it is in scope: the first name does not exist
  // and the fake has no crc32, so the plain name is the one found.
  ScopedZlibSearch search({{"libvelmora-no-such-zlib.so", zlibVersioned}, {FAKE_LIBRARY, zlibVersioned},
                           {"libz.so", zlibPlain}});
  ZlibLocation found;
  ASSERT_TRUE(LocateZlib(false, found));
  EXPECT_EQ(found.libraryName, "libz.so");
  EXPECT_EQ(found.kind, zlibPlain);
  ZlibBridge bridge;
  ASSERT_TRUE(bridge.start());
  EXPECT_EQ(bridge.kind(), 33);
}

TEST(LocateZlib, CheckOnlyLooksAtCrc32Alone) {
  {
    ScopedZlibSearch onlyFake({{FAKE_LIBRARY, zlibVersioned}});
    ZlibLocation found;
    // The fake has compress2, yet check-only mode looks at crc32 alone, so the search fails and
    // hasCompress2 stays false.
    EXPECT_FALSE(LocateZlib(true, found));
    EXPECT_EQ(found.kind, zlibNone);
    EXPECT_FALSE(found.hasCompress2);
  }
  // Once the scope ends, the default search list applies again.
  ZlibLocation found;
  EXPECT_TRUE(LocateZlib(true, found));
  EXPECT_FALSE(found.isCdecl);  // not probed in check-only mode
}

TEST(LocateZlib, HiddenZlibMeansNoServices) {
  // While zlib is hidden, every service returns its failure value: a CRC of 0, false from compress
  // and uncompress, and zlibUnavailable from inflate init.
  ScopedZlibHidden hidden;
  ZlibLocation found;
  EXPECT_FALSE(LocateZlib(true, found));
  ZlibBridge bridge;
  EXPECT_FALSE(bridge.start());
  EXPECT_EQ(bridge.kind(), zlibNone);
  const std::uint8_t data[4] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(bridge.ZlibCrc32(data, 4), 0u);
  std::uint8_t out[64];
  unsigned long length = sizeof out;
  EXPECT_FALSE(bridge.ZlibCompress(out, length, data, 4));
  EXPECT_FALSE(bridge.ZlibUncompress(out, length, data, 4));
  ZlibStream stream;
  EXPECT_EQ(bridge.ZlibInflateInit(stream), zlibUnavailable);
}

TEST(ZlibBridge, ServicesRoundTrip) {
  ZlibBridge bridge;
  ASSERT_TRUE(bridge.start());
  const std::uint8_t iend[4] = {'I', 'E', 'N', 'D'};
  // 0xAE426082 is the CRC of a PNG's IEND chunk type.
  EXPECT_EQ(bridge.ZlibCrc32(iend, 4), 0xAE426082u);

  std::string text(5000, 'v');
  // Runs of 'v' broken by a letter every 7th byte compress well, so the packed length must be
  // smaller; the 64 spare bytes leave room for zlib's overhead.
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  std::vector<std::uint8_t> packed(text.size() + 64);
  // The length goes in as the buffer's capacity and comes back as the number of bytes written.
  unsigned long packedLength = packed.size();
  ASSERT_TRUE(bridge.ZlibCompress(packed.data(), packedLength, reinterpret_cast<const std::uint8_t*>(text.data()),
                                  text.size()));
  EXPECT_LT(packedLength, text.size());
  std::string back(text.size(), '\0');
  unsigned long backLength = back.size();
  ASSERT_TRUE(bridge.ZlibUncompress(reinterpret_cast<std::uint8_t*>(back.data()), backLength, packed.data(),
                                    packedLength));
  EXPECT_EQ(backLength, text.size());
  EXPECT_EQ(back, text);
  // A buffer one byte short is zlib's error, not a partial success.
  unsigned long shortLength = text.size() - 1;
  EXPECT_FALSE(bridge.ZlibUncompress(reinterpret_cast<std::uint8_t*>(back.data()), shortLength, packed.data(),
                                     packedLength));
}

// The resumable inflation, handed seven bytes of room at a time: the state
// laid out as zlib's must carry the stream across calls to the end.
TEST(ZlibBridge, InflatesPieceByPiece) {
  ZlibBridge bridge;
  ASSERT_TRUE(bridge.start());
  std::string text(20000, 'v');
  for (std::size_t i = 0; i < text.size(); i += 5) text[i] = static_cast<char>('a' + (i * 7) % 26);
  std::vector<std::uint8_t> packed(text.size() + 64);
  unsigned long packedLength = packed.size();
  ASSERT_TRUE(bridge.ZlibCompress(packed.data(), packedLength, reinterpret_cast<const std::uint8_t*>(text.data()),
                                  text.size()));
  ZlibStream stream;
  ASSERT_EQ(bridge.ZlibInflateInit(stream), 0);
  stream.nextIn = packed.data();
  stream.availableIn = static_cast<unsigned>(packedLength);
  std::string back;
  int code = 0;
  // A nonzero code (stream end or an error) ends the loop; the 100000-call cap stops a stall, far
  // above the roughly 2858 calls that 20000 bytes in 7-byte pieces need.
  for (int calls = 0; code == 0 && calls < 100000; ++calls) {
    std::uint8_t piece[7];
    stream.nextOut = piece;
    stream.availableOut = sizeof piece;
    code = bridge.ZlibInflate(stream);
    // nextOut has advanced past the bytes this call wrote, so the difference is how much to keep.
    back.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(stream.nextOut - piece));
  }
  EXPECT_EQ(code, zlibStreamEnd);
  EXPECT_EQ(stream.totalOut, text.size());
  EXPECT_EQ(stream.totalIn, packedLength);
  EXPECT_EQ(back, text);
  EXPECT_EQ(bridge.ZlibInflateEnd(stream), 0);
}

TEST(cCDECL, ReportsItsThreeErrors) {
  cCDECL caller;
  const std::array<std::intptr_t, 1> one{1};
  // Calling before any library is loaded is the first of the three errors.
  auto result = caller.CallFunc("weighted_sum5", one);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->number, -2147221504);
  EXPECT_EQ(result.error->source, "cCDECL");
  EXPECT_EQ(result.error->description, "DLL not loaded");

  ASSERT_TRUE(caller.DllLoad(FAKE_LIBRARY));
  // The fake library lacks crc32, so the look-up fails and the message names the function.
  result = caller.CallFunc("crc32", one);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->number, -2147221503);
  EXPECT_EQ(result.error->description, "Failed to locate function: crc32");

  const std::array<std::intptr_t, 6> six{1, 2, 3, 4, 5, 6};
  // Six parameters is one more than the caller accepts.
  result = caller.CallFunc("weighted_sum5", six);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->number, -2147221502);
  EXPECT_EQ(result.error->description, "Too many parameters");
}

TEST(cCDECL, CallsWithUpToFiveParametersAndLooksUpOnce) {
  cCDECL caller;
  // Unloading with nothing loaded fails.
  EXPECT_FALSE(caller.DllUnload());
  ASSERT_TRUE(caller.DllLoad(FAKE_LIBRARY));
  const std::array<std::intptr_t, 5> five{1, 10, 100, 1000, 10000};
  // 1 + 2 * 10 + 3 * 100 + 4 * 1000 + 5 * 10000 = 54321; the second call with the same name reuses
  // the address, so lookupCount stays at 1.
  EXPECT_EQ(caller.CallFunc("weighted_sum5", five).value, 1 + 20 + 300 + 4000 + 50000);
  EXPECT_EQ(caller.CallFunc("weighted_sum5", five).value, 54321);
  EXPECT_EQ(caller.lookupCount(), 1);
  // Another name, then back: each change of name is a new look-up.
  const std::array<std::intptr_t, 1> code{42};
  EXPECT_EQ(caller.CallFunc("fail_with_errno", code).value, -1);
  // fail_with_errno sets errno to its argument, and LastError reports it after the call.
  EXPECT_EQ(caller.LastError(), 42);
  EXPECT_EQ(caller.lookupCount(), 2);
  // A load forces a new look-up even of the same name.
  ASSERT_TRUE(caller.DllLoad(FAKE_LIBRARY));
  caller.CallFunc("fail_with_errno", code);
  EXPECT_EQ(caller.lookupCount(), 3);
  // errno is cleared before each call.
  caller.CallFunc("weighted_sum5", five);
  // weighted_sum5 leaves errno alone, so a 0 here shows that the caller cleared errno before the
  // call.
  EXPECT_EQ(caller.LastError(), 0);
  EXPECT_EQ(caller.WrapCallback(1234, 3), 1234);
  EXPECT_TRUE(caller.DllUnload());
  // After a successful unload, a second unload fails.
  EXPECT_FALSE(caller.DllUnload());
}

}  // namespace
