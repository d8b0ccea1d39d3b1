/*
 * Checks the text form of the registry tree, as written by formatRegistryText and read by
 * parseRegistryText. Every value type must be written and read back to an equal tree and to the
 * same bytes. The written layout follows the export layout, and the reader also takes regedit's
 * CRLF, byte-order mark, wrapped hex, letter case and short root names. A bad line is listed in
 * damagedLines by number, while the lines around it are still read. A value with no usable section
 * goes nowhere, a missing header is flagged, and a subtree export holds only the chosen key.
 */
#include "platform/registry/RegFileFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace pr = platform::registry;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
// Registry text data is kept with its terminating NUL, so this appends one; bytes() gives the raw
// form with none.
std::vector<std::uint8_t> text(std::string_view s) {
  auto b = bytes(s);
  b.push_back(0);
  return b;
}

// The tree gathers edge cases: the default value (empty name), quotes and backslashes in names and
// data, non-ASCII text, embedded NULs, REG_SZ with no terminator, wrong-length DWORD data, empty
// binary data, an empty key and more than one root.
pr::RegistryTree sampleTree() {
  pr::RegistryTree tree;
  pr::KeyNode& velmora =
      tree.root(pr::HKEY_CURRENT_USER)->ensureSubkey("SOFTWARE").ensureSubkey("Kestrune").ensureSubkey("Velmora");
  velmora.setValue("IP", pr::REG_SZ, text("8.8.8.8"));
  velmora.setValue("", pr::REG_SZ, text("default"));
  velmora.setValue("Quote\"Back\\slash", pr::REG_SZ, text("C:\\Program Files\\\"x\""));
  velmora.setValue("Empty", pr::REG_SZ, text(""));
  velmora.setValue("Unicode Grüße", pr::REG_SZ, text("日本語 ✓"));
  velmora.setValue("Embedded NUL", pr::REG_SZ, bytes(std::string_view("a\0b\0", 4)));
  velmora.setValue("No terminator", pr::REG_SZ, bytes("abc"));
  velmora.setValue("Line break", pr::REG_SZ, text("one\ntwo"));
  velmora.setValue("Path", pr::REG_EXPAND_SZ, text("%HOME%\\Grüße 𝄞"));
  velmora.setValue("Binary", pr::REG_BINARY, {0x0A, 0xFF});
  velmora.setValue("No bytes", pr::REG_BINARY, {});
  velmora.setValue("Number", pr::REG_DWORD, {0x0A, 0, 0, 0});
  // Two bytes under REG_DWORD cannot be written as dword:, so the round trip proves the writer
  // falls back to a form that keeps the exact bytes.
  velmora.setValue("Short dword", pr::REG_DWORD, {1, 2});
  velmora.setValue("Big endian", pr::REG_DWORD_BIG_ENDIAN, {0x0A, 0, 0, 0});
  velmora.setValue("Multi", pr::REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
  velmora.setValue("Quad", pr::REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
  velmora.setValue("None", pr::REG_NONE, {});
  velmora.ensureSubkey("Empty Key");
  velmora.ensureSubkey("Weird ]name[ \"x\"").setValue("v", pr::REG_SZ, text("w"));
  // A value on the root itself and keys under HKLM and HKCC check that sections for every root and
  // for root-level values are written.
  tree.root(pr::HKEY_CURRENT_USER)->setValue("root value", pr::REG_SZ, text("r"));
  tree.root(pr::HKEY_LOCAL_MACHINE)->ensureSubkey("Machine").setValue("m", pr::REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF});
  tree.root(pr::HKEY_CURRENT_CONFIG)->ensureSubkey("Cfg");
  return tree;
}

// The second format must equal the first, so that parsing loses nothing the writer would show,
// such as first spellings or value order.
TEST(RegFileFormat, EveryTypeRoundTripsExactly) {
  const pr::RegistryTree tree = sampleTree();
  const std::string written = pr::formatRegistryText(tree);
  const pr::ParsedRegistry parsed = pr::parseRegistryText(written);
  EXPECT_FALSE(parsed.damaged()) << written;
  EXPECT_EQ(parsed.tree, tree) << written;
  EXPECT_EQ(pr::formatRegistryText(parsed.tree), written);
}

// A parent key is written as an empty section of its own, and values keep the order in which they
// were set. REG_SZ with no NUL is written as hex(1), and the big-endian DWORD as hex(5).
// Expandable text goes out as UTF-16LE with a terminator, so "A%" gives 41,00,25,00,00,00.
TEST(RegFileFormat, WritesTheExportLayout) {
  pr::RegistryTree tree;
  pr::KeyNode& key = tree.root(pr::HKEY_CURRENT_USER)->ensureSubkey("SOFTWARE").ensureSubkey("Kestrune");
  key.setValue("", pr::REG_SZ, text("def"));
  key.setValue("Na\"me\\", pr::REG_SZ, text("a\\b\"c"));
  key.setValue("Sec", pr::REG_DWORD, {0x0A, 0, 0, 0});
  key.setValue("Bin", pr::REG_BINARY, {0x0A, 0xFF});
  key.setValue("Exp", pr::REG_EXPAND_SZ, text("A%"));
  key.setValue("Be", pr::REG_DWORD_BIG_ENDIAN, {0x0A, 0, 0, 0});
  key.setValue("Odd", pr::REG_SZ, bytes("no nul"));
  EXPECT_EQ(pr::formatRegistryText(tree),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\SOFTWARE]\n"
            "\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune]\n"
            "@=\"def\"\n"
            "\"Na\\\"me\\\\\"=\"a\\\\b\\\"c\"\n"
            "\"Sec\"=dword:0000000a\n"
            "\"Bin\"=hex:0a,ff\n"
            "\"Exp\"=hex(2):41,00,25,00,00,00\n"
            "\"Be\"=hex(5):0a,00,00,00\n"
            "\"Odd\"=hex(1):6e,6f,20,6e,75,6c\n"
            "\n");
}

