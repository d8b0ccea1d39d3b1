/*
 * Tests the registry module over the file-backed registry API: path joining, root-name lookup, how
 * stored values of each type read back, typed queries, converting writes, subkey listing, deletion
 * and removing a start-up entry. The fixture's storeRaw writes raw bytes through the low-level
 * API, and the module's own functions must then read them back. The fixture tests each hold their
 * own TempConfigHome. Reads never create keys, while writes, and even a delete under a missing
 * path, create the keys on the way.
 */
#include "app/store/ModMain.h"
#include "app/store/Reg.h"
#include "platform/registry/Registry.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pr = platform::registry;
using app::Variant;
using namespace app::reg;
using app::ModMain::ReadSetting;
using app::ModMain::WriteSetting;

namespace {

class RegModule : public ::testing::Test {
 protected:
  storetest::TempConfigHome home;

  // Writes raw bytes of any type, as another program could have.
  static void storeRaw(const std::string& path, const std::string& name, pr::DWORD type,
                       const std::vector<std::uint8_t>& data) {
    pr::HKEY key = 0;
    // RegCreateKeyExA makes every missing key along path, so the enumeration test finds T\a after
    // storing only under T\a\b\c, T\a\d and T\e. An ASSERT inside a void helper returns only from
    // the helper, so the calling test records the failure and goes on.
    ASSERT_EQ(pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, path, 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // The bytes go in exactly as given, with no terminator added, so cases can store strings
    // without a trailing zero, or DWORD data of the wrong length.
    ASSERT_EQ(pr::RegSetValueExA(key, name, 0, type, data.data(), static_cast<pr::DWORD>(data.size())), 0);
    pr::RegCloseKey(key);
  }
  static bool keyExists(const std::string& path) {
    pr::HKEY key = 0;
    const bool exists = pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, path, 0, pr::KEY_READ, &key) == 0;
    // The key is closed even when opening failed and it is still 0; only the open status decides
    // the result.
    pr::RegCloseKey(key);
    return exists;
  }
};

// Empty parts are dropped and joins get one backslash. Runs of backslashes collapse before forward
// slashes are converted, which is why "a//b" keeps two. Backslashes at the very start and end of
// the whole path stay, as "\a\" shows.
TEST(RegPaths, JoinKeyPath) {
  struct Case { const char *a, *b, *c, *joined; };
  const Case cases[] = {
      {"SOFTWARE\\", "\\Kestrune", "Velmora", "SOFTWARE\\Kestrune\\Velmora"},
      {"SOFTWARE", "Kestrune", "Velmora", "SOFTWARE\\Kestrune\\Velmora"},
      {"Software/Microsoft/Windows", "CurrentVersion", "Run", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {"a\\\\\\b", "", "", "a\\b"},
      {"", "b", "c", "b\\c"},
      {"", "", "c", "c"},
      {"a", "", "c", "a\\c"},
      {"", "", "", ""},
      {"a//b", "", "", "a\\\\b"},  // slashes become backslashes only after doubled ones are merged
      {"\\a\\", "", "", "\\a\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinKeyPath(c.a, c.b, c.c), c.joined) << c.a << " | " << c.b << " | " << c.c;
}

TEST(RegPaths, RootKeyNames) {
  struct Case { const char* name; pr::HKEY handle; };
  // Full root names match in any letter case. Short forms such as HKCU, names outside the table
  // and the empty name give 0.
  const Case cases[] = {{"HKEY_CLASSES_ROOT", 0x80000000u}, {"HKEY_CURRENT_USER", 0x80000001u},
                        {"hkey_local_machine", 0x80000002u}, {"HKEY_USERS", 0x80000003u},
                        {"Hkey_Current_Config", 0x80000005u}, {"HKCU", 0},
                        {"HKEY_PERFORMANCE_DATA", 0},         {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(RootKeyFromName(c.name), c.handle) << c.name;
  // The reverse lookup always answers in upper case and gives "" for a handle outside its table,
  // such as 0x80000004u or 0.
  EXPECT_EQ(RootKeyName(0x80000001u), "HKEY_CURRENT_USER");
  EXPECT_EQ(RootKeyName(0x80000005u), "HKEY_CURRENT_CONFIG");
  EXPECT_EQ(RootKeyName(0x80000004u), "");
  EXPECT_EQ(RootKeyName(0), "");
}

TEST_F(RegModule, SettingsEdgeCases) {
  // Nothing stored yet: every name reads as "".
  for (const char* name : {"Not First Run", "Top", "IP", "Windows Startup"}) EXPECT_EQ(ReadSetting("Velmora", name), "");
  // Checking the top key shows that none of the settings path was made by the reads above.
  EXPECT_FALSE(keyExists("SOFTWARE")) << "reading creates nothing";

  // Writing creates the keys on the way.
  EXPECT_TRUE(WriteSetting("Velmora", "IP", "1.2.3.4"));
  EXPECT_TRUE(keyExists("SOFTWARE\\Kestrune\\Velmora"));
  // Names match in any letter case: "ip" finds the value written as "IP".
  EXPECT_EQ(ReadSetting("Velmora", "ip"), "1.2.3.4");

  struct Case {
    const char* name;
    pr::DWORD type;
    std::vector<std::uint8_t> data;
    const char* reads;
  };
  // DWORD data is read little-endian and signed, so FB FF FF FF gives -5. Binary reads as
  // upper-case hex pairs joined by spaces. A value of only blanks reads as "", but " 5 " keeps its
  // blanks.
  const Case cases[] = {
      {"Blanks", pr::REG_SZ, {' ', ' ', ' ', 0}, ""},
      {"Empty", pr::REG_SZ, {0}, ""},
      {"Nothing", pr::REG_SZ, {}, ""},
      {"Padded", pr::REG_SZ, {' ', '5', ' ', 0}, " 5 "},
      {"Number", pr::REG_DWORD, {0x0A, 0, 0, 0}, "10"},
      {"Negative", pr::REG_DWORD, {0xFB, 0xFF, 0xFF, 0xFF}, "-5"},
      {"Zero", pr::REG_DWORD, {0, 0, 0, 0}, "0"},
      {"Binary", pr::REG_BINARY, {0x0A, 0xFF}, "0A FF"},
      {"Expand", pr::REG_EXPAND_SZ, {'%', 'H', 'O', 'M', 'E', '%', 0}, "%HOME%"},
      {"Multi", pr::REG_MULTI_SZ, {'a', 0, 0}, ""},
  };
  for (const auto& c : cases) storeRaw("SOFTWARE\\Kestrune\\Velmora", c.name, c.type, c.data);
  for (const auto& c : cases) EXPECT_EQ(ReadSetting("Velmora", c.name), c.reads) << c.name;
}

// 42 and 999 are sentinels that show which outputs QueryValue overwrote. On every failure the
// value comes back as an empty string. The type is still filled in when the value exists but is
// refused (-1) or too long (ERROR_MORE_DATA). It is left at 999 only for a missing name.
TEST_F(RegModule, QueryValueByType) {
  const std::string path = "SOFTWARE\\Q";
  storeRaw(path, "sz", pr::REG_SZ, {'a', 'b', 0});
  storeRaw(path, "expand", pr::REG_EXPAND_SZ, {'%', 'X', '%', 0});
  storeRaw(path, "bin", pr::REG_BINARY, {0x00, 0x0A, 0xFF});
  // Little-endian: 78 56 34 12 gives 0x12345678.
  storeRaw(path, "dword", pr::REG_DWORD, {0x78, 0x56, 0x34, 0x12});
  storeRaw(path, "big", pr::REG_DWORD_BIG_ENDIAN, {0x00, 0x00, 0x00, 0x0A});
  storeRaw(path, "multi", pr::REG_MULTI_SZ, {'a', 0, 0});
  // Five bytes under REG_DWORD, one more than the type holds, which the query reports as
  // ERROR_MORE_DATA.
  storeRaw(path, "longdword", pr::REG_DWORD, {1, 2, 3, 4, 5});

  struct Case {
    const char* name;
    LONG status;
    pr::DWORD type;
    Variant value;
  };
  const Case cases[] = {
      {"sz", 0, pr::REG_SZ, std::string("ab")},
      {"expand", 0, pr::REG_EXPAND_SZ, std::string("%X%")},  // not expanded
      {"bin", 0, pr::REG_BINARY, std::string("00 0A FF")},
      {"dword", 0, pr::REG_DWORD, 0x12345678},
      {"big", 0, pr::REG_DWORD_BIG_ENDIAN, 0x0A000000},  // bytes taken as stored
      {"multi", -1, pr::REG_MULTI_SZ, std::string()},
      {"longdword", pr::ERROR_MORE_DATA, pr::REG_DWORD, std::string()},
      {"missing", pr::ERROR_FILE_NOT_FOUND, 999, std::string()},  // type left as it was
  };
  HKEY key = 0;
  ASSERT_EQ(pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, path, 0, ReadAccess, &key), 0);
  for (const auto& c : cases) {
    Variant value = 42;
    DWORD type = 999;
    EXPECT_EQ(QueryValue(key, c.name, value, type), c.status) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  pr::RegCloseKey(key);
}

TEST_F(RegModule, SetKeyValueConvertsAndReportsRefusals) {
  struct Case {
    const char* name;
    Variant data;
    DWORD type;
    bool result;
    const char* reads;  // through ReadSetting; nullptr: not stored
  };
  const Case cases[] = {
      {"Text", std::string("hello"), pr::REG_SZ, true, "hello"},
      {"Int as text", 12, pr::REG_SZ, true, "12"},
      {"Rounded", std::string("3015.5"), pr::REG_DWORD, true, "3016"},
      {"Even", std::string("3014.5"), pr::REG_DWORD, true, "3014"},
      {"Hex", std::string("&HFF"), pr::REG_DWORD, true, "255"},
      {"Big endian", 7, pr::REG_DWORD_BIG_ENDIAN, true, "7"},
      {"Not a number", std::string("x"), pr::REG_DWORD, false, nullptr},
      {"Too big", std::string("2147483648"), pr::REG_DWORD, false, nullptr},
      {"Binary is not written", std::string("0A"), pr::REG_BINARY, true, nullptr},
      {"Bad\nname", std::string("x"), pr::REG_SZ, false, nullptr},  // the store refuses it
  };
  for (const auto& c : cases) {
    // The key path is built from base, key and subkey, giving the same key that ReadSetting reads.
    EXPECT_EQ(SetKeyValue("Kestrune", "Velmora", c.name, c.data, pr::HKEY_CURRENT_USER, "SOFTWARE", c.type), c.result)
        << c.name;
    // A refused or unwritten value reads as "", the same as a missing one.
    EXPECT_EQ(ReadSetting("Velmora", c.name), c.reads ? c.reads : "") << c.name;
  }
  // A missing value gives back the default, and a stored DWORD comes back as a number rather than
  // as text.
  EXPECT_EQ(GetKeyValue("Kestrune", "Velmora", "Not a number", "dflt", pr::HKEY_CURRENT_USER, "SOFTWARE", true),
            Variant(std::string("dflt")));
  EXPECT_EQ(GetKeyValue("Kestrune", "Velmora", "Rounded", "dflt", pr::HKEY_CURRENT_USER, "SOFTWARE", true),
            Variant(3016));
}

TEST_F(RegModule, DeleteKeyValueRemovesValuesAndWholeTrees) {
  for (const char* path : {"T\\a\\b\\c", "T\\a\\d", "T\\e"}) storeRaw(path, "v", pr::REG_SZ, {'x', 0});

  std::vector<std::string> names;
  std::vector<bool> flags{true, true, true};
  // Each call replaces both vectors' contents. Only direct subkeys are listed (b and d under T\a,
  // never c). With true, flags tells for each whether it has subkeys of its own: a does, e does
  // not. With false, flags ends empty. A trailing slash in the path is accepted.
  EnumSubKeys(names, flags, "hkey_current_user", "T/", true);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  EnumSubKeys(names, flags, "HKEY_CURRENT_USER", "T\\a", false);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "d"}));
  EXPECT_TRUE(flags.empty());
  EnumSubKeys(names, flags, "HKCU", "T", false);
  EXPECT_TRUE(names.empty()) << "short root names are not the module's";

  // With an empty subkey, the named value under T\e is removed. With empty key, subkey and value
  // name, the base key itself goes, subkeys and all. An empty base never deletes a root.
  EXPECT_TRUE(DeleteKeyValue("e", "", "v", pr::HKEY_CURRENT_USER, "T", false));
  EXPECT_FALSE(DeleteKeyValue("e", "", "v", pr::HKEY_CURRENT_USER, "T", false)) << "already gone";
  EXPECT_TRUE(DeleteKeyValue("", "", "", pr::HKEY_CURRENT_USER, "T", false)) << "whole tree, subkeys first";
  EXPECT_FALSE(keyExists("T"));
  EXPECT_FALSE(DeleteKeyValue("", "", "", pr::HKEY_CURRENT_USER, "T", false)) << "nothing to delete";
  EXPECT_FALSE(DeleteKeyValue("", "", "", pr::HKEY_CURRENT_USER, "", false)) << "a root is never deleted";
}

TEST_F(RegModule, RemovingAMissingStartupEntryCreatesTheRunKeyAndReportsFalse) {
  // The path is missing, yet it is created on the way before false is reported, as the next line
  // checks.
  EXPECT_FALSE(DeleteKeyValue("CurrentVersion", "Run", "Velmora", pr::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows",
                              false));
  EXPECT_TRUE(keyExists("Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  RemoveFromStartup(pr::HKEY_CURRENT_USER);  // no entry, no autostart file: nothing breaks
  EXPECT_FALSE(std::filesystem::exists(home.path() / "autostart" / "velmora.desktop"));
}

}  // namespace
