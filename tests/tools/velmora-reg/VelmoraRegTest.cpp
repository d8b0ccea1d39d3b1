/*
 * Runs the registry command-line tool as a separate process against a temporary config home, then
 * checks its exit code, standard output, standard error and the registry file it stores. Each test
 * calls the tool through reg(), which puts the tool's path before the arguments and can feed text
 * on standard input to answer yes/no prompts. Some tests then parse the written file with the
 * registry text parser. The cases expect exit 0 for success, 1 for a refused prompt or a missing
 * key or value, and 2 for bad usage, bad data or a path over the limits.
 */
#include "platform/registry/RegFileFormat.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pr = platform::registry;
using storetest::ProcessResult;

namespace {

class VelmoraReg : public ::testing::Test {
 protected:
  // A temporary configuration home owned by each test; registryFile() and path(), used below,
  // point inside it.
  storetest::TempConfigHome home;

  // Prepends VELMORA_REG_TOOL as the program to run and returns its exit code, out and err. input
  // is written to the tool's standard input, and the default empty text gives a prompt no answer
  // at all.
  static ProcessResult reg(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), VELMORA_REG_TOOL);
    return storetest::runProcess(args, input);
  }
};

// Written with the short root HKCU; queries print it back as HKEY_CURRENT_USER, as the first
// test's expected output shows.
const std::string kKey = "HKCU\\SOFTWARE\\Kestrune\\Velmora";

