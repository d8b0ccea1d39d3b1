/*
 * Checks the Win32-style registry calls against their file store: status codes, handle rules,
 * case-blind names that keep their first spelling, and access rights taken at open. On the file
 * side it checks which files a write leaves, their mode, and that an unchanged write does not
 * rewrite. A damaged file is read as far as possible and copied aside once per damaged version
 * before it is rewritten. A file that cannot be read is never replaced. Each test works only
 * through the registry file at home.registryFile() and the folder that holds it.
 */
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace pr = platform::registry;
using storetest::readFile;
using storetest::writeFile;

namespace {

// Each test gets its own TempConfigHome, so the registry file and its folder belong to that test
// alone.
class RegistryApi : public ::testing::Test {
 protected:
  storetest::TempConfigHome home;

  // EXPECT rather than ASSERT, so a failed create records the failure and hands back the 0 handle
  // instead of ending the helper.
  pr::HKEY create(const std::string& path, pr::REGSAM access = pr::KEY_ALL_ACCESS) {
    pr::HKEY key = 0;
    EXPECT_EQ(pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, path, 0, "", 0, access, nullptr, &key, nullptr), 0);
    return key;
  }
  // The size passed counts the terminating NUL, as the calls expect for REG_SZ.
  static pr::LONG setText(pr::HKEY key, const std::string& name, const std::string& value) {
    return pr::RegSetValueExA(key, name, 0, pr::REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                              static_cast<pr::DWORD>(value.size() + 1));
  }
  // Any error, including a value of more than 255 bytes for the 256-byte buffer, reads as
  // "<missing>".
  static std::string getText(pr::HKEY key, const std::string& name) {
    char buf[256] = {};
    pr::DWORD size = sizeof buf;
    if (pr::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buf), &size) != 0)
      return "<missing>";
    return buf;
  }
  // Sorted so that tests can compare whole listings. directory_iterator throws if the folder does
  // not exist.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home.registryFile().parent_path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RegistryApi, StatusNumbersMatchTheOriginalCalls) {
  const pr::HKEY parent = create("A\\Parent");
  const pr::HKEY child = create("A\\Parent\\Child");
  ASSERT_EQ(setText(parent, "Value", "v"), 0);

  // The handle starts non-zero so that the reset to 0 on failure can be seen.
  pr::HKEY key = 0x1234;
  EXPECT_EQ(pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, "A\\Missing", 0, pr::KEY_READ, &key), pr::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, 0u) << "a failed open leaves the handle 0";
  EXPECT_EQ(pr::RegQueryValueExA(parent, "Missing", nullptr, nullptr, nullptr, nullptr), pr::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pr::RegDeleteValueA(parent, "Missing"), pr::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pr::RegDeleteKeyA(pr::HKEY_CURRENT_USER, "A\\Missing"), pr::ERROR_FILE_NOT_FOUND);
  // A key that still has a subkey cannot be deleted this way.
  EXPECT_EQ(pr::RegDeleteKeyA(pr::HKEY_CURRENT_USER, "A\\Parent"), pr::ERROR_ACCESS_DENIED) << "has a subkey";
  // An empty path names the root itself.
  EXPECT_EQ(pr::RegDeleteKeyA(pr::HKEY_CURRENT_USER, ""), pr::ERROR_INVALID_PARAMETER) << "roots stay";

  char name[16];
  EXPECT_EQ(pr::RegEnumKeyA(parent, 0, name, sizeof name), 0);
  EXPECT_STREQ(name, "Child");
  EXPECT_EQ(pr::RegEnumKeyA(parent, 1, name, sizeof name), pr::ERROR_NO_MORE_ITEMS);
  // "Child" needs 6 bytes with its NUL, so a 5-byte buffer is too small.
  EXPECT_EQ(pr::RegEnumKeyA(parent, 0, name, 5), pr::ERROR_MORE_DATA) << "no room for the NUL";

  std::uint8_t small[1];
  pr::DWORD size = sizeof small;
  pr::DWORD type = 0;
  // "v" plus its NUL needs 2 bytes against a 1-byte buffer. The call reports the size needed and
  // still fills in the type.
  EXPECT_EQ(pr::RegQueryValueExA(parent, "Value", nullptr, &type, small, &size), pr::ERROR_MORE_DATA);
  EXPECT_EQ(size, 2u) << "the size needed";
  EXPECT_EQ(type, pr::REG_SZ);

  // 0, and a number never handed out as a handle, are both refused as invalid handles.
  EXPECT_EQ(pr::RegQueryValueExA(0, "Value", nullptr, nullptr, nullptr, nullptr), pr::ERROR_INVALID_HANDLE);
  EXPECT_EQ(pr::RegSetValueExA(0x4321, "x", 0, pr::REG_SZ, nullptr, 0), pr::ERROR_INVALID_HANDLE);
  // A line break in a value name is refused.
  EXPECT_EQ(setText(parent, "Line\nbreak", "x"), pr::ERROR_INVALID_PARAMETER);

  // Rights follow the access asked for at open.
  pr::HKEY readOnly = 0;
  ASSERT_EQ(pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, "A\\Parent", 0, pr::KEY_READ, &readOnly), 0);
  EXPECT_EQ(setText(readOnly, "x", "y"), pr::ERROR_ACCESS_DENIED);
  EXPECT_EQ(pr::RegDeleteValueA(readOnly, "Value"), pr::ERROR_ACCESS_DENIED);
  pr::HKEY sub = 0;
  EXPECT_EQ(pr::RegCreateKeyExA(readOnly, "New", 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            pr::ERROR_ACCESS_DENIED);
  // Opening an existing subkey through a read-only handle succeeds, while creating a new one there
  // is denied.
  EXPECT_EQ(pr::RegCreateKeyExA(readOnly, "Child", 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &sub, nullptr), 0)
      << "opening an existing subkey needs no create right";
  EXPECT_EQ(pr::RegCloseKey(sub), 0);
  EXPECT_EQ(getText(readOnly, "Value"), "v");

  // A handle whose key was deleted meanwhile.
  ASSERT_EQ(pr::RegDeleteKeyA(pr::HKEY_CURRENT_USER, "A\\Parent\\Child"), 0);
  // The handle stays open but every call on it reports the key as deleted.
  EXPECT_EQ(setText(child, "x", "y"), pr::ERROR_KEY_DELETED);
  EXPECT_EQ(pr::RegQueryValueExA(child, "x", nullptr, nullptr, nullptr, nullptr), pr::ERROR_KEY_DELETED);
  EXPECT_EQ(pr::RegDeleteKeyA(pr::HKEY_CURRENT_USER, "A\\Parent"), 0) << "no subkeys any more";

  for (pr::HKEY h : {parent, child, readOnly}) EXPECT_EQ(pr::RegCloseKey(h), 0);
  // A second close of the same handle finds it no longer valid.
  EXPECT_EQ(pr::RegCloseKey(parent), pr::ERROR_INVALID_HANDLE) << "closed twice";
  // Closing a predefined root handle succeeds.
  EXPECT_EQ(pr::RegCloseKey(pr::HKEY_CURRENT_USER), 0);
}

