// What velmora and velmora-design answer before they need a display.
#include "app/program/ProgramCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using app::InformationalOption;

// argv as main gets it, from words.
struct Argv {
  // The pointers point into the strings held in words_, so they are valid only while this object
  // lives and words_ is not changed.
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& word : words_) pointers_.push_back(word.data());
    // As in main, argv[argc] is a null pointer.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// The options are matched anywhere after the program name and only as whole words, so --helpful
// and -v give None. When both options appear, help wins whatever their order.
TEST(ProgramCommandLine, HelpAndVersionAnywhereHelpFirst) {
  const std::pair<std::vector<std::string>, InformationalOption> cases[] = {
      {{"velmora"}, InformationalOption::None},
      {{"velmora", "--help"}, InformationalOption::Help},
      {{"velmora", "-h"}, InformationalOption::Help},
      {{"velmora", "--version"}, InformationalOption::Version},
      {{"velmora", "-V"}, InformationalOption::Version},
      {{"velmora", "-platform", "offscreen", "--version"}, InformationalOption::Version},
      {{"velmora", "--version", "--help"}, InformationalOption::Help},
      {{"velmora", "--helpful"}, InformationalOption::None},
      {{"velmora", "-v"}, InformationalOption::None},  // Qt's and others' lower-case -v is not ours
  };
  for (const auto& [words, option] : cases) {
    Argv argv(words);
    EXPECT_EQ(app::informationalOption(argv.argc(), argv.argv()), option) << ::testing::PrintToString(words);
  }
}

// Single- and double-dash spellings both count. An informational option alone does not.
TEST(ProgramCommandLine, PlatformOrDisplayOnTheCommandLineCountsAsAChoice) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"velmora"}, false},
      {{"velmora", "-platform", "offscreen"}, true},
      {{"velmora", "--platform", "offscreen"}, true},
      {{"velmora", "-display", ":0"}, true},
      {{"velmora", "--display", ":0"}, true},
      {{"velmora", "--version"}, false},
  };
  for (const auto& [words, named] : cases) {
    Argv argv(words);
    EXPECT_EQ(app::namesDisplayOrPlatform(argv.argc(), argv.argv()), named) << ::testing::PrintToString(words);
  }
}

TEST(ProgramCommandLine, NoDisplayLineIsOneLineNamingTheTerminalTools) {
  const std::string line = app::noDisplayLine("velmora", "no display");
  // rfind with a start of 0 only matches at position 0, so this is a prefix test: program name,
  // colon, reason, then "; ".
  EXPECT_EQ(line.rfind("velmora: no display; ", 0), 0u) << line;
  for (const char* says : {"desktop program", "velmora-echo", "velmora-history"})
    EXPECT_NE(line.find(says), std::string::npos) << says << " missing in: " << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The version line is the program name, the product name in parentheses, and the build's
  // VELMORA_VERSION.
  EXPECT_EQ(app::versionLine("velmora-design"), std::string("velmora-design (Velmora) ") + VELMORA_VERSION);
}

}  // namespace
