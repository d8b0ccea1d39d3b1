#include "app/store/ModMain.h"
#include "app/store/Reg.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/registry/Registry.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace pr = platform::registry;
using storetest::readFile;
using storetest::runProcess;

namespace {

// Reads an Exec value back into argv by the Desktop Entry rules, written
// independently of the writer: string escapes first, then quoting, then
// field codes. nullopt for anything the rules do not allow.
std::optional<std::vector<std::string>> parseExec(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': unescaped += ' '; break;
      case 'n': unescaped += '\n'; break;
      case 't': unescaped += '\t'; break;
      case 'r': unescaped += '\r'; break;
      case '\\': unescaped += '\\'; break;
      default: return std::nullopt;
    }
  }
  std::vector<std::string> argv;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (c == ' ') {
      if (inWord) argv.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= unescaped.size()) return std::nullopt;
        if (unescaped[i] == '"') break;
        if (unescaped[i] == '\\') {
          if (++i >= unescaped.size() || std::string("\"`$\\").find(unescaped[i]) == std::string::npos)
            return std::nullopt;
        }
        word += unescaped[i];
      }
    } else {
      if (std::string("\t\n'\\><~|&;$*?#()`").find(c) != std::string::npos) return std::nullopt;
      word += c;
      inWord = true;
    }
  }
  if (inWord) argv.push_back(word);
  for (auto& arg : argv) {
    std::string plain;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] == '%') {
        if (i + 1 >= arg.size() || arg[i + 1] != '%') return std::nullopt;
        ++i;
      }
      plain += arg[i];
    }
    arg = plain;
  }
  return argv;
}

std::string execValue(const std::string& desktopFile) {
  const std::size_t at = desktopFile.find("\nExec=");
  if (at == std::string::npos) return {};
  const std::size_t end = desktopFile.find('\n', at + 1);
  return desktopFile.substr(at + 6, end - at - 6);
}

TEST(ExecLine, QuotesOnlyWhatNeedsQuoting) {
  struct Case { std::string program; std::vector<std::string> args; std::string exec; };
  const Case cases[] = {
      {"/usr/bin/velmora", {}, "/usr/bin/velmora"},
      {"/opt/my apps/velmora", {"--tray"}, "\"/opt/my apps/velmora\" --tray"},
      {"/a/b", {"50%"}, "/a/b 50%%"},
      {"/a/$x", {""}, "\"/a/\\\\$x\" \"\""},
      {"/a\\b", {"q\"t"}, "\"/a\\\\\\\\b\" \"q\\\\\"t\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::autostart::execLine(c.program, c.args), c.exec) << c.program;
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(parseExec(c.exec), argv) << c.exec;
  }
}

TEST(StartupEntry, WrittenFromTheRealExecutableAndRemoved) {
  storetest::TempConfigHome home;
  // The executable sits in a folder whose name needs every kind of quoting.
  const std::filesystem::path folder = home.path() / "my apps it's \"q\" $HOME 100% back\\slash `x`";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "velmora";
  std::filesystem::copy_file(VELMORA_STORE_TEST_HELPER, program);

  const std::string args = "--tray 50% a\"b";
  const auto added = runProcess({program.string(), "add-startup", args});
  ASSERT_EQ(added.exitCode, 0) << added.err;

  EXPECT_EQ(app::ModMain::ReadSetting("Velmora", "IP"), "") << "only the Run value is written";
  const app::Variant data = app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "", pr::HKEY_CURRENT_USER,
                                                  "Software\\Microsoft\\Windows", false);
  EXPECT_EQ(app::variantText(data), program.string() + " " + args);

  const std::filesystem::path entry = home.path() / "autostart" / "velmora.desktop";
  const std::string text = readFile(entry);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Velmora\n"), std::string::npos);

  const auto argv = parseExec(execValue(text));
  ASSERT_TRUE(argv) << text;
  EXPECT_EQ(*argv, (std::vector<std::string>{program.string(), "--tray", "50%", "a\"b"}));

  // What a session manager would start: the very same program and arguments.
  const auto started = runProcess(*argv);
  EXPECT_EQ(started.out, "exe=" + program.string() + "\narg=--tray\narg=50%\narg=a\"b\n");

  if (std::filesystem::exists("/usr/bin/desktop-file-validate")) {
    const auto validated = runProcess({"/usr/bin/desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    EXPECT_EQ(validated.out, "") << validated.out;
  } else {
    ADD_FAILURE() << "desktop-file-validate is missing; scripts/bootstrap installs desktop-file-utils";
  }

  app::reg::RemoveFromStartup(pr::HKEY_CURRENT_USER);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(app::variantText(app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "gone", pr::HKEY_CURRENT_USER,
                                                   "Software\\Microsoft\\Windows", false)),
            "gone");
}

TEST(StartupEntry, OtherRootsKeepOnlyTheRunValue) {
  storetest::TempConfigHome home;
  app::reg::AddToStartup("", pr::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(app::variantText(app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "", pr::HKEY_LOCAL_MACHINE,
                                                   "Software\\Microsoft\\Windows", false)),
            platform::autostart::executablePath());
  EXPECT_FALSE(std::filesystem::exists(home.path() / "autostart"));
  app::reg::RemoveFromStartup(pr::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(app::variantText(app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "", pr::HKEY_LOCAL_MACHINE,
                                                   "Software\\Microsoft\\Windows", false)),
            "");
}

}  // namespace