TEST_F(RegistryApi, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  const pr::HKEY key = create("SOFTWARE\\Kestrune\\Velmora");
  pr::DWORD disposition = 0;
  pr::HKEY again = 0;
  ASSERT_EQ(pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, "software\\KESTRUNE\\velmora", 0, "", 0, pr::KEY_ALL_ACCESS,
                                nullptr, &again, &disposition),
            0);
  // A differently cased path opens the existing key rather than creating a sibling.
  EXPECT_EQ(disposition, pr::REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(setText(key, "Font Name", "Verdana"), 0);
  ASSERT_EQ(setText(again, "FONT NAME", "Arial"), 0);
  // Both handles reach one value, so the later write wins whatever the case of the name.
  EXPECT_EQ(getText(key, "font name"), "Arial");

  char name[32];
  pr::DWORD nameSize = sizeof name;
  ASSERT_EQ(pr::RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 0);
  // The value keeps its first spelling, "Font Name", even after the write in capitals.
  EXPECT_STREQ(name, "Font Name");
  EXPECT_EQ(pr::RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), pr::ERROR_NO_MORE_ITEMS);
  const std::string file = readFile(home.registryFile());
  // The file shows the first spellings of both the key path and the value name.
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]\n\"Font Name\"=\"Arial\"\n"),
            std::string::npos)
      << file;
  pr::RegCloseKey(key);
  pr::RegCloseKey(again);
}

