// The store under files made to hurt it: paths far deeper than the limit,
// names longer than the limit, tens of thousands of sibling keys, files over
// the size limit, and deep paths repeated until their rewrite would be huge.
// Each must read without crashing, keep what is within the limits, count as
// damaged (so the original is copied aside before a rewrite) and never lead to
// a rewrite the store itself would refuse to read.
#include "platform/registry/RegFileFormat.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace pr = platform::registry;
using storetest::readFile;
using storetest::writeFile;

namespace {

const std::string kHeader = std::string(pr::kRegistryFileHeader) + "\n\n";
const std::string kGood = "[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]\n\"IP\"=\"8.8.8.8\"\n\n";
const std::string kGoodAfter = "[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\After]\n\"IP\"=\"1.1.1.1\"\n\n";

std::string deepPath(std::size_t levels, const std::string& name = "a") {
  std::string path = "HKEY_CURRENT_USER";
  path.reserve(levels * (name.size() + 1) + path.size());
  for (std::size_t i = 0; i < levels; ++i) path += '\\' + name;
  return path;
}

std::string section(const std::string& path, const std::string& values = "\"v\"=\"x\"\n") {
  return '[' + path + "]\n" + values + '\n';
}

std::string readValue(const std::string& keyPath, const std::string& name) {
  pr::HKEY key = 0;
  if (pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, keyPath, 0, pr::KEY_READ, &key) != pr::ERROR_SUCCESS) return "<no key>";
  char buf[64] = {};
  pr::DWORD size = sizeof buf;
  const pr::LONG status =
      pr::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buf), &size);
  pr::RegCloseKey(key);
  return status == pr::ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

pr::LONG writeValue(const std::string& keyPath, const std::string& name, const std::string& text) {
  pr::HKEY key = 0;
  if (const pr::LONG s =
          pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, keyPath, 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &key, nullptr);
      s != pr::ERROR_SUCCESS)
    return s;
  const pr::LONG status = pr::RegSetValueExA(key, name, 0, pr::REG_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                             static_cast<pr::DWORD>(text.size() + 1));
  pr::RegCloseKey(key);
  return status;
}

std::vector<std::filesystem::path> badCopies(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> copies;
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
    if (e.path().filename().string().rfind("registry.reg.bad-", 0) == 0) copies.push_back(e.path());
  return copies;
}