// Adds each case and queries it back. Type names match in any case (reg_sz), and binary hex is
// printed upper-case with a space between bytes. DWORD data may be decimal or 0x hex and is
// printed as lower-case hex without padding: 10 shows as 0xa and 4294967295 as 0xffffffff.
TEST_F(VelmoraReg, AddsAndQueriesEveryType) {
  // shown is the type and data part of the query line, which the tool joins to the value name with
  // four spaces.
  struct Case { std::string name, type, data, shown; };
  const Case cases[] = {
      {"IP", "REG_SZ", "8.8.8.8", "REG_SZ    8.8.8.8"},
      {"Quote\"Back\\slash", "reg_sz", "a \"b\" \\c", "REG_SZ    a \"b\" \\c"},
      {"Path", "REG_EXPAND_SZ", "%HOME%\\x", "REG_EXPAND_SZ    %HOME%\\x"},
      {"Bin", "REG_BINARY", "0aFF", "REG_BINARY    0A FF"},
      {"Sec", "REG_DWORD", "10", "REG_DWORD    0xa"},
      {"Max", "REG_DWORD", "4294967295", "REG_DWORD    0xffffffff"},
      {"Hex", "REG_DWORD", "0x1F", "REG_DWORD    0x1f"},
      {"Be", "REG_DWORD_BIG_ENDIAN", "0x0a", "REG_DWORD_BIG_ENDIAN    0xa"},
  };
  for (const auto& c : cases) {
    const auto added = reg({"add", kKey, "/v", c.name, "/t", c.type, "/d", c.data});
    EXPECT_EQ(added.exitCode, 0) << c.name << ": " << added.err;
    const auto shown = reg({"query", kKey, "/v", c.name});
    EXPECT_EQ(shown.exitCode, 0) << c.name << ": " << shown.err;
    // A single-value query prints a blank line, the full key path, the value line indented four
    // spaces, and a closing blank line.
    EXPECT_EQ(shown.out, "\nHKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora\n    " + c.name + "    " + c.shown + "\n\n");
  }
  // /ve addresses the key's unnamed default value; adding it also creates the Sub key that the
  // listing below must include.
  ASSERT_EQ(reg({"add", kKey + "\\Sub", "/ve", "/d", "default"}).exitCode, 0);

  // The lower-case path still finds the key; the printed headers keep the root's full name but
  // show the rest of the path as typed.
  const auto all = reg({"query", "hkey_current_user\\software\\kestrune\\velmora"});
  EXPECT_EQ(all.exitCode, 0);
  // The name holding a quote and a backslash is printed raw, directly after the IP line.
  EXPECT_NE(all.out.find("\n    IP    REG_SZ    8.8.8.8\n    Quote\"Back\\slash    REG_SZ"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("\nHKEY_CURRENT_USER\\software\\kestrune\\velmora\\Sub\n"), std::string::npos) << all.out;
  // (Default) stands for the unnamed value, and the typed lower-case sub is echoed in the header.
  EXPECT_EQ(reg({"query", kKey + "\\sub", "/ve"}).out,
            "\nHKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora\\sub\n    (Default)    REG_SZ    default\n\n");

  // What the program stores, the tool shows the same way.
  const std::string file = storetest::readFile(home.registryFile());
  // The stored file writes a DWORD as eight hex digits and the big-endian type as hex(5) bytes, so
  // 10 becomes 0000000a and 0x0a becomes 0a,00,00,00.
  EXPECT_NE(file.find("\"Sec\"=dword:0000000a\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Be\"=hex(5):0a,00,00,00\n"), std::string::npos) << file;
}

// Each case names the expected exit code and a fragment of standard error. REG_DWORD data must fit
// an unsigned 32-bit value, so 4294967296 and -1 fail. REG_BINARY data must be whole pairs of hex
// digits, so abc (odd length) and zz (not hex) fail.
TEST_F(VelmoraReg, BadInputIsRefusedWithAClearMessage) {
  // No /t, so the default type is used; the final query shows it as REG_SZ.
  ASSERT_EQ(reg({"add", kKey, "/v", "IP", "/d", "1.1.1.1"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "Missing command"},
      {{"frobnicate", kKey}, 2, "Unknown command \"frobnicate\""},
      {{"query", "HKEY_NOWHERE\\x"}, 2, "unknown root \"HKEY_NOWHERE\""},
      {{"query"}, 2, "query needs exactly one KEY"},
      {{"query", kKey, "/x"}, 2, "Invalid option \"/x\""},
      {{"query", kKey, "/v"}, 2, "needs a value"},
      {{"query", kKey, "/v", "a", "/ve"}, 2, "not both"},
      {{"add", kKey, "/v", "a", "/t", "REG_MULTI_SZ", "/d", "x"}, 2, "Invalid type \"REG_MULTI_SZ\""},
      {{"add", kKey, "/v", "a", "/t", "REG_BINARY", "/d", "abc"}, 2, "Invalid data for REG_BINARY"},
      {{"add", kKey, "/v", "a", "/t", "REG_BINARY", "/d", "zz"}, 2, "Invalid data for REG_BINARY"},
      {{"add", kKey, "/v", "a", "/t", "REG_DWORD", "/d", "12x"}, 2, "Invalid data for REG_DWORD"},
      {{"add", kKey, "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"}, 2, "Invalid data for REG_DWORD"},
      {{"add", kKey, "/v", "a", "/t", "REG_DWORD", "/d", "-1"}, 2, "Invalid data for REG_DWORD"},
      {{"add", kKey, "/v", "a", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x123456789"}, 2, "Invalid data"},
      {{"add", kKey, "/v", "a", "/d", "two\nlines"}, 2, "line breaks"},
      {{"delete", "HKCU"}, 2, "root key cannot be deleted"},
      {{"export", kKey}, 2, "export needs a KEY and a FILE"},
      {{"query", kKey + "\\Missing"}, 1, "unable to find the specified registry key or value"},
      {{"query", kKey, "/v", "Missing"}, 1, "unable to find the specified registry key or value"},
      {{"delete", kKey, "/v", "Missing", "/f"}, 1, "unable to find"},
      {{"delete", kKey + "\\Missing", "/f"}, 1, "unable to find"},
      {{"export", kKey + "\\Missing", (home.path() / "x.reg").string()}, 1, "unable to find"},
  };
  for (const auto& c : cases) {
    std::string line;
    // Joins the arguments into one line so a failing case can be told apart in the failure
    // message.
    for (const auto& a : c.args) line += a + " ";
    const auto result = reg(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << line;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << line << "\n" << result.err;
  }
  // None of that touched what was stored.
  const auto ip = reg({"query", kKey, "/v", "IP"});
  // Not one of the refused commands changed the IP value.
  EXPECT_NE(ip.out.find("REG_SZ    1.1.1.1"), std::string::npos);
  // Exporting a missing key created no file.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "x.reg"));
}

// A prompt on standard input guards replacing a value and deleting a value or a whole key, and /f
// skips it. The answers no, n and an empty input are refused with exit 1, while yes and Y go
// ahead.
TEST_F(VelmoraReg, AsksBeforeReplacingOrDeletingUnlessForced) {
  ASSERT_EQ(reg({"add", kKey, "/v", "IP", "/d", "1.1.1.1"}).exitCode, 0);

  auto refused = reg({"add", kKey, "/v", "IP", "/d", "2.2.2.2"}, "no\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("Value IP exists, overwrite (Yes/No)?"), std::string::npos) << refused.out;
  EXPECT_EQ(reg({"add", kKey, "/v", "IP", "/d", "2.2.2.2"}, "").exitCode, 1) << "no answer is no";
  EXPECT_NE(reg({"query", kKey, "/v", "IP"}).out.find("1.1.1.1"), std::string::npos);

  EXPECT_EQ(reg({"add", kKey, "/v", "IP", "/d", "2.2.2.2"}, "yes\n").exitCode, 0);
  EXPECT_EQ(reg({"add", kKey, "/v", "IP", "/d", "3.3.3.3", "/f"}).exitCode, 0);
  EXPECT_NE(reg({"query", kKey, "/v", "IP"}).out.find("3.3.3.3"), std::string::npos);

  EXPECT_EQ(reg({"delete", kKey, "/v", "IP"}, "n\n").exitCode, 1);
  EXPECT_EQ(reg({"query", kKey, "/v", "IP"}).exitCode, 0);
  // Value names match without regard to case, so deleting ip removes IP.
  EXPECT_EQ(reg({"delete", kKey, "/v", "ip"}, "Y\n").exitCode, 0);
  EXPECT_EQ(reg({"query", kKey, "/v", "IP"}).exitCode, 1);

  // A two-level subtree under the key, so the key delete below has to remove a whole tree.
  ASSERT_EQ(reg({"add", kKey + "\\A\\B", "/v", "x", "/d", "y"}).exitCode, 0);
  // Without /v the delete targets the key itself, and it still prompts.
  EXPECT_EQ(reg({"delete", "HKCU\\SOFTWARE\\Kestrune"}, "no\n").exitCode, 1);
  EXPECT_EQ(reg({"query", kKey + "\\A\\B"}).exitCode, 0);
  EXPECT_EQ(reg({"delete", "HKCU\\SOFTWARE\\Kestrune", "/f"}).exitCode, 0);
  EXPECT_EQ(reg({"query", "HKCU\\SOFTWARE\\Kestrune"}).exitCode, 1);
  // The parent of the deleted key is left in place.
  EXPECT_EQ(reg({"query", "HKCU\\SOFTWARE"}).exitCode, 0) << "only the tree asked for";
}

// Export writes the chosen subtree to a reg file that, parsed again, equals the same subtree of
// the store. The value under the other root stays out of it.
TEST_F(VelmoraReg, ExportsAKeyTreeThatReadsBackTheSame) {
  ASSERT_EQ(reg({"add", kKey, "/v", "IP", "/d", "8.8.8.8"}).exitCode, 0);
  ASSERT_EQ(reg({"add", kKey + "\\Sub", "/v", "n", "/t", "REG_DWORD", "/d", "7"}).exitCode, 0);
  ASSERT_EQ(reg({"add", "HKLM\\Other", "/v", "o", "/d", "x"}).exitCode, 0);
  // The space in the directory name must survive as part of the single FILE argument.
  const std::filesystem::path out = home.path() / "export dir" / "velmora.reg";
  std::filesystem::create_directories(out.parent_path());

  // The path is typed in lower case, but the export must carry the stored spelling, as checked
  // below.
  ASSERT_EQ(reg({"export", "hkcu\\software\\kestrune", out.string()}).exitCode, 0);
  const pr::ParsedRegistry exported = pr::parseRegistryText(storetest::readFile(out));
  const pr::ParsedRegistry stored = pr::parseRegistryText(storetest::readFile(home.registryFile()));
  EXPECT_FALSE(exported.damaged());
  const pr::KeyNode* key = exported.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune"});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(*key, *stored.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune"}));
  EXPECT_EQ(key->name, "Kestrune") << "stored spelling, not the typed one";
  // The HKLM value lies outside the exported tree, so the export's HKLM root has no subkeys.
  EXPECT_FALSE(exported.tree.root(pr::HKEY_LOCAL_MACHINE)->hasSubkeys());

  // An existing target file gets the same prompt: no keeps its contents, and /y overwrites without
  // asking.
  storetest::writeFile(out, "keep me");
  EXPECT_EQ(reg({"export", kKey, out.string()}, "no\n").exitCode, 1);
  EXPECT_EQ(storetest::readFile(out), "keep me");
  EXPECT_EQ(reg({"export", kKey, out.string(), "/y"}).exitCode, 0);
  EXPECT_NE(storetest::readFile(out).find("\"IP\"=\"8.8.8.8\""), std::string::npos);
}

TEST_F(VelmoraReg, WorksOnADamagedStoreAndSaysSo) {
  storetest::writeFile(home.registryFile(),
                       "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n\"cut=\n");
  const auto shown = reg({"query", "HKCU\\K", "/v", "a"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find("a    REG_SZ    b"), std::string::npos);
  EXPECT_NE(shown.err.find("has lines that cannot be read: 4."), std::string::npos) << shown.err;

  // The first write to a damaged store sets the original aside as exactly one registry.reg.bad-*
  // copy and rewrites the file, so later queries print no warning.
  ASSERT_EQ(reg({"add", "HKCU\\K", "/v", "c", "/d", "d"}).exitCode, 0);
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.registryFile().parent_path()))
    copies += e.path().filename().string().rfind("registry.reg.bad-", 0) == 0;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(reg({"query", "HKCU\\K"}).err, "") << "the store is clean again";
}

TEST_F(VelmoraReg, ControlCharactersOfStoredDataAreEscapedOnTheTerminal) {
  // Written by hand (or by another program): raw ESC, BEL, DEL, a C1 CSI,
  // a byte that is not UTF-8, next to text that must stay as it is.
  storetest::writeFile(home.registryFile(),
                       "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\K]\n"
                       "\"Title\"=\"\x1b]0;owned\x07\x1b[2J\"\n"
                       "\"Tab\tDel\x7f\"=\"a\tb\"\n"
                       "\"C1\"=\"\xc2\x9b" "31m\"\n"
                       "\"Raw\"=\"\x9b" "31m\"\n"
                       "\"Text\"=\"Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 C:\\\\Program Files\\\\x\"\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\K\\Sub\x1b[8m]\n\n");
  struct Case {
    std::string name;   // as given to /v
    std::string shown;  // the line the query prints
  };
  const Case cases[] = {
      {"Title", "    Title    REG_SZ    \\x1b]0;owned\\x07\\x1b[2J\n"},
      {"Tab\tDel\x7f", "    Tab\\x09Del\\x7f    REG_SZ    a\\x09b\n"},
      {"C1", "    C1    REG_SZ    \\u009b31m\n"},
      {"Raw", "    Raw    REG_SZ    \\x9b31m\n"},
      {"Text", "    Text    REG_SZ    Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 C:\\Program Files\\x\n"},
  };
  for (const auto& c : cases) {
    const auto one = reg({"query", "HKCU\\K", "/v", c.name});
    EXPECT_EQ(one.exitCode, 0) << c.name << one.err;
    // A one-value query wraps the value line in the key header and blank lines, exactly as in the
    // listing built below.
    EXPECT_EQ(one.out, "\nHKEY_CURRENT_USER\\K\n" + c.shown + "\n") << c.name;
  }
  const auto all = reg({"query", "HKCU\\K"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  std::string expected = "\nHKEY_CURRENT_USER\\K\n";
  for (const auto& c : cases) expected += c.shown;
  // The subkey's name is escaped the same way in its header line.
  expected += "\nHKEY_CURRENT_USER\\K\\Sub\\x1b[8m\n\n";
  EXPECT_EQ(all.out, expected);
  // The complete listing must hold no raw ESC, BEL or tab byte anywhere.
  for (const auto* out : {&all.out}) {
    EXPECT_EQ(out->find('\x1b'), std::string::npos);
    EXPECT_EQ(out->find('\x07'), std::string::npos);
    EXPECT_EQ(out->find('\t'), std::string::npos);
  }
}

// The limits are 512 levels below the root, 255 characters per key name and 16383 per value name.
// Any path over them is refused with exit 2, for query as well as add, and nothing is written.
TEST_F(VelmoraReg, KeysOverTheLimitsAreRefusedWithAClearMessage) {
  std::string deep = "HKCU";
  // 513 levels of \a, one more than allowed.
  for (int i = 0; i < 513; ++i) deep += "\\a";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"add", deep}, "a key path has at most 512 levels below the root; this one has 513."},
      {{"query", deep}, "a key path has at most 512 levels below the root; this one has 513."},
      {{"add", "HKCU\\" + std::string(256, 'n')}, "a key name has at most 255 characters; one here has 256 (256 bytes)."},
      {{"add", "HKCU\\K", "/v", std::string(16384, 'v'), "/d", "x"}, "a value name has at most 16383 characters."},
  };
  for (const auto& c : cases) {
    const auto result = reg(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // None of the refused commands created the store file.
  EXPECT_FALSE(std::filesystem::exists(home.registryFile())) << "nothing was written";
  // Dropping the last \a leaves exactly 512 levels, which is accepted.
  EXPECT_EQ(reg({"add", deep.substr(0, deep.size() - 2), "/v", "v", "/d", "deepest"}).exitCode, 0);
}

// A key line a million levels deep, and a file one byte over kMaxRegistryFileBytes, must not stop
// the tool. A query still succeeds and warns, and a forced add rewrites a small store and keeps
// one bad copy of the original.
TEST_F(VelmoraReg, HostileFilesDoNotLockTheRepairToolOut) {
  std::string deep = "[HKEY_CURRENT_USER";
  for (int i = 0; i < 1'000'000; ++i) deep += "\\a";
  deep += "]\n\"x\"=\"y\"\n\n";
  std::string huge = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n\n; ";
  // A trailing comment line of x pads the text to one byte past the limit; the warning names that
  // limit as 8 MiB.
  huge.resize(pr::kMaxRegistryFileBytes + 1, 'x');
  struct Case {
    std::string name;
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {"a key a million levels deep (2 MB)",
       "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n\n" + deep,
       "has lines that cannot be read: 6 7."},
      {"over the size limit", huge, "is larger than 8 MiB and was not read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storetest::writeFile(home.registryFile(), c.text);
    // Removes any bad copy left by the previous case, so the count at the end is per case.
    for (const auto& e : std::filesystem::directory_iterator(home.registryFile().parent_path()))
      if (e.path().filename().string().rfind("registry.reg.bad-", 0) == 0) std::filesystem::remove(e.path());

    const auto query = reg({"query", "HKCU"});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    EXPECT_NE(query.err.find(c.warning), std::string::npos) << query.err;
    const auto added = reg({"add", "HKCU\\K", "/v", "c", "/d", "d", "/f"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    // Staying under 1000 bytes shows that neither the deep key nor the padding was written back.
    EXPECT_LT(std::filesystem::file_size(home.registryFile()), 1000u) << "rewritten without what it could not keep";
    const auto shown = reg({"query", "HKCU\\K", "/v", "c"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.err, "") << "the store is clean again";
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.registryFile().parent_path()))
      copies += e.path().filename().string().rfind("registry.reg.bad-", 0) == 0;
    EXPECT_EQ(copies, 1) << "the original kept aside";
  }
}

}  // namespace