// A failed open must leave no trace, not even the folder.
TEST_F(RegistryApi, ReadsCreateNothingAndWritesLeaveOnlyTheFileAndItsLock) {
  pr::HKEY key = 0;
  EXPECT_EQ(pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, "SOFTWARE", 0, pr::KEY_READ, &key), pr::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(home.registryFile().parent_path()));

  key = create("SOFTWARE");
  ASSERT_EQ(setText(key, "a", "b"), 0);
  pr::RegCloseKey(key);
  // After a write only the store and its lock file are left, with no temporary files.
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
  // A new store file is readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(home.registryFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string file = readFile(home.registryFile());
  EXPECT_EQ(file.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
}

// The cut-off "Top" line must not stop "Left", which comes after it, from being read.
TEST_F(RegistryApi, DamagedFileIsReadAsFarAsPossibleAndCopiedAsideOnce) {
  const std::string damaged = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]\n"
                              "\"IP\"=\"10.0.0.1\"\n"
                              "\"Top\"=\"12\n"  // cut off
                              "\"Left\"=\"300\"\n";
  writeFile(home.registryFile(), damaged);

  pr::HKEY key = 0;
  ASSERT_EQ(pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, "SOFTWARE\\Kestrune\\Velmora", 0, pr::KEY_ALL_ACCESS, &key), 0);
  EXPECT_EQ(getText(key, "IP"), "10.0.0.1");
  EXPECT_EQ(getText(key, "Left"), "300");
  // Reading a damaged file copies nothing; only a write does.
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"registry.reg"})) << "reading copies nothing";

  ASSERT_EQ(setText(key, "Sec", "5"), 0);
  std::vector<std::string> entries = folderEntries();
  // The sorted listing is the store, then its registry.reg.bad-* copy, then registry.reg.lock,
  // since "b" sorts before "l".
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "registry.reg");
  EXPECT_EQ(entries[1].rfind("registry.reg.bad-", 0), 0u);
  EXPECT_EQ(readFile(home.registryFile().parent_path() / entries[1]), damaged) << "the copy is the original";

  const pr::ParsedRegistry now = pr::parseRegistryText(readFile(home.registryFile()));
  // The file written after the copy must parse clean.
  EXPECT_FALSE(now.damaged());
  for (const char* name : {"IP", "Left", "Sec"}) EXPECT_EQ(getText(key, name) == "<missing>", false) << name;

  ASSERT_EQ(setText(key, "Bytes", "32"), 0);
  // Once the rewrite is clean, later writes make no further copy.
  EXPECT_EQ(folderEntries().size(), 3u) << "a clean file is not copied again";
  pr::RegCloseKey(key);
}