TEST(RegFileFormat, ReadsWhatRegeditWrites) {
  // CRLF, a byte-order mark, hex wrapped over lines, upper-case digits,
  // a section repeated in other letter case, short root names.
  const std::string file =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Kestrune]\r\n"
      "\"Wrapped\"=hex(2):25,00,48,00,4f,00,\\\r\n"
      "  4D,00,45,00,25,00,00,00\r\n"
      "\"Num\"=DWORD:FFFFFFFF\r\n"
      "\r\n"
      "[hkey_current_user\\SOFTWARE\\KESTRUNE]\r\n"
      "\"Second\" = \"x\"\r\n"
      "[HKLM\\Sys]\r\n"
      "@=hex:\r\n";
  // The parse must not count as damaged even with the repeated section and the continuation lines.
  const pr::ParsedRegistry parsed = pr::parseRegistryText(file);
  EXPECT_FALSE(parsed.damaged());
  // Lookup ignores case, so the second section, spelled in capitals, lands in the same key.
  const pr::KeyNode* key = parsed.tree.find(pr::HKEY_CURRENT_USER, {"software", "kestrune"});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->name, "Kestrune");  // the first spelling is kept
  EXPECT_EQ(parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE"})->name, "Software");
  // The continued hex(2) line is joined, and its UTF-16LE bytes
  // 25,00,48,00,4f,00,4D,00,45,00,25,00,00,00 become the 8-bit text "%HOME%" with its NUL, the
  // form the API hands out.
  EXPECT_EQ(key->findValue("wrapped")->data, text("%HOME%"));
  // The upper-case prefix and digits are taken, and the number is stored little-endian as four
  // bytes.
  EXPECT_EQ(key->findValue("Num")->data, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(key->findValue("SECOND")->data, text("x"));
  const pr::KeyNode* sys = parsed.tree.find(pr::HKEY_LOCAL_MACHINE, {"Sys"});
  ASSERT_NE(sys, nullptr);
  // "@=hex:" with no bytes gives the default value as empty binary data, under the short root name
  // HKLM.
  EXPECT_EQ(sys->findValue("")->type, pr::REG_BINARY);
  EXPECT_TRUE(sys->findValue("")->data.empty());
}

// Each case puts bad line(s) between two good values, and a damaged line must not stop the good
// value after it from being read.
TEST(RegFileFormat, DamagedLinesAreReportedAndTheRestIsRead) {
  struct Case {
    const char* name;
    std::string body;  // lines after the header and a section for HKCU\K
    std::vector<int> damagedLines;
  };
  // Line numbers: 1 header, 2 "[HKEY_CURRENT_USER\K]", 3 "Good1", 4 the
  // damaged line(s), then "Good2".
  const Case cases[] = {
      {"unterminated string", "\"Bad\"=\"abc\n", {4}},
      {"garbage", "this is not a registry line\n", {4}},
      {"comment", "; a comment\n", {4}},
      {"deletion", "\"Bad\"=-\n", {4}},
      {"bad hex digit", "\"Bad\"=hex:0g\n", {4}},
      {"hex byte too long", "\"Bad\"=hex:123\n", {4}},
      {"dword too long", "\"Bad\"=dword:123456789\n", {4}},
      {"no equals sign", "\"Bad\" \"x\"\n", {4}},
      {"trailing text", "\"Bad\"=\"x\" y\n", {4}},
      {"stray continuation", "  0a,0b\n", {4}},
      {"repeated value", "\"Good1\"=\"again\"\n", {4}},
      {"odd UTF-16", "\"Bad\"=hex(2):41,00,42\n", {4}},
  };
  for (const auto& c : cases) {
    const std::string file = std::string(pr::kRegistryFileHeader) + "\n[HKEY_CURRENT_USER\\K]\n\"Good1\"=\"1\"\n" +
                             c.body + "\"Good2\"=\"2\"\n";
    const pr::ParsedRegistry parsed = pr::parseRegistryText(file);
    // Only the damaged line is listed. The lines around it, including the next good one, are not.
    EXPECT_EQ(parsed.damagedLines, c.damagedLines) << c.name;
    EXPECT_TRUE(parsed.damaged()) << c.name;
    const pr::KeyNode* key = parsed.tree.find(pr::HKEY_CURRENT_USER, {"K"});
    ASSERT_NE(key, nullptr) << c.name;
    EXPECT_NE(key->findValue("Good1"), nullptr) << c.name;
    EXPECT_EQ(key->findValue("Good2")->data, text("2")) << c.name;
  }
}

// Values with no key to belong to are reported rather than put on the root or on the last good
// key.
TEST(RegFileFormat, ValuesWithoutAUsableSectionAreDamagedNotMisplaced) {
  const std::string file = std::string(pr::kRegistryFileHeader) +
                           "\n\"Orphan\"=\"x\"\n"           // 2: before any section
                           "[HKEY_NOWHERE\\K]\n"            // 3: unknown root
                           "\"Lost\"=\"y\"\n"               // 4: under it
                           "[-HKEY_CURRENT_USER\\Gone]\n"   // 5: deletion entry
                           "\"Lost2\"=\"z\"\n"              // 6
                           "[HKEY_CURRENT_USER\\K]\n"       // 7
                           "\"Kept\"=\"k\"\n";              // 8
  const pr::ParsedRegistry parsed = pr::parseRegistryText(file);
  EXPECT_EQ(parsed.damagedLines, (std::vector<int>{2, 3, 4, 5, 6}));
  const pr::KeyNode* hkcu = parsed.tree.root(pr::HKEY_CURRENT_USER);
  ASSERT_EQ(hkcu->subkeyCount(), 1u);
  EXPECT_EQ(hkcu->subkeyAt(0).values.size(), 1u);
  EXPECT_TRUE(hkcu->values.empty());
}

// An empty or blank-only file counts as a fresh store, not as damage.
TEST(RegFileFormat, HeaderIsRequiredExceptForAnEmptyFile) {
  EXPECT_FALSE(pr::parseRegistryText("").damaged());
  EXPECT_FALSE(pr::parseRegistryText("\n\n").damaged());
  const pr::ParsedRegistry noHeader = pr::parseRegistryText("[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n");
  // A file without the header is flagged, yet its sections are still read.
  EXPECT_TRUE(noHeader.headerMissing);
  EXPECT_NE(noHeader.tree.find(pr::HKEY_CURRENT_USER, {"K"})->findValue("a"), nullptr);
  // The older REGEDIT4 header is not taken as the header.
  EXPECT_TRUE(pr::parseRegistryText("REGEDIT4\n").headerMissing);
  // Binary garbage: nothing readable, but damaged, so a writer keeps a copy.
  EXPECT_TRUE(pr::parseRegistryText(std::string("\x89PNG\r\n\x1a\n\0\0", 10)).damaged());
}

// Exporting HKCU\SOFTWARE\Kestrune must give that key's whole subtree and nothing beside it.
TEST(RegFileFormat, SubtreeExportHoldsOnlyThatKey) {
  const pr::RegistryTree tree = sampleTree();
  const std::string exported = pr::formatRegistrySubtree(tree, pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune"});
  const pr::ParsedRegistry parsed = pr::parseRegistryText(exported);
  EXPECT_FALSE(parsed.damaged());
  EXPECT_EQ(*parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune"}),
            *tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune"}));
  // The root value and the HKLM key of the sample tree are left out of the export.
  EXPECT_TRUE(parsed.tree.root(pr::HKEY_CURRENT_USER)->values.empty());
  EXPECT_FALSE(parsed.tree.root(pr::HKEY_LOCAL_MACHINE)->hasSubkeys());
}

}  // namespace