TEST(HostileFile, PathsAndNamesOverTheLimitsAreDroppedAsDamage) {
  struct Case {
    std::string name;
    std::string lines;   // one section, after the good key
    std::vector<int> damagedLines;  // empty: kept
    std::size_t hkcuSubkeys;
  };
  const std::string longest(pr::kMaxKeyNameLength, 'n');
  const std::string longestWide = [] {
    std::string s;
    for (std::size_t i = 0; i < pr::kMaxKeyNameLength; ++i) s += "\xC3\xA9";  // é: two bytes, one character
    return s;
  }();
  // Lines 1-5 are the header and the good key: the section is line 6, its
  // value line 7 (a value with no key to go to is damage too).
  const Case cases[] = {
      {"512 levels", section(deepPath(pr::kMaxKeyDepth)), {}, 2},
      {"513 levels", section(deepPath(pr::kMaxKeyDepth + 1)), {6, 7}, 1},
      {"a million levels", section(deepPath(1'000'000)), {6, 7}, 1},
      {"doubled backslashes do not count as levels", section(deepPath(pr::kMaxKeyDepth, "a\\")), {}, 2},
      {"255-character name", section("HKEY_CURRENT_USER\\" + longest), {}, 2},
      {"255 two-byte characters", section("HKEY_CURRENT_USER\\" + longestWide), {}, 2},
      {"256-character name", section("HKEY_CURRENT_USER\\" + longest + "n"), {6, 7}, 1},
      {"a name of a million bytes", section("HKEY_CURRENT_USER\\x\\" + std::string(1'000'000, 'n')), {6, 7}, 1},
      {"a million continuation bytes", section("HKEY_CURRENT_USER\\" + std::string(1'000'000, '\x80')), {6, 7}, 1},
      {"value name over the limit",
       section("HKEY_CURRENT_USER\\V", '"' + std::string(pr::kMaxValueNameLength + 1, 'v') + "\"=\"x\"\n"), {7}, 2},
  };
  for (const auto& c : cases) {
    const pr::ParsedRegistry parsed = pr::parseRegistryText(kHeader + kGood + c.lines + kGoodAfter);
    EXPECT_EQ(parsed.damaged(), !c.damagedLines.empty()) << c.name;
    EXPECT_EQ(parsed.damagedLines, c.damagedLines) << c.name;
    const pr::KeyNode* good = parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune", "Velmora"});
    ASSERT_NE(good, nullptr) << c.name;
    EXPECT_NE(good->findValue("IP"), nullptr) << c.name << ": what is within the limits is kept";
    // A refused section's values had no key to go to: they are not put
    // into another one.
    EXPECT_EQ(parsed.tree.root(pr::HKEY_CURRENT_USER)->subkeyCount(), c.hkcuSubkeys) << c.name;
    EXPECT_EQ(good->values.size(), 1u) << c.name;
    EXPECT_NE(parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune", "After"}), nullptr)
        << c.name << ": reading goes on after the line";
    // Whatever was kept is written back in a form that reads back the same.
    const std::string written = pr::formatRegistryText(parsed.tree);
    const pr::ParsedRegistry again = pr::parseRegistryText(written);
    EXPECT_FALSE(again.damaged()) << c.name;
    EXPECT_TRUE(again.tree == parsed.tree) << c.name;
  }
}

TEST(HostileFile, TwentyThousandSiblingsAreFoundAndListedInOrder) {
  std::string text = kHeader;
  constexpr int kSiblings = 20'000;
  for (int i = kSiblings - 1; i >= 0; --i) text += section("HKEY_CURRENT_USER\\Wide\\Key" + std::to_string(i));
  const pr::ParsedRegistry parsed = pr::parseRegistryText(text);
  EXPECT_FALSE(parsed.damaged());
  const pr::KeyNode* wide = parsed.tree.find(pr::HKEY_CURRENT_USER, {"WIDE"});
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(wide->subkeyCount(), static_cast<std::size_t>(kSiblings));
  for (std::size_t i = 1; i < wide->subkeyCount(); ++i)
    ASSERT_LT(wide->subkeyAt(i - 1).name, wide->subkeyAt(i).name) << "enumeration is sorted";
  for (const char* name : {"key0", "KEY19999", "Key12345"})
    EXPECT_NE(wide->findSubkey(name), nullptr) << name << ": found without regard to case";
  EXPECT_EQ(wide->findSubkey("Key20000"), nullptr);
}

TEST(HostileFile, ATreeAMillionLevelsDeepIsComparedAndFreedWithoutRecursion) {
  // Built through the tree itself, past the limits a file or a call can
  // reach, as a guard for the destructor and the comparison.
  auto build = [] {
    auto tree = std::make_unique<pr::RegistryTree>();
    pr::KeyNode* node = tree->root(pr::HKEY_CURRENT_USER);
    for (int i = 0; i < 1'000'000; ++i) node = &node->ensureSubkey("a");
    return tree;
  };
  auto first = build();
  auto second = build();
  EXPECT_TRUE(*first == *second);
  first.reset();
  second.reset();
}

TEST(HostileFile, DeepPathsRepeatedStopAtTheRewriteBudget) {
  // Each line is about 1 KB but creates 512 keys whose sections add up to
  // about 270 KB when written back; 300 of them would rewrite as 80 MB.
  std::string text = kHeader + kGood;
  const std::string below = deepPath(pr::kMaxKeyDepth - 1).substr(std::string("HKEY_CURRENT_USER").size());
  for (int i = 0; i < 300; ++i) text += section("HKEY_CURRENT_USER\\c" + std::to_string(i) + below);
  ASSERT_LT(text.size(), pr::kMaxRegistryFileBytes);
  const pr::ParsedRegistry parsed = pr::parseRegistryText(text);
  EXPECT_TRUE(parsed.damaged());
  EXPECT_FALSE(parsed.damagedLines.empty());
  const std::string written = pr::formatRegistryText(parsed.tree);
  EXPECT_LE(written.size(), pr::kMaxRegistryFileBytes);
  EXPECT_GT(written.size(), pr::kMaxRegistryFileBytes / 2) << "keys are kept up to the budget";
  const pr::ParsedRegistry again = pr::parseRegistryText(written);
  EXPECT_FALSE(again.damaged()) << "the rewrite fits the budget it was cut to";
  EXPECT_NE(parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune", "Velmora"}), nullptr);
}

class HostileStore : public ::testing::Test {
 protected:
  storetest::TempConfigHome home;
  void putFile(const std::string& text) {
    std::filesystem::create_directories(home.registryFile().parent_path());
    writeFile(home.registryFile(), text);
  }
};

TEST_F(HostileStore, DamagedByTheLimitsIsReadCopiedAsideAndRewritten) {
  struct Case {
    std::string name;
    std::string text;
    bool readable;  // the good value is seen before the rewrite
  };
  const Case cases[] = {
      {"a million levels (2 MB)", kHeader + kGood + section(deepPath(1'000'000)), true},
      {"30,000 levels", kHeader + kGood + section(deepPath(30'000)), true},
      {"a name of 100,000 characters", kHeader + kGood + section("HKEY_CURRENT_USER\\" + std::string(100'000, 'n')),
       true},
      {"one byte over the size limit", [] {
         std::string t = kHeader + kGood + "; ";
         t.resize(pr::kMaxRegistryFileBytes + 1, 'x');
         return t;
       }(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    putFile(c.text);
    for (const auto& copy : badCopies(home.registryFile())) std::filesystem::remove(copy);
    const pr::RegistrySnapshot snapshot = pr::loadRegistry();
    EXPECT_EQ(snapshot.status, pr::ERROR_SUCCESS);
    EXPECT_TRUE(snapshot.parsed->damaged());
    EXPECT_EQ(snapshot.parsed->tooLarge, !c.readable);
    EXPECT_EQ(readValue("SOFTWARE\\Kestrune\\Velmora", "IP"), c.readable ? "8.8.8.8" : "<no key>");

    ASSERT_EQ(writeValue("SOFTWARE\\Kestrune\\Velmora", "Sec", "5"), pr::ERROR_SUCCESS);
    const auto copies = badCopies(home.registryFile());
    ASSERT_EQ(copies.size(), 1u) << "the original is kept aside before the rewrite";
    EXPECT_TRUE(readFile(copies[0]) == c.text) << "byte for byte";
    const std::string rewritten = readFile(home.registryFile());
    EXPECT_LT(rewritten.size(), 1000u);
    EXPECT_FALSE(pr::parseRegistryText(rewritten).damaged());
    EXPECT_EQ(readValue("SOFTWARE\\Kestrune\\Velmora", "Sec"), "5");
    EXPECT_EQ(readValue("SOFTWARE\\Kestrune\\Velmora", "IP"), c.readable ? "8.8.8.8" : "<no value>");
  }
}

TEST_F(HostileStore, CallsRefusePathsAndSizesOverTheLimits) {
  pr::HKEY key = 0;
  const std::string deep = deepPath(pr::kMaxKeyDepth + 1).substr(std::string("HKEY_CURRENT_USER\\").size());
  EXPECT_EQ(pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, deep, 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            pr::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(writeValue(std::string(pr::kMaxKeyNameLength + 1, 'n'), "v", "x"), pr::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(writeValue("K", std::string(pr::kMaxValueNameLength + 1, 'v'), "x"), pr::ERROR_INVALID_PARAMETER);
  // Relative to an opened key, the whole path counts.
  const std::string half = deepPath(300).substr(std::string("HKEY_CURRENT_USER\\").size());
  ASSERT_EQ(pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, half, 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  pr::HKEY below = 0;
  EXPECT_EQ(pr::RegCreateKeyExA(key, half, 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &below, nullptr),
            pr::ERROR_INVALID_PARAMETER);
  pr::RegCloseKey(key);
  EXPECT_EQ(writeValue(deepPath(pr::kMaxKeyDepth).substr(18), "v", "deepest"), pr::ERROR_SUCCESS);
  EXPECT_EQ(readValue(deepPath(pr::kMaxKeyDepth).substr(18), "v"), "deepest");

  // A write whose file would pass the size limit is refused, the file kept.
  ASSERT_EQ(writeValue("K", "small", "x"), 0);
  const std::string before = readFile(home.registryFile());
  EXPECT_EQ(writeValue("K", "huge", std::string(pr::kMaxRegistryFileBytes, 'h')), pr::ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(readFile(home.registryFile()), before);
}

TEST_F(HostileStore, AnotherWriterIsSeenThroughTheParsedFileCache) {
  // Each change keeps the size, so only identity, times or bytes tell the
  // versions apart; done at once, the times may well not have moved.
  ASSERT_EQ(writeValue("K", "v", "one"), 0);
  EXPECT_EQ(readValue("K", "v"), "one");
  const std::string one = readFile(home.registryFile());
  std::string two = one;
  two.replace(two.find("\"one\""), 5, "\"two\"");

  // In place, same inode and size.
  {
    std::FILE* f = std::fopen(home.registryFile().c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fwrite(two.data(), 1, two.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(readValue("K", "v"), "two");

  // Replaced by a rename, as another process's store does.
  std::string three = one;
  three.replace(three.find("\"one\""), 5, "\"333\"");
  writeFile(home.registryFile().string() + ".other", three);
  std::filesystem::rename(home.registryFile().string() + ".other", home.registryFile());
  EXPECT_EQ(readValue("K", "v"), "333");

  // Back to the first bytes through a new file: the first parse may serve.
  writeFile(home.registryFile().string() + ".other", one);
  std::filesystem::rename(home.registryFile().string() + ".other", home.registryFile());
  EXPECT_EQ(readValue("K", "v"), "one");

  // Another configuration folder is another file.
  storetest::TempConfigHome other;
  EXPECT_EQ(readValue("K", "v"), "<no key>");
}

}  // namespace