// Each round adds a garbage line, so the file is damaged again before each write and each damaged
// version is copied aside.
TEST_F(RegistryApi, EachDamagedVersionGetsACopyOfItsOwn) {
  const pr::HKEY key = create("K");
  for (const char* damage : {"first damage\n", "second damage\n"}) {
    writeFile(home.registryFile(), readFile(home.registryFile()) + damage);
    ASSERT_EQ(setText(key, "v", damage), 0);
  }
  std::vector<std::string> copies;
  for (const auto& name : folderEntries())
    if (name.rfind("registry.reg.bad-", 0) == 0) copies.push_back(readFile(home.registryFile().parent_path() / name));
  ASSERT_EQ(copies.size(), 2u) << "made within the same second, under different names";
  // Sorting by size tells the copies apart: the second holds the rewrite made by the first write,
  // with its "v" value, plus its own damage.
  std::sort(copies.begin(), copies.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  EXPECT_NE(copies[0].find("first damage"), std::string::npos);
  EXPECT_NE(copies[1].find("second damage"), std::string::npos);
  pr::RegCloseKey(key);
}

// With a folder at the file's path the open works but the read fails. The call reports a read
// fault, returns no handle and leaves the folder and its contents alone.
TEST_F(RegistryApi, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder where the file should be: open works, read fails.
  std::filesystem::create_directories(home.registryFile());
  writeFile(home.registryFile() / "keep", "x");
  pr::HKEY key = 0;
  EXPECT_EQ(pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, "K", 0, "", 0, pr::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            pr::ERROR_READ_FAULT);
  EXPECT_EQ(key, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(home.registryFile()));
  EXPECT_EQ(readFile(home.registryFile() / "keep"), "x");
}

// A rewrite keeps the mode the user set, 0640 here, and removes a leftover registry.reg.tmp-*
// file.
TEST_F(RegistryApi, WritesKeepTheFileModeAndClearLeftoverTemporaries) {
  const pr::HKEY key = create("K");
  ASSERT_EQ(setText(key, "a", "1"), 0);
  ::chmod(home.registryFile().c_str(), 0640);
  writeFile(home.registryFile().parent_path() / "registry.reg.tmp-99999", "half a file");
  ASSERT_EQ(setText(key, "a", "2"), 0);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
  struct stat st {};
  ASSERT_EQ(::stat(home.registryFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  pr::RegCloseKey(key);
}

// Setting the same data again, and reopening an existing key, must leave the file untouched. The
// inode is compared because a rewrite replaces the file with a new one.
TEST_F(RegistryApi, UnchangedWritesDoNotRewriteTheFile) {
  const pr::HKEY key = create("K");
  ASSERT_EQ(setText(key, "a", "1"), 0);
  struct stat before {};
  ::stat(home.registryFile().c_str(), &before);
  ASSERT_EQ(setText(key, "a", "1"), 0);
  pr::HKEY same = create("K");
  struct stat after {};
  ::stat(home.registryFile().c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
  pr::RegCloseKey(key);
  pr::RegCloseKey(same);
}

// "t" matches the key created as "T", and every key below it goes as well.
TEST_F(RegistryApi, DeleteTreeRemovesEverythingBelow) {
  pr::RegCloseKey(create("T\\a\\b\\c"));
  pr::RegCloseKey(create("T\\d"));
  EXPECT_EQ(pr::RegDeleteTreeA(pr::HKEY_CURRENT_USER, "t"), 0);
  pr::HKEY key = 0;
  EXPECT_EQ(pr::RegOpenKeyExA(pr::HKEY_CURRENT_USER, "T", 0, pr::KEY_READ, &key), pr::ERROR_FILE_NOT_FOUND);
  // A second delete finds nothing to remove.
  EXPECT_EQ(pr::RegDeleteTreeA(pr::HKEY_CURRENT_USER, "T"), pr::ERROR_FILE_NOT_FOUND);
}

// The UTF-8 text is stored in the file as UTF-16LE, so "é" (C3 A9) becomes e9,00 and "\" becomes
// 5c,00. Reading it back returns the original UTF-8 bytes.
TEST_F(RegistryApi, ExpandableTextIsKeptAsUtf16InTheFile) {
  const pr::HKEY key = create("K");
  const std::string text = "%HOME%\\é";
  ASSERT_EQ(pr::RegSetValueExA(key, "p", 0, pr::REG_EXPAND_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                               static_cast<pr::DWORD>(text.size() + 1)),
            0);
  EXPECT_NE(readFile(home.registryFile()).find("\"p\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,e9,00,00,00"),
            std::string::npos);
  EXPECT_EQ(getText(key, "p"), text);
  pr::RegCloseKey(key);
}

}  // namespace
